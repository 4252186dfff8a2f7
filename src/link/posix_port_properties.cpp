#include "link/posix_port_properties.h"

#include <fcntl.h>
#include <linux/serial.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "link/posix_serial_port.h"

namespace {

using namespace commprop;

// The termios speeds, in bit/s, with the capability bit each has in
// dwSettableBaud (0 where there is none).
struct SpeedRow {
    speed_t speed;
    uint32_t baud;
    uint32_t flag;
};
constexpr SpeedRow kSpeeds[] = {
    {B50, 50, 0},           {B75, 75, 0x1},         {B110, 110, 0x2},       {B134, 134, 0x4},
    {B150, 150, 0x8},       {B200, 200, 0},         {B300, 300, 0x10},      {B600, 600, 0x20},
    {B1200, 1200, 0x40},    {B1800, 1800, 0x80},    {B2400, 2400, 0x100},   {B4800, 4800, 0x200},
    {B9600, 9600, 0x800},   {B19200, 19200, 0x2000}, {B38400, 38400, 0x4000}, {B57600, 57600, 0x40000},
    {B115200, 115200, 0x20000}, {B230400, 230400, 0}, {B460800, 460800, 0}, {B500000, 500000, 0},
    {B576000, 576000, 0},   {B921600, 921600, 0},   {B1000000, 1000000, 0}, {B1152000, 1152000, 0},
    {B1500000, 1500000, 0}, {B2000000, 2000000, 0}, {B2500000, 2500000, 0}, {B3000000, 3000000, 0},
    {B3500000, 3500000, 0}, {B4000000, 4000000, 0},
};

uint32_t baud_of(speed_t speed) {
    for (const SpeedRow& row : kSpeeds)
        if (row.speed == speed) return row.baud;
    return 0;
}

bool speed_of(uint32_t baud, speed_t& speed) {
    for (const SpeedRow& row : kSpeeds)
        if (row.baud == baud) { speed = row.speed; return true; }
    return false;
}

// Everything Linux tells about one open terminal device.
struct PortFacts {
    termios tio{};
    bool serial_driver = false;  // TIOCGSERIAL answered: a UART or USB serial driver
    serial_struct serial{};
    bool modem_lines = false;    // TIOCMGET answered
    int lines = 0;
    bool rs485 = false;          // the driver switches the transmitter by RTS itself
    int in_queue = 0;            // bytes received and not yet read (FIONREAD)
    int out_queue = 0;           // bytes written and not yet sent (TIOCOUTQ)
};

// Fails only when the device is no terminal; each driver query that fails
// (ENOTTY on a pseudo-terminal) counts as "not reported".
int read_facts(int fd, PortFacts& f) {
    if (tcgetattr(fd, &f.tio) != 0) return errno;
    f.serial_driver = ioctl(fd, TIOCGSERIAL, &f.serial) == 0;
    f.modem_lines = ioctl(fd, TIOCMGET, &f.lines) == 0;
    serial_rs485 rs{};
    f.rs485 = ioctl(fd, TIOCGRS485, &rs) == 0 && (rs.flags & SER_RS485_ENABLED);
    if (ioctl(fd, FIONREAD, &f.in_queue) != 0 || f.in_queue < 0) f.in_queue = 0;
    if (ioctl(fd, TIOCOUTQ, &f.out_queue) != 0 || f.out_queue < 0) f.out_queue = 0;
    return 0;
}

uint32_t bit_if(bool condition, uint32_t bit) { return condition ? bit : 0; }

// The device control block from termios and the modem-control lines.
// Left 0: fOutxDsrFlow, fDsrSensitivity, fTXContinueOnXoff, fNull,
// fAbortOnError, XonLim, XoffLim, ErrorChar, EvtChar (Linux has no such
// setting: its throttle limits are fixed inside the kernel, a character with
// a parity error reads as 0).
DCB dcb_from(const PortFacts& f) {
    const termios& t = f.tio;
    DCB d;
    d.DCBlength = sizeof(DCB);
    d.BaudRate = baud_of(cfgetospeed(&t));  // 0 for a speed outside the termios table

    // Binary: no line editing and no character translation either way.
    const bool binary = !(t.c_lflag & ICANON) && !(t.c_oflag & OPOST) &&
                        !(t.c_iflag & (ISTRIP | INLCR | IGNCR | ICRNL));
    const bool cts_flow = t.c_cflag & CRTSCTS;
    uint32_t dtr = dcb::DTR_CONTROL_DISABLE;
    if (f.modem_lines && (f.lines & TIOCM_DTR)) dtr = dcb::DTR_CONTROL_ENABLE;
    uint32_t rts = dcb::RTS_CONTROL_DISABLE;
    if (cts_flow)
        rts = dcb::RTS_CONTROL_HANDSHAKE;
    else if (f.rs485)
        rts = dcb::RTS_CONTROL_TOGGLE;
    else if (f.modem_lines && (f.lines & TIOCM_RTS))
        rts = dcb::RTS_CONTROL_ENABLE;
    d.flags = bit_if(binary, dcb::fBinary) | bit_if(t.c_iflag & INPCK, dcb::fParity) |
              bit_if(cts_flow, dcb::fOutxCtsFlow) | dtr << dcb::kDtrShift | bit_if(t.c_iflag & IXON, dcb::fOutX) |
              bit_if(t.c_iflag & IXOFF, dcb::fInX) |
              bit_if((t.c_iflag & INPCK) && !(t.c_iflag & (IGNPAR | PARMRK)), dcb::fErrorChar) |
              rts << dcb::kRtsShift;

    switch (t.c_cflag & CSIZE) {
        case CS5: d.ByteSize = 5; break;
        case CS6: d.ByteSize = 6; break;
        case CS7: d.ByteSize = 7; break;
        default: d.ByteSize = 8; break;
    }
    if (!(t.c_cflag & PARENB))
        d.Parity = dcb::parity_none;
    else if (t.c_cflag & CMSPAR)
        d.Parity = (t.c_cflag & PARODD) ? dcb::parity_mark : dcb::parity_space;
    else
        d.Parity = (t.c_cflag & PARODD) ? dcb::parity_odd : dcb::parity_even;
    d.StopBits = (t.c_cflag & CSTOPB) ? dcb::TWOSTOPBITS : dcb::ONESTOPBIT;
    d.XonChar = t.c_cc[VSTART];
    d.XoffChar = t.c_cc[VSTOP];
    d.EofChar = t.c_cc[VEOF];
    return d;
}

uint32_t baud_flag(uint32_t baud) {
    for (const SpeedRow& row : kSpeeds)
        if (row.baud == baud && row.flag) return row.flag;
    return baud ? BAUD_USER : 0;
}

// The speeds a serial driver takes: every termios speed up to its clock's
// limit, and any other speed (BOTHER) as the user speed.
uint32_t settable_bauds(const serial_struct& serial) {
    uint32_t flags = BAUD_USER;
    for (const SpeedRow& row : kSpeeds)
        if (serial.baud_base <= 0 || row.baud <= static_cast<uint32_t>(serial.baud_base)) flags |= row.flag;
    return flags;
}

bool same_device(int fd, const struct stat& wanted) {
    struct stat held{};
    return fd >= 0 && fstat(fd, &held) == 0 && S_ISCHR(held.st_mode) && held.st_rdev == wanted.st_rdev;
}

}  // namespace

int PosixPortProperties::get_comm_properties(COMMPROP& prop) {
    const int fd = port_.fd();
    if (fd < 0) return EBADF;
    PortFacts f;
    if (int e = read_facts(fd, f)) return e;

    COMMPROP p = prop;  // the provider-specific fields stay the caller's
    // The record itself: its length and layout version.
    p.wPacketLength = sizeof(COMMPROP);
    p.wPacketVersion = 2;
    p.dwServiceMask = SP_SERIALCOMM;  // the device is a terminal
    p.dwReserved1 = 0;
    // Linux reports no limit for a terminal's queues.
    p.dwMaxTxQueue = 0;
    p.dwMaxRxQueue = 0;
    p.dwMaxBaud = f.serial_driver ? baud_flag(static_cast<uint32_t>(f.serial.baud_base)) : 0;
    p.dwProvSubType = f.serial_driver ? PST_RS232 : PST_UNSPECIFIED;
    // Modem lines where the driver reports them; parity checking, XON/XOFF
    // and its characters from a serial driver's termios; the millisecond
    // read time-outs the link's port keeps itself.
    p.dwProvCapabilities = bit_if(f.modem_lines, PCF_DTRDSR | PCF_RTSCTS | PCF_RLSD) |
                           bit_if(f.serial_driver, PCF_PARITY_CHECK | PCF_XONXOFF | PCF_SETXCHAR) |
                           PCF_TOTALTIMEOUTS | PCF_INTTIMEOUTS;
    // A serial driver's termios takes every one of these; a terminal without
    // one (a pseudo-terminal forces its data bits and drops parity) reports none.
    p.dwSettableParams = f.serial_driver ? SP_PARITY | SP_BAUD | SP_DATABITS | SP_STOPBITS | SP_HANDSHAKING |
                                               SP_PARITY_CHECK | SP_RLSD
                                         : 0;
    p.dwSettableBaud = f.serial_driver ? settable_bauds(f.serial) : 0;
    p.wSettableData = f.serial_driver ? static_cast<uint16_t>(DATABITS_5 | DATABITS_6 | DATABITS_7 | DATABITS_8) : 0;
    p.wSettableStopParity =
        f.serial_driver ? static_cast<uint16_t>(STOPBITS_10 | STOPBITS_20 | PARITY_NONE | PARITY_ODD | PARITY_EVEN |
                                                PARITY_MARK | PARITY_SPACE)
                        : 0;
    // What Linux tells about the queues is how full they are.
    p.dwCurrentTxQueue = static_cast<uint32_t>(f.out_queue);
    p.dwCurrentRxQueue = static_cast<uint32_t>(f.in_queue);
    prop = p;
    return 0;
}

int PosixPortProperties::get_comm_state(DCB& dcb) {
    const int fd = port_.fd();
    if (fd < 0) return EBADF;
    PortFacts f;
    if (int e = read_facts(fd, f)) return e;
    dcb = dcb_from(f);
    return 0;
}

// Writes what the record holds a termios setting for, and the DTR and RTS
// lines where the driver has them; everything else stays as the port has it.
int PosixPortProperties::set_comm_state(const DCB& d) {
    const int fd = port_.fd();
    if (fd < 0) return EBADF;
    termios t{};
    if (tcgetattr(fd, &t) != 0) return errno;

    if (d.BaudRate != 0) {  // 0: a speed the record could not name; leave it
        speed_t speed{};
        if (!speed_of(d.BaudRate, speed)) return EINVAL;
        cfsetispeed(&t, speed);
        cfsetospeed(&t, speed);
    }
    tcflag_t size = 0;
    switch (d.ByteSize) {
        case 5: size = CS5; break;
        case 6: size = CS6; break;
        case 7: size = CS7; break;
        case 8: size = CS8; break;
        default: return EINVAL;
    }
    tcflag_t parity = 0;
    switch (d.Parity) {
        case dcb::parity_none: break;
        case dcb::parity_even: parity = PARENB; break;
        case dcb::parity_odd: parity = PARENB | PARODD; break;
        case dcb::parity_mark: parity = PARENB | CMSPAR | PARODD; break;
        case dcb::parity_space: parity = PARENB | CMSPAR; break;
        default: return EINVAL;
    }
    if (d.StopBits != dcb::ONESTOPBIT && d.StopBits != dcb::TWOSTOPBITS) return EINVAL;  // no 1.5 on Linux
    const uint32_t rts = (d.flags & dcb::fRtsControl) >> dcb::kRtsShift;
    const uint32_t dtr = (d.flags & dcb::fDtrControl) >> dcb::kDtrShift;

    auto set = [](tcflag_t& word, tcflag_t bits, bool on) { word = on ? (word | bits) : (word & ~bits); };
    t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB);
    t.c_cflag |= size | parity;
    set(t.c_cflag, CSTOPB, d.StopBits == dcb::TWOSTOPBITS);
    set(t.c_cflag, CRTSCTS, (d.flags & dcb::fOutxCtsFlow) || rts == dcb::RTS_CONTROL_HANDSHAKE);
    set(t.c_iflag, INPCK, d.flags & dcb::fParity);
    set(t.c_iflag, IXON, d.flags & dcb::fOutX);
    set(t.c_iflag, IXOFF, d.flags & dcb::fInX);
    t.c_cc[VSTART] = d.XonChar;
    t.c_cc[VSTOP] = d.XoffChar;
    t.c_cc[VEOF] = d.EofChar;
    if (tcsetattr(fd, TCSANOW, &t) != 0) return errno;

    int lines = 0;
    if (ioctl(fd, TIOCMGET, &lines) != 0) return 0;  // no modem lines to set
    int on = 0, off = 0;
    if (dtr == dcb::DTR_CONTROL_ENABLE) on |= TIOCM_DTR;
    if (dtr == dcb::DTR_CONTROL_DISABLE) off |= TIOCM_DTR;
    if (rts == dcb::RTS_CONTROL_ENABLE) on |= TIOCM_RTS;
    if (rts == dcb::RTS_CONTROL_DISABLE) off |= TIOCM_RTS;
    on &= ~lines;  // only what changes
    off &= lines;
    if (on && ioctl(fd, TIOCMBIS, &on) != 0) return errno;
    if (off && ioctl(fd, TIOCMBIC, &off) != 0) return errno;
    return 0;
}

// A Linux terminal's buffers have sizes fixed inside the kernel; the one
// size a serial driver takes (TIOCSSERIAL xmit_fifo_size) describes the
// UART's hardware FIFO, which a wrong value would overrun. So nothing is
// changed.
int PosixPortProperties::setup_comm(uint32_t, uint32_t) {
    if (port_.fd() < 0) return EBADF;
    return ENOTSUP;
}

// Linux keeps no default apart from the port: a program that opens it gets
// the termios the device holds. The port is opened only for the query,
// without taking it from anyone; when it is the link's own port, the link's
// descriptor answers.
int PosixPortProperties::get_default_comm_config(const std::string& device_path, COMMCONFIG& config,
                                                 uint32_t& size) {
    if (size < sizeof(COMMCONFIG)) {
        size = sizeof(COMMCONFIG);
        return ENOBUFS;
    }
    struct stat wanted{};
    if (stat(device_path.c_str(), &wanted) != 0) return errno;
    if (!S_ISCHR(wanted.st_mode)) return ENOTTY;

    int fd = port_.fd();
    const bool own = !same_device(fd, wanted);
    if (own) {
        fd = ::open(device_path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) return errno;
    }
    PortFacts f;
    int e = same_device(fd, wanted) ? read_facts(fd, f) : ENOTTY;  // the path changed under us
    if (own) ::close(fd);
    if (e) return e;

    COMMCONFIG c;
    c.dwSize = sizeof(COMMCONFIG);
    c.wVersion = 1;  // the record's layout version
    c.dcb = dcb_from(f);
    c.dwProviderSubType = f.serial_driver ? PST_RS232 : PST_UNSPECIFIED;
    // No provider data follows the record.
    config = c;
    size = sizeof(COMMCONFIG);
    return 0;
}
