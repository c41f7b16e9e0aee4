// Chess960 through the real engine: UCI_Chess960 and `go perft` against the
// outside reference's counts, castling in both move notations, xboard's
// fischerandom variant, the console's variant and FEN round trips in both
// castling forms, and a 960 game loaded, replayed and saved as PGN.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "transcript.h"

// The console output without its prompts.
static std::string console_text(const TRANSCRIPT &t) {
    return std::regex_replace(after_banner(t.out), std::regex("\\(vek[^)]*\\)[0-9]+\\.+ "), "");
}

struct FIXTURE {
    std::string name, fen;
    unsigned long long nodes;
};

// tests/data/perft960.txt: name | FEN | the reference's count at depth 4.
static std::vector<FIXTURE> fixtures() {
    std::vector<FIXTURE> all;
    std::ifstream in(std::string(VEK_SOURCE_DIR) + "/tests/data/perft960.txt");
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        size_t a = line.find('|'), b = line.rfind('|');
        if (a == std::string::npos || a == b) continue;
        all.push_back({line.substr(0, a), line.substr(a + 1, b - a - 1), std::stoull(line.substr(b + 1))});
    }
    return all;
}

// go perft prints each root move's count, an empty line and the total, as
// the reference prints it, with castling as the king taking its own rook.
TEST(UciChess960, GoPerftCountsAsTheReference) {
    const char *const NAMES[] = {"start 0", "king-on-castling-square", "rook-between", "double-960"};
    std::vector<FIXTURE> all = fixtures();
    for (const char *name : NAMES) {
        const FIXTURE *f = nullptr;
        for (const FIXTURE &x : all)
            if (x.name == name) f = &x;
        ASSERT_NE(f, nullptr) << name;
        TRANSCRIPT t = run_engine("uci\nsetoption name UCI_Chess960 value true\nposition fen " + f->fen +
                                  "\ngo perft 4\nisready\nquit\n");
        EXPECT_EQ(t.status, 0);
        std::string expected = "\nNodes searched: " + std::to_string(f->nodes) + "\n\nreadyok\n";
        EXPECT_NE(t.out.find(expected), std::string::npos) << name << "\n" << t.out;
        EXPECT_EQ(occurrences(t.out, "bestmove"), 0) << name;
        // The root moves' counts add up to the total.
        unsigned long long sum = 0;
        std::smatch m;
        for (const std::string &line : lines_of(t.out))
            if (std::regex_match(line, m, std::regex("([a-h][1-8][a-h][1-8][qrbn]?): ([0-9]+)"))) sum += std::stoull(m[2]);
        EXPECT_EQ(sum, f->nodes) << name;
    }
    // The king already on g1 castles by taking the h1 rook; the queen side
    // by taking a1 as well.
    TRANSCRIPT t = run_engine("uci\nsetoption name UCI_Chess960 value true\n"
                              "position fen r1k4r/pppppppp/8/8/8/8/PPPPPPPP/R5KR w HAha - 0 1\ngo perft 1\nquit\n");
    EXPECT_NE(t.out.find("\ng1h1: 1\n"), std::string::npos) << t.out;
    EXPECT_NE(t.out.find("\ng1a1: 1\n"), std::string::npos) << t.out;
    EXPECT_NE(t.out.find("\nNodes searched: 24\n"), std::string::npos) << t.out;
    // Standard perft is unchanged, and so are its castling words.
    t = run_engine("uci\nposition fen r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1\ngo perft 2\ngo perft 0\nquit\n");
    EXPECT_NE(t.out.find("\ne1g1: 23\n"), std::string::npos) << t.out;
    EXPECT_NE(t.out.find("\nNodes searched: 568\n"), std::string::npos) << t.out;
    EXPECT_NE(t.out.find("info string go perft needs a depth of 1 to 63\n"), std::string::npos) << t.out;
}

// With UCI_Chess960 castling is sent and read as the king taking its rook;
// without it as the king's move, which is read in both forms.
TEST(UciChess960, CastlingWordsFollowTheOption) {
    // The only mate is castling; the search's answer is waited for.
    for (const char *option : {"true", "false"}) {
        ENGINE e = engine_start();
        engine_send(e, std::string("uci\nsetoption name UCI_Chess960 value ") + option +
                           "\nposition fen 2rkr3/2p1p3/8/8/8/8/8/RK6 w A - 0 1\ngo depth 3\n");
        EXPECT_GE(engine_wait_for(e, "bestmove", 20000), 0) << e.out;
        engine_send(e, "quit\n");
        engine_finish(e);
        EXPECT_NE(e.out.find(option[0] == 't' ? "bestmove b1a1" : "bestmove b1c1"), std::string::npos) << e.out;
    }
    // Standard castling under the option is the king onto the h1 rook too.
    TRANSCRIPT standard = run_engine("uci\nsetoption name UCI_Chess960 value true\n"
                                     "position fen 4k3/8/8/8/8/8/8/4K2R w K - 0 1\ngo perft 1\nquit\n");
    EXPECT_NE(standard.out.find("\ne1h1: 1\n"), std::string::npos) << standard.out;
    EXPECT_EQ(standard.out.find("e1g1"), std::string::npos) << standard.out;
    // Both forms are read in both settings; the FEN shown names the rooks as
    // Shredder-FEN under the option.
    for (const char *option : {"true", "false"}) {
        for (const char *words : {"b1a1 d8c8", "b1c1 d8c8"}) {
            TRANSCRIPT t = run_engine(std::string("uci\nsetoption name UCI_Chess960 value ") + option +
                                      "\nposition fen 2r1kr2/2p1p3/8/8/8/8/8/RK6 w Aa - 0 1 moves " + words +
                                      "\ngo perft 1\nquit\n");
            EXPECT_EQ(t.out.find("illegal move"), std::string::npos) << option << " " << words << "\n" << t.out;
        }
    }
    TRANSCRIPT shown = run_engine("uci\nsetoption name UCI_Chess960 value true\n"
                                  "position fen bbqnnrkr/pppppppp/8/8/8/8/PPPPPPPP/BBQNNRKR w KQkq - 0 1\n"
                                  "display\nquit\n");
    EXPECT_NE(shown.out.find("info string Fen: bbqnnrkr/pppppppp/8/8/8/8/PPPPPPPP/BBQNNRKR w HFhf - 0 1\n"),
              std::string::npos)
        << shown.out;
}

// xboard: the variants feature, fischerandom with an X-FEN set-up, castling
// read and sent as O-O and O-O-O in both notations, other variants refused.
TEST(XboardChess960, FischerandomGame) {
    TRANSCRIPT t = run_engine("xboard\nprotover 2\nnew\nvariant fischerandom\n"
                              "setboard r1k4r/pppppppp/8/8/8/8/PPPPPPPP/R5KR w KQkq - 0 1\nforce\nO-O-O\nO-O\n"
                              "variant crazyhouse\nquit\n");
    EXPECT_EQ(t.status, 0);
    EXPECT_NE(t.out.find("feature variants=\"normal,fischerandom\"\n"), std::string::npos) << t.out;
    EXPECT_EQ(t.out.find("Illegal move"), std::string::npos) << t.out;
    EXPECT_NE(t.out.find("Error (unsupported variant): crazyhouse\n"), std::string::npos) << t.out;
    for (const char *notation : {"", "notation coord\n"}) {
        ENGINE e = engine_start();
        engine_send(e, std::string(notation) + "xboard\nprotover 2\nnew\nvariant fischerandom\n"
                                               "setboard rk6/8/8/8/8/8/2P1P3/2RKR3 b a - 0 1\nsd 3\ngo\n");
        EXPECT_GE(engine_wait_for(e, "\nmove ", 20000), 0) << e.out;
        engine_send(e, "quit\n");
        engine_finish(e);
        EXPECT_NE(e.out.find("\nmove O-O-O\n"), std::string::npos) << notation << e.out;
    }
}

// The console's variant and display, and FEN round trips of both castling
// forms: whatever form is read, X-FEN is shown.
TEST(ConsoleChess960, VariantDisplayAndFenForms) {
    TRANSCRIPT t = run_engine("variant\nvariant chess960\n"
                              "setboard 2r2k1r/pppppppp/8/8/8/8/PPPPPPPP/RK4R1 w GAhc - 0 1\ndisplay\n"
                              "setboard 2r2k1r/pppppppp/8/8/8/8/PPPPPPPP/RK4R1 w KQkq - 0 1\ndisplay\n"
                              "setboard 1r2k1rr/pppppppp/8/8/8/8/PPPPPPPP/RR2K1R1 w GBgb - 0 1\ndisplay\n"
                              "O-O\ne8b8\ndisplay\nvariant normal\ndisplay\nvariant crazyhouse\nexit\n");
    EXPECT_EQ(t.status, 0);
    std::string out = console_text(t);
    EXPECT_EQ(out.find("variant normal\nvariant chess960\n"), 0u) << out;
    EXPECT_EQ(occurrences(out, "Fen: 2r2k1r/pppppppp/8/8/8/8/PPPPPPPP/RK4R1 w KQkq - 0 1\n"), 2) << out;
    // A rook further out on the same side needs its file letter.
    EXPECT_NE(out.find("Fen: 1r2k1rr/pppppppp/8/8/8/8/PPPPPPPP/RR2K1R1 w KBgq - 0 1\n"), std::string::npos) << out;
    // O-O castles with the g1 rook; e8b8 is Black's king taking its b8 rook.
    EXPECT_NE(out.find("Fen: 2kr2rr/pppppppp/8/8/8/8/PPPPPPPP/RR3RK1 w - - 2 2\n"), std::string::npos) << out;
    EXPECT_EQ(occurrences(out, "Variant: Chess960\n"), 4) << out;
    EXPECT_NE(out.find("variant normal\n"), std::string::npos);
    EXPECT_NE(out.find("Usage: variant [normal | chess960]\n"), std::string::npos) << out;
}

// A 960 game in PGN: its Variant, SetUp and FEN tags read by open and load,
// its moves replayed (castling with the king crossing its rook's square), and save writing it back
// with the same tags and moves; a standard game loaded after it is standard.
TEST(PgnChess960, LoadReplaySave) {
    std::string dir = scratch_dir();
    write_file(dir, "960.pgn",
               "[Event \"960 test\"]\n[Site \"?\"]\n[Date \"2027.01.04\"]\n[Round \"1\"]\n[White \"A\"]\n"
               "[Black \"B\"]\n[Result \"*\"]\n[Variant \"Chess960\"]\n[SetUp \"1\"]\n"
               "[FEN \"bbqnnrkr/pppppppp/8/8/8/8/PPPPPPPP/BBQNNRKR w HFhf - 0 1\"]\n\n"
               "1. d4 d5 2. Nd3 Nd6 3. Ne3 Ne6 4. Qd2 Qd7 5. O-O-O O-O-O *\n\n"
               "[Event \"standard\"]\n[Site \"?\"]\n[Date \"2027.01.04\"]\n[Round \"2\"]\n[White \"A\"]\n"
               "[Black \"B\"]\n[Result \"*\"]\n\n1. e4 e5 *\n\n");
    TRANSCRIPT t = run_engine("open 960.pgn\nload 1\nvariant\nhistory\nsave out.pgn\nload 2\nvariant\nexit\n", dir);
    EXPECT_EQ(t.status, 0);
    std::string out = console_text(t);
    EXPECT_NE(out.find("variant chess960\n"), std::string::npos) << out;
    EXPECT_NE(out.find("4. Qd2\tQd7\n5. O-O-O\tO-O-O\n"), std::string::npos) << out;
    EXPECT_NE(out.find("variant normal\n"), std::string::npos) << out;
    std::string saved = read_file(dir + "/out.pgn");
    EXPECT_NE(saved.find("[Variant \"Chess960\"]\n[SetUp \"1\"]\n"
                         "[FEN \"bbqnnrkr/pppppppp/8/8/8/8/PPPPPPPP/BBQNNRKR w KQkq - 0 1\"]\n"),
              std::string::npos)
        << saved;
    EXPECT_NE(saved.find("1.d4 d5 2.Nd3 Nd6 3.Ne3 Ne6 4.Qd2 Qd7 5.O-O-O O-O-O *"), std::string::npos) << saved;
    EXPECT_EQ(occurrences(saved, "Variant"), 1) << saved;
    // A set-up position whose castling rooks are off their corners is saved
    // as a Chess960 game even with the variant off.
    TRANSCRIPT plain = run_engine("setboard r1k4r/pppppppp/8/8/8/8/PPPPPPPP/R5KR w HAha - 0 1\nO-O\nsave plain.pgn\n"
                                  "exit\n", dir);
    std::string plain_pgn = read_file(dir + "/plain.pgn");
    EXPECT_NE(plain_pgn.find("[Variant \"Chess960\"]\n[SetUp \"1\"]\n"
                             "[FEN \"r1k4r/pppppppp/8/8/8/8/PPPPPPPP/R5KR w KQkq - 0 1\"]\n\n1.O-O *"),
              std::string::npos)
        << plain_pgn;
    // The saved game loads again to the same moves.
    TRANSCRIPT again = run_engine("open out.pgn\nload 1\nhistory\nexit\n", dir);
    EXPECT_NE(console_text(again).find("4. Qd2\tQd7\n5. O-O-O\tO-O-O\n"), std::string::npos) << console_text(again);
}

// The book in a Chess960 game: a Polyglot key tells castling rights by side
// only, so a Polyglot book is not asked where castling rooks are off their
// corners; VEK's key names the rook, so its book answers for what it holds.
TEST(BookChess960, PolyglotNotAskedVekBookAnswers) {
    std::string dir = scratch_dir();
    write_file(dir, "b960.pgn",
               "[Event \"t\"]\n[Result \"1-0\"]\n[Variant \"Chess960\"]\n[SetUp \"1\"]\n"
               "[FEN \"bbqnnrkr/pppppppp/8/8/8/8/PPPPPPPP/BBQNNRKR w HFhf - 0 1\"]\n\n1. d4 d5 2. Nd3 Nd6 1-0\n\n");
    TRANSCRIPT t = run_engine("bookc b960.pgn p.bin 1 20 -1 polyglot\nbookc b960.pgn v.bin 1 20 -1\n"
                              "setboard bbqnnrkr/pppppppp/8/8/8/8/PPPPPPPP/BBQNNRKR w HFhf - 0 1\n"
                              "bookl p.bin\nbookp\nbookl v.bin\nbookp\nexit\n",
                              dir);
    std::string out = console_text(t);
    EXPECT_EQ(occurrences(out, "d4: games=1"), 1) << out;
    size_t polyglot = out.find("Trying opening book p.bin"), vek = out.find("Trying opening book v.bin");
    ASSERT_NE(polyglot, std::string::npos) << out;
    ASSERT_NE(vek, std::string::npos) << out;
    EXPECT_EQ(out.substr(polyglot, vek - polyglot).find("d4"), std::string::npos) << out;
}
