// JSON string literals, as the command line's records and the broker's
// discovery configs write them.
#include <gtest/gtest.h>

#include <string>

#include "codec/json_text.h"

namespace {

struct Row {
    std::string text, json;
};

TEST(JsonText, EscapesWhatJsonRequiresAndNothingElse) {
    const Row rows[] = {
        {"", R"("")"},
        {"насос 3, щит 2", R"("насос 3, щит 2")"},
        {R"(say "hi")", R"("say \"hi\"")"},
        {R"(C:\dir)", R"("C:\\dir")"},
        {"a\nb\rc\td", R"("a\nb\rc\td")"},
        {std::string("\x01\x1f", 2) + std::string(1, '\0'), R"("\u0001\u001f\u0000")"},
        {"\x7f/", "\"\x7f/\""},
    };
    for (const Row& row : rows) EXPECT_EQ(json_text(row.text), row.json) << row.json;
}

}  // namespace
