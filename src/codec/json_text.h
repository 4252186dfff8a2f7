#pragma once
#include <string>

// `text` (UTF-8) as a JSON string, quotes included: quote and backslash
// escaped, line breaks and tabs as \n, \r and \t, other control characters
// as \u00XX, everything else as it is.
std::string json_text(const std::string& text);
