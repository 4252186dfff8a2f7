/*
 * Turns result codes into message texts and adds the received bytes when there are some.
 * packet_dump starts from result_text, so both word a code alike.
 */
#include "protocol/result_codes.h"

#include "protocol/hex_bytes.h"

#include <array>
#include <cstdio>

namespace {
// Indexed by the result code; the quotes and blanks are part of the texts.
constexpr std::array<const char*, rc::aborted + 1> kTexts = {
    "\"ОК: нет ошибок\" ",
    "\"неверная функция \" ",
    " \"недопустимый адрес \"",
    " \"недопустимое значение\"",
    " \"специфическая ошибка\"",
    " слишком длинное сообщение",
    " неверная контрольная сумма ",
    " неверный системный номер",
    " неверный формат ответного сообщения adr|kol",
    " совсем не та функция в ответном сообщении",
    " ошибка таймаута",
    " не дождались ответа",
    " оборвали ",
};
}  // namespace

std::string result_text(unsigned code) {
    // The table ends at aborted (12), so a code such as 20 skips the lookup and becomes "
    // исключение 20".
    if (code < kTexts.size()) return kTexts[code];
    return " исключение " + std::to_string(code);
}

std::string packet_dump(unsigned code, const TExchange& ex) {
    std::string line = result_text(code);
    if (ex.rx_count >= 1) {
        line += " принято: " + frame_hex(ex.rx, ex.rx_count);
    }
    return line;
}
