// EPD suites with lines that are no records.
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
