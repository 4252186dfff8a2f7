#pragma once
#include <cstdint>
#include <string>

// The three records the port inspection window lists, in the layout and
// under the names of the serial-port records they are known by: the port's
// communication properties, its device control block and its default
// configuration. Which Linux value fills each field is said where the
// records are filled (posix_port_properties.cpp); a field Linux has nothing
// for stays 0.

struct COMMPROP {
    uint16_t wPacketLength = 0;
    uint16_t wPacketVersion = 0;
    uint32_t dwServiceMask = 0;
    uint32_t dwReserved1 = 0;
    uint32_t dwMaxTxQueue = 0;
    uint32_t dwMaxRxQueue = 0;
    uint32_t dwMaxBaud = 0;
    uint32_t dwProvSubType = 0;
    uint32_t dwProvCapabilities = 0;
    uint32_t dwSettableParams = 0;
    uint32_t dwSettableBaud = 0;
    uint16_t wSettableData = 0;
    uint16_t wSettableStopParity = 0;
    uint32_t dwCurrentTxQueue = 0;
    uint32_t dwCurrentRxQueue = 0;
    uint32_t dwProvSpec1 = 0;
    uint32_t dwProvSpec2 = 0;
    char16_t wcProvChar[1] = {};
};
static_assert(sizeof(COMMPROP) == 64);

// The marker a caller puts into dwProvSpec1 of a record it hands to the
// properties query.
inline constexpr uint32_t kCommPropInitialized = 0xE73CF52E;

namespace commprop {
inline constexpr uint32_t SP_SERIALCOMM = 0x1;  // dwServiceMask
inline constexpr uint32_t PST_UNSPECIFIED = 0x0;  // dwProvSubType
inline constexpr uint32_t PST_RS232 = 0x1;
// dwProvCapabilities
inline constexpr uint32_t PCF_DTRDSR = 0x0001;
inline constexpr uint32_t PCF_RTSCTS = 0x0002;
inline constexpr uint32_t PCF_RLSD = 0x0004;
inline constexpr uint32_t PCF_PARITY_CHECK = 0x0008;
inline constexpr uint32_t PCF_XONXOFF = 0x0010;
inline constexpr uint32_t PCF_SETXCHAR = 0x0020;
inline constexpr uint32_t PCF_TOTALTIMEOUTS = 0x0040;
inline constexpr uint32_t PCF_INTTIMEOUTS = 0x0080;
// dwSettableParams
inline constexpr uint32_t SP_PARITY = 0x01;
inline constexpr uint32_t SP_BAUD = 0x02;
inline constexpr uint32_t SP_DATABITS = 0x04;
inline constexpr uint32_t SP_STOPBITS = 0x08;
inline constexpr uint32_t SP_HANDSHAKING = 0x10;
inline constexpr uint32_t SP_PARITY_CHECK = 0x20;
inline constexpr uint32_t SP_RLSD = 0x40;
// dwSettableBaud and dwMaxBaud
inline constexpr uint32_t BAUD_USER = 0x10000000;
// wSettableData
inline constexpr uint16_t DATABITS_5 = 0x1, DATABITS_6 = 0x2, DATABITS_7 = 0x4, DATABITS_8 = 0x8;
// wSettableStopParity
inline constexpr uint16_t STOPBITS_10 = 0x0001, STOPBITS_20 = 0x0004;
inline constexpr uint16_t PARITY_NONE = 0x0100, PARITY_ODD = 0x0200, PARITY_EVEN = 0x0400, PARITY_MARK = 0x0800,
                          PARITY_SPACE = 0x1000;
}  // namespace commprop

struct DCB {
    uint32_t DCBlength = 0;
    uint32_t BaudRate = 0;
    uint32_t flags = 0;  // the bit fields below, as one word
    uint16_t wReserved = 0;
    uint16_t XonLim = 0;
    uint16_t XoffLim = 0;
    uint8_t ByteSize = 0;
    uint8_t Parity = 0;    // 0 none, 1 even, 2 odd (the link's parity codes), 3 mark, 4 space
    uint8_t StopBits = 0;  // 0 one, 1 one and a half, 2 two
    uint8_t XonChar = 0;
    uint8_t XoffChar = 0;
    uint8_t ErrorChar = 0;
    uint8_t EofChar = 0;
    uint8_t EvtChar = 0;
    uint16_t wReserved1 = 0;
};
static_assert(sizeof(DCB) == 28);

namespace dcb {
// Bits of DCB::flags.
inline constexpr uint32_t fBinary = 1u << 0;
inline constexpr uint32_t fParity = 1u << 1;
inline constexpr uint32_t fOutxCtsFlow = 1u << 2;
inline constexpr uint32_t fOutxDsrFlow = 1u << 3;
inline constexpr uint32_t fDtrControl = 3u << 4;  // two bits: DTR_CONTROL_*
inline constexpr uint32_t fDsrSensitivity = 1u << 6;
inline constexpr uint32_t fTXContinueOnXoff = 1u << 7;
inline constexpr uint32_t fOutX = 1u << 8;
inline constexpr uint32_t fInX = 1u << 9;
inline constexpr uint32_t fErrorChar = 1u << 10;
inline constexpr uint32_t fNull = 1u << 11;
inline constexpr uint32_t fRtsControl = 3u << 12;  // two bits: RTS_CONTROL_*
inline constexpr uint32_t fAbortOnError = 1u << 14;
inline constexpr unsigned kDtrShift = 4;
inline constexpr unsigned kRtsShift = 12;
inline constexpr uint32_t DTR_CONTROL_DISABLE = 0, DTR_CONTROL_ENABLE = 1, DTR_CONTROL_HANDSHAKE = 2;
inline constexpr uint32_t RTS_CONTROL_DISABLE = 0, RTS_CONTROL_ENABLE = 1, RTS_CONTROL_HANDSHAKE = 2,
                          RTS_CONTROL_TOGGLE = 3;
inline constexpr uint8_t ONESTOPBIT = 0, ONE5STOPBITS = 1, TWOSTOPBITS = 2;
// Parity holds the link's parity codes (1 even, 2 odd), as the link hands
// them to the port; mark and space follow.
inline constexpr uint8_t parity_none = 0, parity_even = 1, parity_odd = 2, parity_mark = 3, parity_space = 4;
}  // namespace dcb

struct COMMCONFIG {
    uint32_t dwSize = 0;
    uint16_t wVersion = 0;
    uint16_t wReserved = 0;
    DCB dcb;
    uint32_t dwProviderSubType = 0;
    uint32_t dwProviderOffset = 0;
    uint32_t dwProviderSize = 0;
    char16_t wcProviderData[1] = {};
};
static_assert(sizeof(COMMCONFIG) == 52);

// What the operating system reports about a serial port, for the inspection
// window. Every call returns 0 or an OS error code (errno); calls about the
// link's port fail with EBADF while it is not open. A call that fails leaves
// its record as it was.
class IPortProperties {
public:
    virtual ~IPortProperties() = default;
    // The communication properties of the link's open port. The
    // provider-specific fields (dwProvSpec1, dwProvSpec2, wcProvChar) keep
    // what the caller put there.
    virtual int get_comm_properties(COMMPROP& prop) = 0;
    // The current settings of the link's open port, and writing them.
    virtual int get_comm_state(DCB& dcb) = 0;
    virtual int set_comm_state(const DCB& dcb) = 0;
    // Sizes the driver's input and output queues where the system allows it.
    virtual int setup_comm(uint32_t in_queue, uint32_t out_queue) = 0;
    // The configuration a program opening the port at device_path gets.
    // size: in, the bytes the record offers; out, the bytes filled (or needed).
    virtual int get_default_comm_config(const std::string& device_path, COMMCONFIG& config, uint32_t& size) = 0;
};
