#pragma once
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

// One line of a verb's output as ordered fields, written either as a JSON
// object (numbers as numbers) or as a row of a readable table.
struct Field {
    enum class Kind { integer, real, text, object };
    std::string key;
    Kind kind = Kind::text;
    int64_t integer = 0;
    double real = 0;
    std::string text;  // UTF-8
    std::vector<Field> fields;  // of an object
};
using Record = std::vector<Field>;

Field integer_field(std::string key, int64_t value);
Field real_field(std::string key, double value);  // three decimals
Field text_field(std::string key, std::string value);
Field object_field(std::string key, Record fields);

// {"address":5,"name":"TOREM5",...}
std::string json_line(const Record& record);
// The value as the table shows it: three decimals, an object as "K1=0 K2=1".
std::string table_text(const Field& field);

// "2026-12-16T05:12:33.123+03:00": local time with its offset.
std::string rfc3339(std::chrono::system_clock::time_point when);
