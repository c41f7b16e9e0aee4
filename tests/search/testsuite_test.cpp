// EPD suites through the real binary: a suite solved and reported, records
// that cannot be scored, and lines that are no records.
#include <gtest/gtest.h>

#include <string>

#include "transcript.h"

// A suite's blank and comment lines are no positions; a record without
// solutions is skipped, and the run goes on.
TEST(HostileSuite, BlankCommentAndUnsolvableRecords) {
    std::string dir = scratch_dir();
    write_file(dir, "suite.epd",
               "\n"
               "# mates in one\n"
               "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - bm Rd8#; id \"mate1\";\n"
               "   \n"
               "4k3/8/8/3q4/8/8/3R4/4K3 w - - c0 \"no solution\";\n"
               "\t# indented comment\n"
               "8/8/8/8/8/8/8/8 w - - bm e4; id \"no kings\";\n"
               "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - bm Rd8#; id \"mate2\";\n");
    TRANSCRIPT t = run_engine("test suite.epd 300\n", dir);
    EXPECT_EQ(t.status, 0);
    EXPECT_EQ(occurrences(t.out, "Bad epd record"), 0) << t.out;
    EXPECT_NE(t.out.find("No solutions given at position 2\n"), std::string::npos) << t.out;
    // A refused FEN is not searched in the start position, where e4 would solve it.
    EXPECT_NE(t.out.find("FEN parse error: illegal position: white has no king\n"), std::string::npos) << t.out;
    EXPECT_EQ(t.out.find("id=no kings"), std::string::npos) << t.out;
    EXPECT_NE(t.out.find("id=mate2 bm=Rd8# "), std::string::npos) << t.out;
    EXPECT_NE(t.out.find("score=2/2 100.0%\n"), std::string::npos) << t.out;
}

TEST(TestSuite, SolvesAndReports) {
    std::string dir = scratch_dir();
    write_file(dir, "suite.epd",
               "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - bm Rd8#; id \"mate1\";\n"
               "6k1/pp4pp/8/8/8/8/1Q4PP/4R1K1 w - - bm Re7; id \"mate2\";\n"
               "4k3/8/8/3q4/8/8/3R4/4K3 w - - bm Rxd5; id \"queen\";\n"
               "4k3/8/8/3q4/8/8/3R4/4K3 w - - am Kf2; id \"avoid\";\n");
    TRANSCRIPT t = run_engine("test suite.epd 2000\n", dir);
    EXPECT_EQ(t.status, 0);
    EXPECT_NE(t.out.find("-------------------------------------------\nid=mate1 bm=Rd8# fen=6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - \n"),
              std::string::npos)
        << t.out;
    EXPECT_NE(t.out.find("id=avoid am=Kf2 fen="), std::string::npos);
    EXPECT_NE(t.out.find("score=4/4 100.0%\n"), std::string::npos) << t.out;
    EXPECT_NE(t.out.find("avg.depth="), std::string::npos);

    write_file(dir, "bad.epd",
               "too short\n"
               "4k3/8/8/3q4/8/8/3R4/4K3 w - - bm Zz9 Rxd5; id \"x\";\n"
               "4k3/8/8/3q4/8/8/3R4/4K3 w - - c0 \"none\";\n"
               "4k3/8/8/3q4/8/8/3R4/4K3 w - - bm Rxd5;\n");
    // Each run holds one command: a line waiting during a test search ends the run.
    t = run_engine("test bad.epd 300\n", dir);
    EXPECT_NE(t.out.find("Bad epd record at position 1: too short\n"), std::string::npos) << t.out;
    EXPECT_NE(t.out.find("Illegal solution at position 2: Zz9\n"), std::string::npos);
    EXPECT_NE(t.out.find("No solutions given at position 3\n"), std::string::npos);
    // Records that cannot be scored are skipped: the run goes on to the fourth.
    EXPECT_NE(t.out.find("score=2/2 100.0%\n"), std::string::npos) << t.out;
    EXPECT_NE(run_engine("test\n", dir).out.find("Usage: test file_name time_per_position\n"), std::string::npos);
    EXPECT_EQ(run_engine("test missing.epd 10\n", dir).err, "missing.epd: No such file or directory\n");

    // An empty suite divides by nothing.
    write_file(dir, "empty.epd", "");
    t = run_engine("test empty.epd 10\n", dir);
    EXPECT_NE(t.out.find("score=0/0 0.0%\n"), std::string::npos) << t.out;
}
