/*
 * Builds ordered fields and turns them into text for JSON or for a table. The kind of a field
 * selects which of its value members is read; the others keep their defaults. Nested objects are
 * written by recursion: json_value() and json_line() call each other, and table_text() calls
 * itself.
 */
#include "cli/record.h"

#include "codec/json_text.h"

#include <cstdio>
#include <ctime>

Field integer_field(std::string key, int64_t value) {
    Field f;
    f.key = std::move(key);
    f.kind = Field::Kind::integer;
    f.integer = value;
    return f;
}

Field real_field(std::string key, double value) {
    Field f;
    f.key = std::move(key);
    f.kind = Field::Kind::real;
    f.real = value;
    return f;
}

Field text_field(std::string key, std::string value) {
    Field f;
    f.key = std::move(key);
    f.kind = Field::Kind::text;
    f.text = std::move(value);
    return f;
}

Field object_field(std::string key, Record fields) {
    Field f;
    f.key = std::move(key);
    f.kind = Field::Kind::object;
    f.fields = std::move(fields);
    return f;
}

namespace {

std::string real_text(double value) {
    // NaN differs from itself, and an infinity minus itself is NaN, which is not 0.
    if (value != value || value - value != 0) return "null";  // NaN and infinities have no JSON number
    char text[64];
    std::snprintf(text, sizeof text, "%.3f", value);
    return text;
}

std::string json_value(const Field& f) {
    switch (f.kind) {
        case Field::Kind::integer: return std::to_string(f.integer);
        case Field::Kind::real: return real_text(f.real);
        case Field::Kind::text: return json_text(f.text);
        case Field::Kind::object: return json_line(f.fields);
    }
    // Reached only when kind holds no enumerator; the line remains valid JSON even then.
    return "null";
}
}  // namespace

std::string json_line(const Record& record) {
    std::string out = "{";
    for (const Field& f : record) {
        // Longer than the opening brace means that a field is already written, so the first one
        // gets no comma and an empty record gives {}.
        if (out.size() > 1) out += ",";
        out += json_text(f.key) + ":" + json_value(f);
    }
    return out + "}";
}

std::string table_text(const Field& f) {
    switch (f.kind) {
        case Field::Kind::integer: return std::to_string(f.integer);
        case Field::Kind::real: return real_text(f.real);
        case Field::Kind::text: return f.text;
        case Field::Kind::object: {
            std::string out;
            for (const Field& inner : f.fields) out += (out.empty() ? "" : " ") + inner.key + "=" + table_text(inner);
            return out;
        }
    }
    return {};
}

std::string rfc3339(std::chrono::system_clock::time_point when) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count();
    const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
    std::tm local{};
    // The reentrant form fills our own tm, so a call on another thread cannot overwrite it.
    localtime_r(&seconds, &local);
    char date[32];
    std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
    const long offset = local.tm_gmtoff / 60;
    // The sign is printed separately, so both parts come from the absolute value: -210 minutes
    // give 3 and 30, printed as -03:30.
    const long hours = (offset < 0 ? -offset : offset) / 60, minutes = (offset < 0 ? -offset : offset) % 60;
    char text[64];
    std::snprintf(text, sizeof text, "%s.%03d%c%02ld:%02ld", date, static_cast<int>(ms % 1000), offset < 0 ? '-' : '+',
                  hours, minutes);
    return text;
}
