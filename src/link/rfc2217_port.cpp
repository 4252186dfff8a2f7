/*
 * Speaks Telnet with the COM-PORT-OPTION to a serial gateway. start_session offers the option and
 * waits for agreement; apply_line then sends the four line settings and waits until each is
 * confirmed. Both waits test state that take_bytes updates: it decodes the received stream, hands
 * the line's own data on and turns negotiations and option answers into com_port_, confirmed_ and
 * confirmed_values_. That state has to be cleared before a request goes out, or an earlier answer
 * would satisfy the wait.
 */
#include "link/rfc2217_port.h"

#include "link/tcp_connect.h"

#include <cerrno>
#include <cmath>
#include <chrono>
#include <cstring>
#include <ctime>
#include <iterator>
#include <string>

using namespace telnet;

namespace {

// COM-PORT-OPTION commands from the client; the gateway answers each with
// the same command plus 100 and the value it took.
constexpr uint8_t kSetBaudrate = 1, kSetDatasize = 2, kSetParity = 3, kSetStopsize = 4;
constexpr uint8_t kServerOffset = 100;
constexpr unsigned kAllConfirmed = 0x1E;  // bits 1..4
// A gateway that does not answer a negotiation or a set-up within this long
// (plus the round trip measured so far) is given up.
constexpr int64_t kAnswerLimitMs = 2000;

int64_t now_ns() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t{ts.tv_sec} * 1'000'000'000 + ts.tv_nsec;
}

// The option's wire code for the link's parity (0 none, 1 even, 2 odd).
uint8_t parity_code(uint8_t parity) {
    constexpr uint8_t codes[] = {1, 3, 2};  // NONE, EVEN, ODD
    return codes[parity];
}

std::string parity_words(uint32_t code) {
    constexpr const char* words[] = {"?", "нет", "нечёт", "чёт", "маркер", "пробел"};
    return code < std::size(words) ? words[code] : std::to_string(code);
}

std::string stop_words(uint32_t code) { return code == 3 ? "1,5" : std::to_string(code); }

// A setting the gateway confirmed otherwise than asked, named for the user.
struct Setting {
    uint8_t command;
    const char* name;
    std::string (*words)(uint32_t);
};
std::string number_words(uint32_t value) { return std::to_string(value); }
constexpr Setting kSettings[] = {
    {kSetBaudrate, "скорость", number_words},
    {kSetDatasize, "бит данных", number_words},
    {kSetParity, "паритет", parity_words},
    {kSetStopsize, "стоп-бит", stop_words},
};

// The value is escaped but the frame around it is not: a 0xFF byte inside the value would
// otherwise read as IAC, while the framing IACs must stay single.
void add_command(std::vector<uint8_t>& out, uint8_t command, const std::vector<uint8_t>& value) {
    out.insert(out.end(), {IAC, SB, COM_PORT_OPTION, command});
    const std::vector<uint8_t> escaped = telnet_escape(value.data(), value.size());
    out.insert(out.end(), escaped.begin(), escaped.end());
    out.insert(out.end(), {IAC, SE});
}

}  // namespace

void Rfc2217Port::reset_protocol() {
    decoder_ = TelnetDecoder{};
    com_port_ = Offer::waiting;
    confirmed_ = 0;
    confirmed_values_ = {};
}

// The decoder goes first, as it fills the two lists that the next calls work through and clear.
// Clearing them keeps an answer from being handled again with the next bytes.
void Rfc2217Port::take_bytes(const uint8_t* raw, size_t n, std::vector<uint8_t>& data) {
    decoder_.feed(raw, n, data);
    answer_negotiations();
    take_com_port_answers();
}

// Only what this port offered is agreed to; anything else the gateway asks
// for is declined. An offer the gateway confirms needs no reply.
void Rfc2217Port::answer_negotiations() {
    std::vector<uint8_t> reply;
    for (const TelnetDecoder::Negotiation& n : decoder_.negotiations) {
        const bool ours = n.option == BINARY || n.option == SGA || n.option == COM_PORT_OPTION;
        // Only DO and DONT answer this port's own WILL; a WILL or WONT from the gateway for the
        // same option leaves com_port_ as it is.
        if (n.option == COM_PORT_OPTION && (n.verb == DO || n.verb == DONT))
            com_port_ = n.verb == DO ? Offer::accepted : Offer::refused;
        if (ours) continue;
        // WONT and DONT for a foreign option get no reply, since the option is off already.
        if (n.verb == DO) reply.insert(reply.end(), {IAC, WONT, n.option});
        if (n.verb == WILL) reply.insert(reply.end(), {IAC, DONT, n.option});
    }
    decoder_.negotiations.clear();
    if (!reply.empty()) send_raw(reply);
}

void Rfc2217Port::take_com_port_answers() {
    for (const TelnetDecoder::Subnegotiation& s : decoder_.subnegotiations) {
        if (s.option != COM_PORT_OPTION || s.payload.empty()) continue;
        // An answer code of 101 gives command 1. Codes below 100 become 0 and are dropped by the
        // range check, so they cannot wrap round to a large number.
        const unsigned command = s.payload[0] >= kServerOffset ? s.payload[0] - kServerOffset : 0u;
        if (command < kSetBaudrate || command > kSetStopsize) continue;  // notifications and the like
        confirmed_ |= 1u << command;
        uint32_t value = 0;
        // Big-endian, four bytes for the speed and one for the rest: 00 01 C2 00 gives 115200.
        // Extra bytes are ignored; an answer without a value still counts as confirmed, with value
        // 0.
        for (size_t i = 1; i < s.payload.size() && i <= (command == kSetBaudrate ? 4u : 1u); ++i)
            value = value << 8 | s.payload[i];
        confirmed_values_[command] = value;
    }
    decoder_.subnegotiations.clear();
}

int Rfc2217Port::start_session() {
    const int64_t start = now_ns();
    const int e = send_raw({IAC, WILL, COM_PORT_OPTION, IAC, WILL, BINARY, IAC, DO, BINARY, IAC, WILL, SGA, IAC, DO,
                            SGA});
    if (e) {
        // ECANCELED is returned without a message, here and in the later waits.
        if (e != ECANCELED) fail(connection_failure_words(e, std::chrono::milliseconds(kAnswerLimitMs)));
        return e;
    }
    // The limit grows with the measured delay: 150 ms extra gives 2000 + 300 = 2300 ms, which the
    // message rounds to 2 s.
    const int64_t limit_ms = kAnswerLimitMs + std::llround(2 * round_trip().first_read_extra_ms());
    const int w = receive_until(start + limit_ms * 1'000'000, [&] { return com_port_ != Offer::waiting; });
    if (w == ETIMEDOUT) {
        fail("шлюз не ответил на COM-PORT-OPTION (RFC 2217) за " + std::to_string((limit_ms + 500) / 1000) + " с");
        return ETIMEDOUT;
    }
    if (w) {
        if (w != ECANCELED) fail(connection_failure_words(w, std::chrono::milliseconds(limit_ms)));
        return w;
    }
    if (com_port_ == Offer::refused) {
        fail("шлюз отклонил COM-PORT-OPTION (RFC 2217): это не шлюз RFC 2217, попробуйте socket://");
        return EPROTONOSUPPORT;
    }
    // Reached only after an acceptance, so time-outs and refusals do not enter the estimate.
    round_trip_estimate().add_opening_answer(static_cast<double>(now_ns() - start) / 1e6);
    return 0;
}

int Rfc2217Port::apply_line(const LineSettings& line) {
    // Cleared first, so that every early return below leaves the line marked unknown.
    set_line_known(false);
    confirmed_ = 0;
    confirmed_values_ = {};
    std::vector<uint8_t> commands;
    add_command(commands, kSetBaudrate,
                {static_cast<uint8_t>(line.baud >> 24), static_cast<uint8_t>(line.baud >> 16),
                 static_cast<uint8_t>(line.baud >> 8), static_cast<uint8_t>(line.baud)});
    add_command(commands, kSetDatasize, {line.bytesize});
    add_command(commands, kSetParity, {parity_code(line.parity)});
    add_command(commands, kSetStopsize, {line.stopbits});
    const int64_t start = now_ns();
    if (const int e = send_raw(commands)) {
        if (e != ECANCELED) fail(connection_failure_words(e, std::chrono::milliseconds(kAnswerLimitMs)));
        return e;
    }
    const int64_t limit_ms = kAnswerLimitMs + std::llround(2 * round_trip().first_read_extra_ms());
    // Equality is enough, because take_com_port_answers sets no bits but 1 to 4: 2 + 4 + 8 + 16 =
    // 0x1E. The answers may come in any order.
    const int w = receive_until(start + limit_ms * 1'000'000, [&] { return confirmed_ == kAllConfirmed; });
    if (w == ETIMEDOUT) {
        fail("шлюз не подтвердил настройку линии за " + std::to_string((limit_ms + 500) / 1000) + " с");
        return ETIMEDOUT;
    }
    if (w) {
        if (w != ECANCELED) fail(connection_failure_words(w, std::chrono::milliseconds(limit_ms)));
        return w;
    }
    round_trip_estimate().add_gateway_answer(static_cast<double>(now_ns() - start) / 1e6);
    // Every setting as asked, or the line would garble every frame.
    const uint32_t asked[] = {0, line.baud, line.bytesize, parity_code(line.parity), line.stopbits};
    // Both arrays are indexed by command number, with slot 0 unused, and parity is compared as its
    // wire code. The first mismatch in table order is the one reported.
    for (const Setting& setting : kSettings) {
        const uint32_t got = confirmed_values_[setting.command];
        if (got != asked[setting.command]) {
            fail(std::string("настройка линии не принята: ") + setting.name + " " + setting.words(asked[setting.command]) +
                 ", шлюз установил " + setting.words(got));
            return EINVAL;
        }
    }
    set_line_known(true);
    return 0;
}
