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

// Log lines keep a title's UTF-8; only what would act on a terminal becomes
// one "?" per character.
TEST(TerminalSafe, KeepsUtf8AndReplacesWhatActsOnATerminal) {
    const struct {
        std::string in, out;
    } cases[] = {
        {"Caf\u00e9 \u65e5\u672c\u8a9e \U0001F3B5 \u00bfQu\u00e9?", "Caf\u00e9 \u65e5\u672c\u8a9e \U0001F3B5 \u00bfQu\u00e9?"},
        {"tab\tnl\ncr\resc\x1b[2Jdel\x7f", "tab?nl?cr?esc?[2Jdel?"},
        {"\x01\x1f ~", "?? ~"},
        // The C1 controls, one "?" each; U+00A0 right after them prints.
        {"\xc2\x80\xc2\x85\xc2\x9b\xc2\x9f\xc2\xa0", "????\xc2\xa0"},
        // Each byte outside a valid UTF-8 sequence.
        {"Caf\xe9", "Caf?"},
        {"\x80x", "?x"},
        {"cut \xe3\x81", "cut ??"},
        {"\xe3\x81" "a", "??a"},
        {"\xc0\x8a", "??"},                        // an overlong newline
        {"\xe0\x80\x9b", "???"},                   // an overlong CSI
        {"\xed\xa0\x80", "???"},                   // a surrogate
        {"\xf4\x90\x80\x80", "????"},              // past U+10FFFF
        {"\xf8\xff", "??"},
        {"\xef\xbf\xbd \xf4\x8f\xbf\xbf", "\xef\xbf\xbd \xf4\x8f\xbf\xbf"},  // U+FFFD and U+10FFFF print
    };
    for (const auto& c : cases) EXPECT_EQ(terminalSafe(c.in), c.out) << c.in;
}
