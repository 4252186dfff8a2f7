#pragma once
#include <cctype>
#include <string>

// A readable test name from a row's description: letters and digits kept,
// everything else one underscore.
inline std::string row_name(const std::string& text) {
    std::string name;
    for (unsigned char c : text) {
        if (std::isalnum(c)) name += static_cast<char>(c);
        else if (!name.empty() && name.back() != '_') name += '_';
    }
    while (!name.empty() && name.back() == '_') name.pop_back();
    return name.empty() ? "row" : name;
}
