// The shell: tokenizer, command hash, and transcripts of the console.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "shell/commands.h"
#include "shell/shell.h"
#include "transcript.h"

// The text goes through the shared command_text buffer, which it must fit; the tokens are copied
// into strings so that a later call cannot change them.
static std::vector<std::string> split(const char *text, const char *separators = " \t\n") {
    strcpy(command_text, text);
    tokenize(separators);
    std::vector<std::string> v;
    for (int i = 0; i < token_count; i++) v.push_back(tokens[i]);
    return v;
}

// In these cases a quote opens a quoted token only right after the single separator that ends an
// unquoted token. After a closing quote the next token starts afresh, so the quotes around c stay
// part of it.
TEST(Tokenize, QuotingRule) {
    struct {
        const char *text;
        std::vector<std::string> want;
    } cases[] = {
        {"open \"my games.pgn\" 3", {"open", "my games.pgn", "3"}},
        {"a \"b\" \"c\"", {"a", "b", "\"c\""}},
        {"\"x y\"", {"\"x", "y\""}},            // a quote at the start is ordinary
        {"a  \"b c\"", {"a", "\"b", "c\""}},   // after two separators too
        {"a \"unterminated text", {"a", "unterminated text"}},
        {"  lead  trail  ", {"lead", "trail"}},
        {"", {}},
        {" \t \n", {}},
        {"a\t\"q q\"x", {"a", "q q", "x"}},
    };
    for (auto &c : cases) EXPECT_EQ(split(c.text), c.want) << c.text;
}

TEST(Tokenize, LongLineTokenizedCompletely) {
    std::string line = "position startpos moves";
    for (int i = 0; i < 3000; i++) line += i % 2 ? " e7e5" : " e2e4";
    auto v = split(line.c_str());
    // Three leading words plus 3000 moves; the last index, 2999, is odd and so adds e7e5.
    ASSERT_EQ(v.size(), 3003u);
    EXPECT_EQ(v.back(), "e7e5");
}

TEST(CommandHash, SlotRuleAndCollisions) {
    EXPECT_EQ(command_hash_slot("sd"), 448);
    // Two names share slot 448, so a slot alone does not identify a command.
    EXPECT_EQ(command_hash_slot("help"), 448);
    EXPECT_EQ(command_hash_slot("go"), command_hash_slot("test"));
    EXPECT_EQ(command_hash_slot(""), -1);
    // Characters are signed: a high byte can make the slot negative, never found.
    EXPECT_LT(command_hash_slot("\xff\xff"), 0);
    EXPECT_EQ(command_lookup("\xff\xff"), nullptr);
}

TEST(CommandHash, ConsoleLookups) {
    shell.mode = MODE_CONSOLE;
    install_commands();
    ASSERT_NE(command_lookup("source"), nullptr);
    EXPECT_STREQ(command_lookup("source")->name, "source");
    // Lookup needs the exact name: another case or a missing last letter finds nothing.
    EXPECT_EQ(command_lookup("Source"), nullptr);
    EXPECT_EQ(command_lookup("sourc"), nullptr);
}
