/*
 * Turns the words after a verb into a CliOptions by way of a table of options. The parse loop
 * looks up each word's row for the current verb, settles its value and hands it to the row's
 * parser, which fills one field or returns a message; the first message ends the parse. Rules that
 * span several options are checked once the words are used up. The usage texts are written apart
 * from the table, so a new option or range has to be changed in both places.
 */
#include "cli/cli_options.h"

#include <algorithm>
#include <array>
#include <functional>

#include "cli/tcp_listener.h"
#include "link/link_settings.h"
#include "link/speed_table.h"
#include "session/setting_writes.h"

namespace {
// Which verbs take an option.
constexpr unsigned kRead = 1, kScan = 2, kWatch = 4, kSet = 8, kServe = 16;
constexpr unsigned kEvery = kRead | kScan | kWatch | kSet | kServe;
// Serve is left out here, so rows with this mask, such as --json, are unknown options to it.
constexpr unsigned kDeviceVerbs = kRead | kScan | kWatch | kSet;

// Gives the mask bit that find_option tests against a row's verbs. The closing 0 matches no row,
// so a value outside the enum would find no options.
unsigned verb_bit(Verb verb) {
    switch (verb) {
        case Verb::read: return kRead;
        case Verb::scan: return kScan;
        case Verb::watch: return kWatch;
        case Verb::set: return kSet;
        case Verb::serve: return kServe;
    }
    return 0;
}

// Accepts decimal digits only, so signs, spaces and an empty text are refused, while "007" gives
// 7. The limit of nine digits keeps the largest value at 999999999, which fits a 32-bit unsigned
// long, so stoul cannot throw here.
std::optional<unsigned long> whole_number(const std::string& text) {
    if (text.empty() || text.size() > 9 || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    return std::stoul(text);
}

// Each parser takes the option's value and returns an empty string, or what
// is wrong with it and what is allowed.
using Parse = std::function<std::string(CliOptions&, const std::string&)>;

// Both bounds are allowed values. On failure out keeps what it had, and the message quotes the
// text and the range, to be put after the option's name by parse_verb_options.
std::string number_in(const std::string& value, unsigned long low, unsigned long high, unsigned long& out) {
    const auto n = whole_number(value);
    if (!n || *n < low || *n > high)
        return "«" + value + "»: допустимо целое от " + std::to_string(low) + " до " + std::to_string(high);
    out = *n;
    return {};
}

// Builds a parser for a numeric field given by member pointer, so one function serves fields of
// different types. The bounds must fit T, because the cast would cut a larger number silently: 300
// fits the int32_t period but would become 44 in a uint8_t. The captures are copies, since the
// parser lives on in the table after this call returns.
template <typename T>
Parse number_into(std::optional<T> CliOptions::*field, unsigned long low, unsigned long high) {
    return [=](CliOptions& o, const std::string& value) {
        unsigned long n = 0;
        std::string error = number_in(value, low, high, n);
        if (error.empty()) o.*field = static_cast<T>(n);
        return error;
    };
}

// The speed table decides what is allowed: a code of 0 means it has no such speed. The list in the
// message is plain text and must follow that table.
std::string parse_speed(CliOptions& o, const std::string& value) {
    const auto n = whole_number(value);
    if (!n || speed_to_code(static_cast<uint32_t>(*n)) == 0)
        return "«" + value + "»: допустимы скорости 4800, 9600, 19200, 38400, 57600, 115200";
    o.speed = static_cast<uint32_t>(*n);
    return {};
}

// The position in names is the stored code, so "odd" gives 2; reordering the names would change
// the parity used. The match is exact, lower case included.
std::string parse_parity(CliOptions& o, const std::string& value) {
    static constexpr std::array<const char*, 3> names = {"none", "even", "odd"};
    for (std::size_t i = 0; i < names.size(); ++i)
        if (value == names[i]) {
            o.parity = static_cast<uint8_t>(i);
            return {};
        }
    return "«" + value + "»: допустимо none, even или odd";
}

// The codes start at v_ind_min and not at 0: "percent" gives v_ind_min itself, "step" gives
// v_ind_min + 2. The order of the names therefore has to follow the device's codes.
std::string parse_mode(CliOptions& o, const std::string& value) {
    static constexpr std::array<const char*, 3> names = {"percent", "value", "step"};
    for (std::size_t i = 0; i < names.size(); ++i)
        if (value == names[i]) {
            o.mode = static_cast<uint8_t>(i + setting_range::v_ind_min);
            return {};
        }
    return "«" + value + "»: допустимо percent, value или step";
}

// One address, or for watch a list "3,7,12".
std::string parse_address_list(std::vector<uint8_t>& addresses, const std::string& value, bool several) {
    // A repeated option replaces the earlier list and does not add to it.
    addresses.clear();
    std::size_t from = 0;
    while (true) {
        const std::size_t comma = value.find(',', from);
        const std::string item = value.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
        unsigned long n = 0;
        // Empty items fail here too, so "3,,7" and "3," are refused when a list is allowed, and so
        // is an empty value.
        if (std::string error = number_in(item, kLowestDeviceAddress, kHighestDeviceAddress, n); !error.empty())
            return error;
        // Duplicates are dropped and the order of first mention is kept: "7,3,7" gives 7, 3.
        if (std::find(addresses.begin(), addresses.end(), n) == addresses.end())
            addresses.push_back(static_cast<uint8_t>(n));
        if (comma == std::string::npos) break;
        // Reached only when a comma follows a good first item, so "5,6" gets this message, while
        // "300,6" is refused above for its number.
        if (!several) return "«" + value + "»: один адрес от 1 до 247";
        from = comma + 1;
    }
    return {};
}

// Ties the list parser to the addresses field; --allow calls it directly with its own vector and
// so follows the same rules.
std::string parse_addresses(CliOptions& o, const std::string& value, bool several) {
    return parse_address_list(o.addresses, value, several);
}

// The address is parsed here only to refuse a bad one early; the field keeps the text as typed.
std::string parse_listen(CliOptions& o, const std::string& value) {
    std::string error;
    if (!parse_listen_address(value, error)) return error;
    o.modbus_tcp = value;
    return {};
}

// One option as a set of verbs sees it. The same name may stand in several rows if their verb
// masks do not overlap.
struct OptionRow {
    const char* name;
    unsigned verbs;
    bool takes_value;
    Parse parse;  // flags get an empty value
    // Used only in rows that take a value; null makes the value compulsory.
    const char* default_value = nullptr;  // a value that may be left out: this one then
};

// Builds a parser for a text field that must not be empty. The pointer what is kept, not its text,
// so it has to outlive the table; the string literals passed below do.
Parse text_into(std::string CliOptions::*field, const char* what) {
    return [=](CliOptions& o, const std::string& v) {
        if (v.empty()) return std::string("пусто: задайте ") + what;
        o.*field = v;
        return std::string();
    };
}

// The URL counts as good when error stays empty. The field is assigned either way, which does no
// harm because parse_verb_options drops the whole result on a message.
std::string parse_mqtt(CliOptions& o, const std::string& value) {
    std::string error;
    o.mqtt = parse_broker_url(value, error);
    return error;
}

std::string parse_discovery_prefix(CliOptions& o, const std::string& value) {
    // The empty test must come first, since front() and back() are undefined on an empty string.
    // The characters # and + are wildcards in MQTT topic filters and may not stand in a topic that
    // is published to. Inner slashes pass: "home/ha" is accepted, "/home" and "home/" are not.
    if (value.empty() || value.find_first_of("#+") != std::string::npos || value.front() == '/' || value.back() == '/')
        return "«" + value + "»: префикс без #, + и / по краям";
    o.ha_discovery = value;
    return {};
}

// Built once, on the first call, and constant from then on, so the row pointers that find_option
// hands out stay valid. The two --address rows have separate masks: watch takes a list, while
// read, scan and set take one number. Flag parsers ignore their value and return an empty string,
// as they have nothing to refuse.
const std::vector<OptionRow>& option_table() {
    static const std::vector<OptionRow> rows = {
        {"--port", kEvery, true,
         [](CliOptions& o, const std::string& v) {
             if (v.empty()) return std::string("пустое имя: допустимо COM1, COM2, путь к устройству или URL шлюза");
             o.port = v;
             return std::string();
         }},
        {"--speed", kEvery, true, parse_speed},
        {"--parity", kEvery, true, parse_parity},
        {"--stop", kEvery, true, number_into(&CliOptions::stopbit, 1, 2)},
        {"--address", kRead | kScan | kSet, true,
         [](CliOptions& o, const std::string& v) { return parse_addresses(o, v, false); }},
        {"--address", kWatch, true, [](CliOptions& o, const std::string& v) { return parse_addresses(o, v, true); }},
        {"--trace", kEvery, true,
         [](CliOptions& o, const std::string& v) {
             if (v.empty()) return std::string("пустое имя файла");
             o.trace = v;
             return std::string();
         }},
        {"--json", kDeviceVerbs, false, [](CliOptions& o, const std::string&) { o.json = true; return std::string(); }},
        {"--csv", kWatch, false, [](CliOptions& o, const std::string&) { o.csv = true; return std::string(); }},
        {"--all", kScan, false, [](CliOptions& o, const std::string&) { o.all = true; return std::string(); }},
        {"--period", kWatch, true, number_into(&CliOptions::period, 1, 300)},
        {"--count", kWatch, true, number_into(&CliOptions::count, 1, 100000000)},
        {"--stats", kWatch, true, number_into(&CliOptions::stats_every, 1, 100000000)},
        {"--resistance", kSet, true,
         number_into(&CliOptions::resistance, setting_range::res_min, setting_range::res_max)},
        {"--brightness", kSet, true, number_into(&CliOptions::brightness, 0, setting_range::light_max)},
        {"--mode", kSet, true, parse_mode},
        {"--new-address", kSet, true,
         number_into(&CliOptions::new_address, kLowestDeviceAddress, kHighestDeviceAddress)},
        {"--modbus-tcp", kServe, true, parse_listen},
        {"--read-only", kServe, false, [](CliOptions& o, const std::string&) { o.read_only = true; return std::string(); }},
        {"--allow", kServe, true, [](CliOptions& o, const std::string& v) { return parse_address_list(o.allow, v, true); }},
        {"--mqtt", kWatch, true, parse_mqtt},
        {"--mqtt-password-file", kWatch, true, text_into(&CliOptions::mqtt_password_file, "имя файла")},
        {"--mqtt-ca", kWatch, true, text_into(&CliOptions::mqtt_ca, "файл сертификатов CA")},
        {"--mqtt-client-id", kWatch, true, text_into(&CliOptions::mqtt_client_id, "идентификатор клиента")},
        {"--ha-discovery", kWatch, true, parse_discovery_prefix, "homeassistant"},
        {"--help", kEvery, false, [](CliOptions& o, const std::string&) { o.help = true; return std::string(); }},
    };
    return rows;
}

// Name and verb must both match, so an option of another verb is as unknown as a misspelt one:
// --csv is found for watch and gives null for read.
const OptionRow* find_option(const std::string& name, Verb verb) {
    for (const OptionRow& row : option_table())
        if (name == row.name && (row.verbs & verb_bit(verb))) return &row;
    return nullptr;
}

// Combinations that cannot be carried out together.
std::string check_combination(const CliOptions& o) {
    // Runs after the last word, so the order in which options were typed does not matter. The
    // first rule broken gives the message.
    if (o.json && o.csv) return "--json и --csv вместе: выберите один вывод";
    if (o.verb == Verb::scan && o.all && !o.addresses.empty()) return "--all и --address вместе: выберите один поиск";
    // The optional is tested for being set, so --ha-discovery with its default prefix also needs
    // --mqtt.
    if (!o.mqtt && (!o.mqtt_password_file.empty() || !o.mqtt_ca.empty() || !o.mqtt_client_id.empty() || o.ha_discovery))
        return "параметры MQTT без --mqtt: задайте --mqtt URL";
    // CA certificates matter only to a TLS connection. The test of o.mqtt comes first because the
    // optional may be empty.
    if (o.mqtt && !o.mqtt->tls && !o.mqtt_ca.empty()) return "--mqtt-ca только с mqtts://";
    // Tests whether the options were given, not their values, so --brightness 0 counts as
    // something to write.
    if (o.verb == Verb::set && !o.resistance && !o.brightness && !o.mode && !o.new_address)
        return "нечего записывать: задайте --resistance, --brightness, --mode или --new-address";
    return {};
}
}  // namespace

// Compares with verb_name, so the spelling of a verb is kept in one place. A new verb must also be
// added to this list, or its word is not recognised.
std::optional<Verb> verb_named(const std::string& word) {
    for (Verb verb : {Verb::read, Verb::scan, Verb::watch, Verb::set, Verb::serve})
        if (word == verb_name(verb)) return verb;
    return std::nullopt;
}

const char* verb_name(Verb verb) {
    switch (verb) {
        case Verb::read: return "read";
        case Verb::scan: return "scan";
        case Verb::watch: return "watch";
        case Verb::set: return "set";
        case Verb::serve: return "serve";
    }
    return "";
}

// Each value is used up together with its option, so the loop always stands on a word that should
// be an option. An option given twice is parsed twice, and for fields with a value the last one
// holds.
std::optional<CliOptions> parse_verb_options(Verb verb, const std::vector<std::string>& words, std::string& error) {
    CliOptions options;
    options.verb = verb;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        const std::size_t equals = word.find('=');
        // Splits at the first '=' only: "--trace=a=b" gives the name --trace and the value "a=b".
        // Without '=' the position is npos and the name is the whole word.
        const std::string name = word.substr(0, equals);
        const OptionRow* row = word.rfind("--", 0) == 0 ? find_option(name, verb) : nullptr;
        if (!row) {
            // A word that starts with a dash is reported as an unknown option, so "-x" lands here
            // too; other words are called surplus arguments.
            error = word.rfind("-", 0) == 0 ? "неизвестный параметр " + name + " для " + verb_name(verb)
                                            : "лишний аргумент «" + word + "»";
            return std::nullopt;
        }
        std::string value;
        if (row->takes_value) {
            if (equals != std::string::npos) {
                // The value may be empty, as in "--port=", and it is then for the row's parser to
                // refuse it. An explicit empty value does not bring in the default.
                value = word.substr(equals + 1);
            } else if (row->default_value && (i + 1 == words.size() || words[i + 1].rfind("--", 0) == 0)) {
                // The default is taken at the end of the line or when the next word starts with
                // "--". So "--ha-discovery --json" uses homeassistant and leaves --json to the
                // next turn, while "--ha-discovery home" uses home.
                value = row->default_value;
            } else if (i + 1 < words.size()) {
                // Moves i on to the value, so the loop does not take it for an option.
                value = words[++i];
            } else {
                error = name + ": не задано значение";
                return std::nullopt;
            }
        } else if (equals != std::string::npos) {
            // A flag written as "--json=1" is refused and not read as set.
            error = name + " не принимает значения";
            return std::nullopt;
        }
        // The parser's message starts with the quoted value or the reason, and the option's name
        // is put before it here.
        if (std::string wrong = row->parse(options, value); !wrong.empty()) {
            error = name + " " + wrong;
            return std::nullopt;
        }
    }
    // Help skips the combination rules, so "set --help" works without a value to write. The words
    // before and after it were still parsed, and a bad one among them is an error.
    if (options.help) return options;
    if (std::string wrong = check_combination(options); !wrong.empty()) {
        error = wrong;
        return std::nullopt;
    }
    return options;
}

// The exit codes and ranges below are fixed text and do not follow the constants used elsewhere;
// change them together.
std::string verbs_summary() {
    return "Команды без окна (torem КОМАНДА --help: её параметры):\n"
           "  read   прочитать прибор: адрес, полный запрос, имя и версия\n"
           "  scan   найти приборы: номера на скорости (--speed), скорость номера (--address N), все (--all)\n"
           "  watch  периодический полный запрос одного или нескольких приборов (--address 3,7,12),\n"
           "         с публикацией в брокер MQTT (--mqtt URL)\n"
           "  set    записать R, яркость, режим индикации или новый адрес и прочитать обратно\n"
           "  serve  отдать линию программам Modbus TCP (SCADA, Home Assistant, Node-RED): torem — её мастер\n"
           "Общие параметры: --port COM1|COM2|ПУТЬ|URL --speed 4800..115200 --parity none|even|odd\n"
           "  --stop 1|2 --address N --trace ФАЙЛ --json\n"
           "Коды выхода: 0 готово, 1 прибор не ответил или ответ не прошёл проверку, 2 ошибка в командной\n"
           "  строке, 3 порт или шлюз не открывается (или занят другой программой) или брокер MQTT отказал\n"
           "  во входе, 4 адрес Modbus TCP не открывается, 130 прервано SIGINT, 143 завершено SIGTERM\n";
}

std::string verb_usage(Verb verb) {
    // Shared by the verbs that talk to devices directly. Serve spells out its own list because it
    // does not take --json.
    const std::string common =
        "  --port COM1|COM2|ПУТЬ|URL  порт (по умолчанию из файла настроек)\n"
        "  --speed 4800..115200       скорость\n"
        "  --parity none|even|odd     чётность\n"
        "  --stop 1|2                 стоповые биты\n"
        "  --trace ФАЙЛ               дописывать каждый запрос и ответ в ФАЙЛ\n"
        "  --json                     вывод JSON, один объект в строке\n";
    switch (verb) {
        case Verb::read:
            return "Использование: torem read [--address N] [параметры]\n"
                   "Читает прибор: адрес, полный запрос, имя и версия.\n" +
                   common + "  --address N                адрес прибора 1..247\n";
        case Verb::scan:
            return "Использование: torem scan [--speed B | --address N | --all] [параметры]\n"
                   "Ищет приборы: номера 1..247 на скорости B, скорость номера N или все приборы на всех скоростях.\n"
                   "SIGINT (Ctrl+C) заканчивает поиск после текущего адреса, второй SIGINT обрывает сразу.\n" +
                   common + "  --address N                поиск скорости номера N\n"
                            "  --all                      поиск приборов на всех скоростях\n";
        case Verb::watch:
            return "Использование: torem watch [--address N[,N...]] [--period S] [--count N] [--stats N] [параметры]\n"
                   "Периодический полный запрос приборов по кругу, строка на каждое показание;\n"
                   "в конце статистика связи по каждому прибору и по линии.\n" +
                   common + "  --address N[,N...]         адреса приборов\n"
                            "  --period 1..300            период опроса, с (по умолчанию из файла настроек)\n"
                            "  --count N                  число кругов опроса (по умолчанию без конца)\n"
                            "  --stats N                  статистика связи ещё и через каждые N кругов (с --mqtt\n"
                            "                             и в темы ПРЕФИКС/ЛИНИЯ/АДРЕС/stats)\n"
                            "  --csv                      вывод в столбцах файла показаний (CSV)\n"
                            "  --mqtt URL                 публиковать показания: mqtt://[ИМЯ@]УЗЕЛ[:ПОРТ][/ПРЕФИКС],\n"
                            "                             mqtts://… с TLS; пароль из --mqtt-password-file или\n"
                            "                             переменной TOREM_MQTT_PASSWORD\n"
                            "  --mqtt-password-file ФАЙЛ  пароль брокера: первая строка ФАЙЛА\n"
                            "  --mqtt-ca ФАЙЛ             сертификаты CA для mqtts:// (по умолчанию системные)\n"
                            "  --mqtt-client-id ИД        идентификатор клиента (по умолчанию torem-УЗЕЛ-ЛИНИЯ)\n"
                            "  --ha-discovery [ПРЕФИКС]   настройки обнаружения Home Assistant (homeassistant)\n";
        case Verb::set:
            return "Использование: torem set [--address N] ЗНАЧЕНИЯ [параметры]\n"
                   "Записывает значения, читает их обратно и печатает было → стало.\n" +
                   common + "  --address N                адрес прибора 1..247\n"
                            "  --resistance 5..20         сопротивление ступени R, Ом\n"
                            "  --brightness 0..2          яркость\n"
                            "  --mode percent|value|step  режим индикации\n"
                            "  --new-address 1..247       новый адрес прибора\n";
        case Verb::serve:
            return "Использование: torem serve [--modbus-tcp [АДРЕС:]ПОРТ] [--read-only] [--allow N[,N...]] [параметры]\n"
                   "Отдаёт линию клиентам Modbus TCP: номер устройства (unit id) запроса — адрес прибора 1..247,\n"
                   "запрос уходит на линию кадром RTU, ответ прибора возвращается клиенту. Запросы клиентов\n"
                   "идут на линию по одному, в порядке прихода. Работает до SIGINT или SIGTERM.\n"
                   "Исключения шлюза: 0x0A — номер 0, 248..255 или не из --allow; 0x0B — прибор не ответил,\n"
                   "ответ не прошёл проверку или запрос ждал очереди дольше 5 с; 0x01 — запись при --read-only;\n"
                   "0x03 — запрос или ответ длиннее буфера обмена (чтение больше 28 регистров).\n"
                   "Коды выхода: 2 ошибка в командной строке, 3 порт не открывается или занят, 4 адрес Modbus TCP\n"
                   "не открывается, 130 после SIGINT, 143 после SIGTERM.\n"
                   "  --port COM1|COM2|ПУТЬ|URL  порт (по умолчанию из файла настроек)\n"
                   "  --speed 4800..115200       скорость\n"
                   "  --parity none|even|odd     чётность\n"
                   "  --stop 1|2                 стоповые биты\n"
                   "  --trace ФАЙЛ               дописывать каждый запрос и ответ в ФАЙЛ\n"
                   "  --modbus-tcp [АДРЕС:]ПОРТ  где принимать клиентов (по умолчанию 127.0.0.1:1502); Modbus TCP\n"
                   "                             не проверяет подлинность: другой адрес открывает линию сети\n"
                   "  --read-only                функции записи 5, 6, 15, 16, 22, 23 отклоняются (0x01)\n"
                   "  --allow N[,N...]           обслуживать только эти адреса\n";
    }
    return {};
}
