#include <gtest/gtest.h>

#include "music/ascii_title.h"

TEST(AsciiTitle, FoldsTitlesToPrintableAscii) {
    const struct {
        std::string in, out;
    } cases[] = {
        {"Plain title 1", "Plain title 1"},
        {"Caf\u00e9 \u0141\u00f3d\u017a \u00d8ystein", "Cafe Lodz Oystein"},
        {"Stra\u00dfe \u00c6ther \u00e6on", "Strasse AEther aeon"},
        {"a \u2013 b \u2014 c", "a - b - c"},
        {"\u201cQuoted\u201d \u2018single\u2019", "\"Quoted\" 'single'"},
        {"Wait\u2026", "Wait..."},
        {"2 \u00d7 3 \u00f7 4", "2 3 4"},
        {"I \u2665 you", "I you"},
        {"Love \u2764\ufe0f Song", "Love Song"},
        {"\U0001F600 smile \U0001F3B5", " smile "},
        {"\u00bfQu\u00e9?", "Que?"},
        {"many   spaces", "many spaces"},
        // Control characters never reach a terminal.
        {"tab\tnew\nline\x1b[31mred\x7f", "tab?new?line?[31mred?"},
        // Bytes that are not UTF-8.
        {"Caf\xe9", "Caf?"},
        {"\x80stray", "?stray"},
        {"cut \xc3", "cut ?"},
        {"\xff\xfe", "??"},
        // Overlong or broken sequences never become control characters.
        {"a\xc0\x8a" "b", "a?b"},
        {"a\xc0\x80" "b", "a?b"},
        {"a\xe0\x80\x8a" "b", "a?b"},
        {"\xc1\x81", "?"},
    };
    for (const auto& c : cases) EXPECT_EQ(toAsciiTitle(c.in), c.out) << c.in;
}
