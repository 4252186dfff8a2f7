#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// Telnet framing of a byte stream: data bytes with 0xFF (IAC) doubled,
// option negotiation (IAC WILL/WONT/DO/DONT option) and subnegotiation
// (IAC SB option ... IAC SE). A Modbus frame may hold 0xFF anywhere (CRC
// bytes, register values), so every data byte goes through here both ways.
namespace telnet {
inline constexpr uint8_t IAC = 255, DONT = 254, DO = 253, WONT = 252, WILL = 251, SB = 250, SE = 240;
inline constexpr uint8_t BINARY = 0, SGA = 3, COM_PORT_OPTION = 44;
}  // namespace telnet

// The data bytes with each IAC doubled.
std::vector<uint8_t> telnet_escape(const uint8_t* data, size_t n);

// What arrives from the other side, taken apart. The state lives between
// calls, so a command split across two reads is still one command.
class TelnetDecoder {
public:
    struct Negotiation {
        uint8_t verb;    // WILL, WONT, DO or DONT
        uint8_t option;
    };
    struct Subnegotiation {
        uint8_t option;
        std::vector<uint8_t> payload;  // unescaped
    };

    // Appends the data bytes of `raw` to `data` and the commands to the
    // queues below.
    void feed(const uint8_t* raw, size_t n, std::vector<uint8_t>& data);

    std::vector<Negotiation> negotiations;
    std::vector<Subnegotiation> subnegotiations;

    static constexpr size_t kLongestSubnegotiation = 64;

private:
    void keep_sub_byte(uint8_t b);

    enum class State { data, iac, option, sub, sub_iac };
    State state_ = State::data;
    uint8_t verb_ = 0;
    std::vector<uint8_t> sub_;
};
