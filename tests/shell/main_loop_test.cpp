// The shell: tokenizer, command hash, and transcripts of the console.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/print.h"
#include "board/board.h"
#include "shell/commands.h"
#include "shell/shell.h"
#include "transcript.h"

// Checks the shell at two levels. The first tests call the tokenizer, the command hash and the
// prompt in this process, through shared globals such as command_text, tokens and shell.mode. The
// transcript tests give run_engine a whole input and compare its output, its exit status and the
// logfile.txt left in the run's directory. The split helper copies the tokens into strings of its
// own, so a result outlives the next call that refills the globals.
static std::vector<std::string> split(const char *text, const char *separators = " \t\n") {
    // tokenize takes no text argument: it reads command_text, so the copy has to come first.
    strcpy(command_text, text);
    tokenize(separators);
    std::vector<std::string> v;
    for (int i = 0; i < token_count; i++) v.push_back(tokens[i]);
    return v;
}

// A quote opens a quoted token only straight after the single separator that ended an unquoted
// token. In the second case b is quoted, but the quote before c follows a blank that comes after a
// closing quote, so it stays in the token. The closing quote ends its token even without a
// separator, which makes x a token in the last case.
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
    // 3 words and 3000 moves; the last index, 2999, is odd and so adds e7e5.
    ASSERT_EQ(v.size(), 3003u);
    EXPECT_EQ(v.back(), "e7e5");
}

TEST(CommandHash, SlotRuleAndCollisions) {
    // sd and help share slot 448, so a slot alone does not identify a command.
    EXPECT_EQ(command_hash_slot("sd"), 448);
    EXPECT_EQ(command_hash_slot("help"), 448);
    EXPECT_EQ(command_hash_slot("go"), command_hash_slot("test"));
    EXPECT_EQ(command_hash_slot(""), -1);
    // Characters are signed: a high byte can make the slot negative, never found.
    EXPECT_LT(command_hash_slot("\xff\xff"), 0);
    // The lookup has to turn away a negative slot before using it as an index.
    EXPECT_EQ(command_lookup("\xff\xff"), nullptr);
}

TEST(CommandHash, ConsoleLookups) {
    shell.mode = MODE_CONSOLE;
    install_commands();
    ASSERT_NE(command_lookup("source"), nullptr);
    EXPECT_STREQ(command_lookup("source")->name, "source");
    // A match needs the same case and the full length.
    EXPECT_EQ(command_lookup("Source"), nullptr);
    EXPECT_EQ(command_lookup("sourc"), nullptr);
}

TEST(Prompt, BothSidesToMove) {
    // The mode is global to the test process, so it is put back at the end for the tests that
    // follow.
    int saved = shell.mode;
    shell.mode = MODE_CONSOLE;
    set_position(nullptr);
    testing::internal::CaptureStdout();
    print_prompt();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "(vek)1. ");
    // The move number comes from the last FEN field, and Black to move turns one dot into three.
    set_position("4k3/8/8/8/8/8/8/4K3 b - - 0 17");
    testing::internal::CaptureStdout();
    print_prompt();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "(vek)17... ");
    shell.mode = MODE_ANALYZE;
    testing::internal::CaptureStdout();
    print_prompt();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "(vek.analyze)17... ");
    shell.mode = MODE_XBOARD;
    testing::internal::CaptureStdout();
    print_prompt();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    shell.mode = saved;
    set_position(nullptr);
}

TEST(Transcript, BannerCommentsShellEscapeAndEndOfInput) {
    // Six lines give seven prompts, the last one printed before end of input is seen. Blanks may
    // precede a comment's #, but ! counts only in the first column.
    TRANSCRIPT t = run_engine("# a comment\n   #x\n!echo escaped\n  !echo no\n\nHelp\n");
    EXPECT_EQ(t.status, 0);
    EXPECT_EQ(t.out,
              "VEK Version 0.9.1187 QX\n\n" NO_BITBASES_LINE
              "(vek)1. (vek)1. (vek)1. escaped\n"
              "(vek)1. Illegal move (unrecognizable): \n"  // "  !echo" is cut at its first blank: empty
              "(vek)1. Illegal move (unrecognizable): \n"
              "(vek)1. Illegal move (unrecognizable): Help\n"
              "(vek)1. ");
    // The escape's own output is not logged; the typed lines are, in order.
    std::string log = read_file(t.dir + "/logfile.txt");
    EXPECT_EQ(log,
              "VEK Version 0.9.1187 QX\n\n" NO_BITBASES_LINE
              "(vek)1. # a comment\n(vek)1.    #x\n(vek)1. !echo escaped\n"
              "(vek)1.   !echo no\nIllegal move (unrecognizable): \n"
              "(vek)1. \nIllegal move (unrecognizable): \n"
              "(vek)1. Help\nIllegal move (unrecognizable): Help\n"
              "(vek)1. ");
}

TEST(Transcript, LogAppendsAcrossRuns) {
    std::string dir = scratch_dir();
    run_engine("display\n", dir);
    // The same directory is passed again, so both runs write to one log.
    run_engine("exit\n", dir);
    std::string log = read_file(dir + "/logfile.txt");
    EXPECT_EQ(log.find("VEK Version"), 0u);
    EXPECT_NE(log.find("(vek)1. display\n  +---"), std::string::npos);
    // The first banner is at offset 0; a last banner elsewhere proves a second one was appended.
    // The search for exit starts there, so it can match only the second run.
    EXPECT_NE(log.rfind("VEK Version"), 0u);
    EXPECT_NE(log.find("(vek)1. exit\n", log.rfind("VEK Version")), std::string::npos);
}

TEST(Transcript, Source) {
    std::string dir = scratch_dir();
    write_file(dir, "cmds.txt", "# from a file\ndisplay\n");
    TRANSCRIPT t = run_engine("source\nsource a b\nsource missing.txt\nsource cmds.txt\nexit\n", dir);
    EXPECT_EQ(t.status, 0);
    std::string out = after_banner(t.out);
    // rfind with position 0 tests for a prefix. Both no argument and two arguments give the usage
    // line.
    EXPECT_EQ(out.rfind("(vek)1. Usage: source source_file\n(vek)1. Usage: source source_file\n(vek)1. ", 0), 0u);
    EXPECT_EQ(t.err, "missing.txt: No such file or directory\n");
    // The file's lines run without prompt or echo; the prompt returns at its end.
    EXPECT_NE(out.find("(vek)1.   +-----------------+\n8 | r n b q k b n r |"), std::string::npos);
    EXPECT_NE(out.find("    a b c d e f g h\n(vek)1. "), std::string::npos);
    std::string log = read_file(dir + "/logfile.txt");
    EXPECT_EQ(log.find("from a file"), std::string::npos);
    EXPECT_EQ(log.find("(vek)1. display"), std::string::npos);
}

TEST(Transcript, IniFileReadWithoutEchoOrLog) {
    std::string dir = scratch_dir();
    write_file(dir, "VEK.ini", "# settings\n!echo from-ini\ndisplay\n");
    TRANSCRIPT t = run_engine("exit\n", dir);
    EXPECT_EQ(t.status, 0);
    // The ini file's output comes before the first prompt, so it directly follows the banner.
    EXPECT_EQ(after_banner(t.out).rfind("from-ini\n  +-----------------+\n", 0), 0u);
    EXPECT_NE(t.out.find("    a b c d e f g h\n(vek)1. "), std::string::npos);
    std::string log = read_file(dir + "/logfile.txt");
    EXPECT_EQ(log.find("settings"), std::string::npos);
    EXPECT_EQ(log.find("from-ini"), std::string::npos);
    EXPECT_NE(log.find("(vek)1. exit\n"), std::string::npos);
}

TEST(Transcript, LongLinesAreReadWhole) {
    std::string comment = "#" + std::string(99999, 'c');
    TRANSCRIPT t = run_engine(comment + "\nexit\n");
    // One prompt is for the comment and one for exit; a line split into pieces would add more.
    EXPECT_EQ(after_banner(t.out), "(vek)1. (vek)1. ");  // one comment, not many lines
    std::string log = read_file(t.dir + "/logfile.txt");
    EXPECT_NE(log.find(comment + "\n"), std::string::npos);

    // Past the limit a line is refused and dropped to its end; the next line runs.
    std::string huge(LINE_MAX_CHARS + 10, 'x');
    t = run_engine(huge + "\n#ok\nexit\n");
    EXPECT_EQ(t.status, 0);
    // Three prompts: the refused line, the comment and exit. Leftover x characters run as a
    // command would add an illegal move message.
    EXPECT_EQ(after_banner(t.out), "(vek)1. Line too long (more than 1048576 characters): ignored.\n(vek)1. (vek)1. ");
}

TEST(Transcript, BinaryInputNeverCrashes) {
    std::string junk;
    uint32_t x = 12345;
    for (int i = 0; i < 20000; i++) {
        // The fixed seed and the wrapping 32-bit arithmetic produce the same bytes on every run,
        // so a failure can be repeated.
        x = x * 1103515245u + 12345u;
        junk.push_back((char)(x >> 24));
    }
    // The newline before exit ends whatever line the junk left open, so exit is read as a command.
    TRANSCRIPT t = run_engine(junk + "\nexit\n");
    EXPECT_EQ(t.status, 0);
    // Without a final newline the last line still counts.
    t = run_engine("display");
    EXPECT_EQ(t.status, 0);
    EXPECT_NE(t.out.find("8 | r n b q k b n r |"), std::string::npos);
}

TEST(Transcript, RunsWithoutALog) {
    std::string dir = scratch_dir();
    // A directory under the log's name makes the open fail even for root, which file permissions
    // would not ensure.
    mkdir((dir + "/logfile.txt").c_str(), 0755);  // cannot be opened for appending
    TRANSCRIPT t = run_engine("display\nexit\n", dir);
    EXPECT_EQ(t.status, 0);
    EXPECT_NE(t.out.find("8 | r n b q k b n r |"), std::string::npos);
}
