/*
 * Turns the port records into lines of text for the inspection window. The functions keep no state
 * and query nothing: the caller passes a filled record and, for two of them, whether the query
 * succeeded. A failure only adds a line in front, and the record is listed all the same. Bit words
 * are printed whole and then broken down through the two constant tables, whose order is the order
 * of the lines.
 */
#include "port_window/port_listings.h"

#include <array>

namespace {

QString dec(const char* text, uint32_t value) { return QString::fromLatin1(text) + QString::number(value); }
// The format may hold at most one integer conversion. A format with none, such as " fParity",
// ignores the value, as printf allows. A letter after the conversion is plain text: 31 with
// "dwProvSpec2=%Xh" gives "dwProvSpec2=1Fh".
QString hex(const char* format, uint32_t value) { return QString::asprintf(format, value); }

// One line for each settable parameter, in listing order, printed with the
// parameter's own bit as the value.
struct CapabilityLine {
    uint32_t bit;
    const char* format;
};
// The precision in "%.0X" would print a zero as nothing, but a line is made only when its bit is
// set, so the value is never zero here.
constexpr std::array<CapabilityLine, 7> kCapabilityLines = {{
    {commprop::SP_BAUD, " sp_baud=%.0X"},
    {commprop::SP_DATABITS, " DATABITS=%0X"},
    {commprop::SP_HANDSHAKING, " handshaking=%X"},
    {commprop::SP_PARITY, " PARITY=%X"},
    {commprop::SP_PARITY_CHECK, " PARITY_CHECK=%X"},
    {commprop::SP_RLSD, " RLSD=%X"},
    {commprop::SP_STOPBITS, " STOPBITS=%X"},
}};

// One line for each flag that is set. A two-bit field counts as set when
// either bit is; fDtrControl prints its bits in place.
struct FlagLine {
    uint32_t mask;
    const char* format;
};
constexpr std::array<FlagLine, 13> kFlagLines = {{
    {dcb::fBinary, " fBinary"},
    {dcb::fParity, " fParity"},
    {dcb::fOutxCtsFlow, " fOutxCtsFlow"},
    {dcb::fOutxDsrFlow, " fOutDsrFlow"},
    {dcb::fDtrControl, " fDtrControl:%X"},
    {dcb::fDsrSensitivity, " fDsrSesitivity"},
    {dcb::fTXContinueOnXoff, " fTxContinueOnXoff"},
    {dcb::fOutX, " fOutX"},
    {dcb::fInX, " fInX"},
    {dcb::fErrorChar, " fErrorChar"},
    {dcb::fNull, " fNull"},
    {dcb::fRtsControl, " fRtsControl"},
    {dcb::fAbortOnError, " fAbortOnError"},
}};

}  // namespace

QStringList properties_listing(const COMMPROP& p, bool query_ok) {
    QStringList lines;
    if (!query_ok) lines << QStringLiteral("?okk");
    // dtrdsr prints the masked bit itself, so it is 0 when the capability is absent and the value
    // of the mask when it is present.
    lines << QStringLiteral("CommProp:") << dec("wPacketLength=", p.wPacketLength)
          << dec("wPacketVersion=", p.wPacketVersion) << dec("dwServiceMask=", p.dwServiceMask)
          << dec("dwMaxTxQueue=", p.dwMaxTxQueue) << dec("dwMaxRxQueue=", p.dwMaxRxQueue)
          << dec("dwProvSubType=", p.dwProvSubType) << hex("dwProvCapabilities=%X", p.dwProvCapabilities)
          << dec(" dtrdsr=", p.dwProvCapabilities & commprop::PCF_DTRDSR)
          << hex("dwSetTableParams=%X", p.dwSettableParams);
    // These lines stand between dwSetTableParams and dwSettableBaud; when none of the table's bits
    // is set, the two follow each other directly.
    for (const CapabilityLine& line : kCapabilityLines)
        if (p.dwSettableParams & line.bit) lines << hex(line.format, line.bit);
    lines << hex("dwSettableBaud=%X", p.dwSettableBaud) << hex("wSettableData=%X", p.wSettableData)
          << hex("wSettableStopParity=%X", p.wSettableStopParity) << hex("dwCurrentTxQueue=%Xh", p.dwCurrentTxQueue)
          << hex("dwCurrentRxQueue=%Xh", p.dwCurrentRxQueue) << hex("dwProvSpec1=%Xh", p.dwProvSpec1)
          << hex("dwProvSpec2=%Xh", p.dwProvSpec2);
    return lines;
}

QStringList settings_listing(const DCB& d, bool read_ok) {
    QStringList lines;
    if (!read_ok) lines << QStringLiteral("err getdcb");
    // The on and off characters appear in decimal and then in hexadecimal: 17 gives " xonchar=17
    // 11H". The flags are padded with spaces to four places, so 0x11 gives "flags=  11HEX".
    lines << QStringLiteral("DCB:") << dec(" DCBlength=", d.DCBlength) << dec(" BaudRate=", d.BaudRate)
          << hex("/ xOnlim=%X", d.XonLim) << hex(" xOfflim=%X", d.XoffLim) << dec(" ByteSize=", d.ByteSize)
          << dec(" parity=", d.Parity) << dec(" Stopbits=", d.StopBits)
          << QString::asprintf(" xonchar=%d %XH", d.XonChar, d.XonChar)
          << QString::asprintf(" xoffch=%d %XH", d.XoffChar, d.XoffChar) << dec(" errch=", d.ErrorChar)
          << dec(" eofch=", d.EofChar) << dec(" evtch=", d.EvtChar) << hex("flags=%4XHEX", d.flags);
    // The value printed is masked but not shifted: for a mask of 0x30 and flags of 0x11 it would
    // be 10, not 1.
    for (const FlagLine& line : kFlagLines)
        if (d.flags & line.mask) lines << hex(line.format, d.flags & line.mask);
    return lines;
}

// Takes only the size, not the record, so that it can be listed before the query has filled one.
QStringList config_listing_head(uint32_t size) {
    return {QStringLiteral("commconfig:"), dec(" dw=", size)};
}

QStringList config_listing_body(const COMMCONFIG& c) {
    // " dcb=" is the length field of the nested settings record, and xOn and xOff are its limits,
    // not its characters.
    return {dec(" dwsize=", c.dwSize),     dec(" wversion=", c.wVersion),  dec(" dcb=", c.dcb.DCBlength),
            dec(" v=", c.dcb.BaudRate),    hex(" flag=%X", c.dcb.flags),    hex(" xOn=%X", c.dcb.XonLim),
            hex(" xOff=%X", c.dcb.XoffLim), dec(" bytesize=", c.dcb.ByteSize), dec(" parity=", c.dcb.Parity),
            dec(" stop=", c.dcb.StopBits), dec(" reserv=", c.dcb.wReserved1)};
}
