#include "music/json_quote.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "sound_files.h"

namespace {

// Quoted texts are valid JSON: python3's json module reads each back.
TEST(JsonQuote, EscapesAndKeepsUtf8) {
    struct Case {
        std::string text;
        std::string quoted;
        std::string decodedHex;  // what JSON gives back, as UTF-8 bytes in hex
    };
    const Case cases[] = {
        {"plain", "\"plain\"", "706c61696e"},
        {"a\"b\\c", "\"a\\\"b\\\\c\"", "6122625c63"},
        {"tab\there", "\"tab\\u0009here\"", "7461620968657265"},
        {"\x01", "\"\\u0001\"", "01"},
        // DEL and the C1 controls act on a terminal: escaped too, as their code points.
        {"del\x7f", "\"del\\u007f\"", "64656c7f"},
        {"csi\xc2\x9b" "2J \xc2\x85", "\"csi\\u009b2J \\u0085\"", "637369c29b324a20c285"},
        {"nb\xc2\xa0sp", "\"nb\xc2\xa0sp\"", "6e62c2a07370"},
        {"caf\xc3\xa9", "\"caf\xc3\xa9\"", "636166c3a9"},
        {"lone \xe9", "\"lone \\u00e9\"", "6c6f6e6520c3a9"},
        {"cut \xe2\x82", "\"cut \\u00e2\\u0082\"", "63757420c3a2c282"},
        {"\xf0\x9f\x8e\xb5 notes", "\"\xf0\x9f\x8e\xb5 notes\"", "f09f8eb5206e6f746573"},
        {"\xc0\xaf overlong", "\"\\u00c0\\u00af overlong\"", "c380c2af206f7665726c6f6e67"},
    };
    TempFolder folder;
    // Binary mode writes each newline as a single byte.
    std::ofstream lines(folder / "lines.txt", std::ios::binary);
    for (const Case& c : cases) {
        EXPECT_EQ(jsonQuote(c.text), c.quoted);
        lines << jsonQuote(c.text) << "\n";
    }
    lines.close();

    // The script prints one hex line per input line, so output line k belongs to case k.
    const std::string command = "python3 -c 'import json,sys\n"
                                "for line in open(sys.argv[1], encoding=\"utf-8\"):\n"
                                "    print(json.loads(line).encode(\"utf-8\").hex())' " +
                                (folder / "lines.txt").string();
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char buffer[512];
    size_t k = 0;
    // Bounding k keeps extra output from indexing past the cases; the count check after the loop
    // catches too few lines.
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr && k < std::size(cases)) {
        std::string hex = buffer;
        if (!hex.empty() && hex.back() == '\n') hex.pop_back();
        EXPECT_EQ(hex, cases[k].decodedHex) << k;
        ++k;
    }
    // A non-zero status, from a missing python3 or a line json cannot read, fails here.
    EXPECT_EQ(pclose(pipe), 0);
    EXPECT_EQ(k, std::size(cases));
}

} // namespace
