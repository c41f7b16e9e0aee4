// Transposition tables: score conversion, probing, the replacement rules,
// clearing, sizing and the hash commands.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <regex>
#include <string>

#include "base/table.h"
#include "board/board.h"
#include "board/makemove.h"
#include "eval/eval.h"
#include "eval/pawns.h"
#include "search/hash.h"
#include "search/search.h"
#include "shell/shell.h"
#include "transcript.h"

// The data word's fields, decoded independently of the table code.
struct RAW_FIELDS {
    // Plain ints, wider than the packed fields, so the value can be shown with its sign after the
    // bias is taken off.
    int depth, age, type, threat, value;
    MOVE move;
};
static RAW_FIELDS raw_fields(const HASH_ENTRY &e) {
    // From the low end: depth in bits 0-8, age in 9-16, type in 17-18, threat in 19, value in
    // 20-35 and move in 36-50. The value is stored with 32767 added, so a score of 0 is the field
    // value 32767 and -32767 is 0.
    uint64_t d = e.data;
    return {(int)(d & 511),         (int)((d >> 9) & 255),          (int)((d >> 17) & 3),
            (int)((d >> 19) & 1),   (int)((d >> 20) & 65535) - 32767, (MOVE)((d >> 36) & 0x7fff)};
}

// Every test here works in a table of one bucket with keys set by hand, and
// puts the default tables and the start position back afterwards.
class HashTable : public testing::Test {
  protected:
    int saved_age = 0;
    void SetUp() override {
        set_position(nullptr);
        saved_age = hash_age;
        // With one bucket every key falls into the same two slots, so the tests can pick arbitrary
        // keys and still know where to look.
        set_trans_size(1);
        hash_age = 0;
    }
    void TearDown() override {
        // Later tests in this process share these globals, so size, contents, age and position all
        // have to be put back.
        set_trans_size(TRANS_DEFAULT_BUCKETS);
        clear_search_tables();
        hash_age = saved_age;
        set_position(nullptr);
    }
    static SEARCH_BLOCK node(int depth, int ply, int alpha = -32767, int beta = 32767) {
        SEARCH_BLOCK sb;
        // Fields not set here, such as threat and hash_move, start at zero; tests that need
        // another value assign it to the returned block.
        memset(&sb, 0, sizeof sb);
        sb.depth = depth;
        sb.ply = ply;
        sb.alpha = (int16_t)alpha;
        sb.beta = (int16_t)beta;
        return sb;
    }
    static void store(HASHKEY key, int depth, int type, int value = 0, MOVE move = 0, int ply = 1) {
        // hash_store takes no key argument and works on the board's key, so it is set by hand. It
        // stays set afterwards, which lets a following probe look up the same key without setting
        // it again.
        board.hashkey = key;
        SEARCH_BLOCK sb = node(depth, ply);
        hash_store(&sb, move, (VALUE)value, type, &trans_table);
    }
    static const HASH_ENTRY &slot(int i) { return trans_table.buckets[0].slot[i]; }
    // The lock holds the key XORed with the data word, so a second XOR gives the key back. An
    // untouched all-zero slot therefore reads as key 0.
    static HASHKEY key_of(int i) { return slot(i).lock ^ slot(i).data; }
};

TEST(HashConversion, MateAndKnownWinScoresAcrossPlies) {
    // Mate scores are stored relative to the node, not the root. 32763 at ply 3 goes in as 32766
    // and comes out at ply 5 as 32761. Known wins do the same with 40 per ply: 10200 at ply 2 goes
    // in as 10280 and comes out at ply 4 as 10120.
    struct {
        int value, store_ply, read_ply, want;
    } cases[] = {
        {32766 - 3, 3, 5, 32766 - 3 - 2},  // a winning mate is 2 plies farther from the deeper node
        {3 - 32767 + 1, 3, 5, 3 - 32767 + 1 + 2},
        {32639, 0, 4, 32635},              // the band starts at 32639
        {10120 + 80, 2, 4, 10120},         // known wins lose 40 per ply
        {-(10120 + 80), 2, 4, -10120},
        {10119, 2, 9, 10119},              // just below the band: unchanged
        {50, 1, 60, 50},
        {-500, 7, 0, -500},
        {0, 3, 100, 0},
    };
    for (auto &c : cases) {
        VALUE stored = value_to_hash((VALUE)c.value, c.store_ply);
        EXPECT_EQ(value_from_hash(stored, c.read_ply), c.want) << c.value << " stored at ply " << c.store_ply;
        // Read at the ply where it was stored, every score must come back unchanged, inside the
        // bands and outside.
        EXPECT_EQ(value_from_hash(stored, c.store_ply), c.value) << "round trip of " << c.value;
    }
}

TEST_F(HashTable, ProbeHitsMissesAndCutoffs) {
    const MOVE m = make_move_word(12, 28);
    // An entry counts for its score if it is at least as deep as the node; equal depth is enough.
    // A lower bound of 40 lifts alpha from -100 to 40, and one of 150 reaches beta 100 and cuts
    // off. An upper bound of -150 is below alpha, so it cuts off with beta at -149.
    struct {
        int type, value, entry_depth;
        int depth, alpha, beta;  // the probing node, at ply 1 like the store
        int want_result, want_alpha, want_beta;
    } cases[] = {
        {HASH_EXACT, 40, 12, 8, -100, 100, HASH_CUTOFF, 40, 100},
        {HASH_EXACT, 40, 4, 8, -100, 100, HASH_HIT, -100, 100},   // shallower: the move only
        {HASH_LOWER, 40, 12, 12, -100, 100, HASH_HIT, 40, 100},    // alpha raised
        {HASH_LOWER, -150, 12, 12, -100, 100, HASH_HIT, -100, 100},
        {HASH_LOWER, 150, 12, 12, -100, 100, HASH_CUTOFF, 150, 100},
        {HASH_UPPER, 40, 12, 12, -100, 100, HASH_HIT, -100, 41},   // beta = v + 1
        {HASH_UPPER, -150, 12, 12, -100, 100, HASH_CUTOFF, -100, -149},
        {HASH_UPPER, 150, 12, 12, -100, 100, HASH_HIT, -100, 100},
    };
    for (auto &c : cases) {
        // Without this, a deeper entry left by the previous row under the same key could survive
        // the store.
        clear_search_tables();
        search_stats.trans_probes = search_stats.trans_hits = search_stats.trans_cutoffs = 0;
        store(0x1234, c.entry_depth, c.type, c.value, m);
        // The default ply of store() is 1 as well, so no score is shifted between storing and
        // probing.
        SEARCH_BLOCK sb = node(c.depth, 1, c.alpha, c.beta);
        EXPECT_EQ(hash_probe(&sb, &trans_table), c.want_result) << "type " << c.type << " value " << c.value;
        EXPECT_EQ(sb.alpha, c.want_alpha);
        EXPECT_EQ(sb.beta, c.want_beta);
        // The move is handed over in every row, even where the entry is too shallow for its score
        // to be used.
        EXPECT_EQ(sb.hash_move, m);
        EXPECT_EQ(search_stats.trans_probes, 1u);
        EXPECT_EQ(search_stats.trans_hits, 1u);
        EXPECT_EQ(search_stats.trans_cutoffs, c.want_result == HASH_CUTOFF ? 1u : 0u);
    }
    // There is one bucket, so this key is looked up in the same slots as 0x1234. It is the key
    // comparison that turns the entry down.
    board.hashkey = 0x9999;
    SEARCH_BLOCK sb = node(4, 1);
    EXPECT_EQ(hash_probe(&sb, &trans_table), HASH_MISS);
    EXPECT_EQ(sb.hash_move, 0u);
}

TEST_F(HashTable, QuiescenceTableHasNoCutoffCounter) {
    board.hashkey = 0x77;
    SEARCH_BLOCK sb = node(2, 3);
    hash_store(&sb, 0, 25, HASH_EXACT, &qsearch_table);
    // Reset after the store, so the figures below belong to the probe alone.
    search_stats.trans_cutoffs = search_stats.qsearch_probes = search_stats.qsearch_hits = 0;
    EXPECT_EQ(hash_probe(&sb, &qsearch_table), HASH_CUTOFF);
    EXPECT_EQ(sb.alpha, 25);
    EXPECT_EQ(search_stats.qsearch_probes, 1u);
    EXPECT_EQ(search_stats.qsearch_hits, 1u);
    // The probe did cut off, but this counter belongs to the main table and must not move for the
    // quiescence one.
    EXPECT_EQ(search_stats.trans_cutoffs, 0u);
}

TEST_F(HashTable, NegativeQuiescenceDepthReadsBackLarge) {
    board.hashkey = 0x55;
    SEARCH_BLOCK sb = node(-1, 4);
    hash_store(&sb, 0, 10, HASH_LOWER, &qsearch_table);
    // This table keeps its normal size, so the bucket has to be worked out from the key.
    HASH_BUCKET &b = qsearch_table.buckets[0x55 % qsearch_table.bucket_count];
    // The field has nine bits and no sign: -1 masked with 511 is 511, the greatest depth it can
    // hold.
    EXPECT_EQ(raw_fields(b.slot[0]).depth, 511);
}

TEST_F(HashTable, ReplacementRules) {
    const MOVE m1 = make_move_word(1, 18), m2 = make_move_word(6, 21);
    // The steps of a case are stored in order, each at its own age. A move of 0 means that the
    // store has none to offer.
    struct STEP {
        HASHKEY key;
        int depth, type, age;  // age: hash_age at the time of the store
        MOVE move;
    };
    // A slot's worth is its depth less 8 for each search since it was stored. In the age case the
    // first entry is worth 20 - 2 * 8 = 4 against 8 for the second, so the deeper but older one
    // goes. In the case at age 300 the slot holds 300 & 255 = 44, so the current age has to be cut
    // to 8 bits before the two are compared.
    struct {
        const char *rule;
        std::vector<STEP> steps;
        // A wanted key of 0 means that the slot must still be all-zero; the other expectations for
        // it are then ignored.
        HASHKEY want_key[2];
        int want_depth[2], want_type[2];
        MOVE want_move[2];
    } cases[] = {
        {"a shallower result leaves the deeper entry, even if exact",
         {{0xA, 20, HASH_LOWER, 0, m1}, {0xA, 8, HASH_EXACT, 0, m2}},
         {0xA, 0}, {20, 0}, {HASH_LOWER, 0}, {m1, 0}},
        {"a bound never replaces an exact entry of the current search",
         {{0xA, 8, HASH_EXACT, 0, m1}, {0xA, 12, HASH_LOWER, 0, m2}},
         {0xA, 0}, {8, 0}, {HASH_EXACT, 0}, {m1, 0}},
        {"but does replace one of an earlier search",
         {{0xA, 8, HASH_EXACT, 0, m1}, {0xA, 12, HASH_LOWER, 1, m2}},
         {0xA, 0}, {12, 0}, {HASH_LOWER, 0}, {m2, 0}},
        {"an exact entry of the current search is protected past age 255",
         {{0xA, 8, HASH_EXACT, 300, m1}, {0xA, 12, HASH_UPPER, 300, 0}},
         {0xA, 0}, {8, 0}, {HASH_EXACT, 0}, {m1, 0}},
        {"of two foreign slots the one of lower depth is replaced",
         {{0xA, 20, HASH_LOWER, 0, m1}, {0xB, 8, HASH_LOWER, 0, m2}, {0xC, 4, HASH_UPPER, 0, 0}},
         {0xA, 0xC}, {20, 4}, {HASH_LOWER, HASH_UPPER}, {m1, m2}},  // the foreign move is kept
        {"age costs 8 per search",
         {{0xA, 20, HASH_LOWER, 0, m1}, {0xB, 8, HASH_LOWER, 2, m2}, {0xC, 4, HASH_UPPER, 2, 0}},
         {0xC, 0xB}, {4, 8}, {HASH_UPPER, HASH_LOWER}, {m1, m2}},
        {"equal worth replaces slot 0",
         {{0xA, 8, HASH_LOWER, 0, m1}, {0xB, 8, HASH_LOWER, 0, m2}, {0xC, 4, HASH_LOWER, 0, 0}},
         {0xC, 0xB}, {4, 8}, {HASH_LOWER, HASH_LOWER}, {m1, m2}},
        {"a store without a move keeps the slot's move",
         {{0xA, 8, HASH_LOWER, 0, m1}, {0xA, 10, HASH_UPPER, 0, 0}},
         {0xA, 0}, {10, 0}, {HASH_UPPER, 0}, {m1, 0}},
    };
    for (auto &c : cases) {
        // Resizing, not clearing, because clear_search_tables leaves a nonzero pattern in the
        // slots and the check for untouched ones needs real zeros.
        set_trans_size(1);  // all-zero slots
        for (const STEP &s : c.steps) {
            // Has to come before the store, which reads the global age.
            hash_age = s.age;
            store(s.key, s.depth, s.type, 0, s.move);
        }
        for (int i = 0; i < 2; i++) {
            if (c.want_key[i] == 0) {
                EXPECT_EQ(slot(i).lock | slot(i).data, 0u) << c.rule << ": slot " << i << " untouched";
                continue;
            }
            RAW_FIELDS f = raw_fields(slot(i));
            EXPECT_EQ(key_of(i), c.want_key[i]) << c.rule << ": slot " << i;
            EXPECT_EQ(f.depth, c.want_depth[i]) << c.rule;
            EXPECT_EQ(f.type, c.want_type[i]) << c.rule;
            EXPECT_EQ(f.move, c.want_move[i]) << c.rule;
        }
    }
}

TEST_F(HashTable, EntryFieldsAndFilledCount) {
    // 261 & 255 = 5, the age expected below.
    hash_age = 261;  // stored as its low 8 bits
    trans_filled = 0;
    board.hashkey = 0xFEEDFACECAFEBEEFULL;
    SEARCH_BLOCK sb = node(13, 2);
    sb.threat = 1;
    // A move takes 15 bits, so the 77 sits entirely above it, where it would spill past the
    // entry's last field if it were not masked off.
    hash_store(&sb, make_move_word(52, 60, QUEEN) | (77u << 15), 32766 - 4, HASH_EXACT, &trans_table);
    RAW_FIELDS f = raw_fields(slot(0));
    EXPECT_EQ(f.depth, 13);
    EXPECT_EQ(f.age, 5);
    EXPECT_EQ(f.type, HASH_EXACT);
    EXPECT_EQ(f.threat, 1);
    // The score 32762 at ply 2 is stored as 32764.
    EXPECT_EQ(f.value, 32766 - 2);  // relative to the node at ply 2
    EXPECT_EQ(f.move, make_move_word(52, 60, QUEEN));  // ordering bits dropped
    // The move field ends at bit 50, so everything from bit 51 up has to be zero.
    EXPECT_EQ(slot(0).data >> 51, 0u);
    EXPECT_EQ(trans_filled, 1u);
    // A cleared slot is not all-zero, so stores into it are not counted.
    clear_search_tables();
    EXPECT_EQ(trans_filled, 0u);
    EXPECT_EQ(slot(1).lock, 0u);
    // The two halves together have bits 20 to 34 set: the value field is 32767, which decodes to a
    // score of 0. All other fields are zero.
    EXPECT_EQ((uint32_t)slot(1).data, 0xFFF00000u);
    EXPECT_EQ((uint32_t)(slot(1).data >> 32), 7u);
    store(0x42, 4, HASH_LOWER);
    // The count goes up when an all-zero slot is filled, as in the first store of this test, so it
    // stays at 0 after a clear.
    EXPECT_EQ(trans_filled, 0u);
}

TEST_F(HashTable, BucketIsTheTrueRemainder) {
    set_trans_size(3);
    store(10, 4, HASH_LOWER);  // 10 mod 3 = 1
    EXPECT_EQ(trans_table.buckets[1].slot[0].lock ^ trans_table.buckets[1].slot[0].data, 10u);
    // The other bucket must stay empty, or the entry would have been written to the wrong place.
    EXPECT_EQ(trans_table.buckets[0].slot[0].data, 0u);
    set_trans_size(4);  // a power of two takes the low bits
    // 0xFFF2 ends in the bits 10, so its remainder by 4 is 2.
    store(0xFFF2, 4, HASH_LOWER);
    EXPECT_EQ(trans_table.buckets[2].slot[0].lock ^ trans_table.buckets[2].slot[0].data, 0xFFF2u);
}

TEST_F(HashTable, LookupMoveCountsLikeAProbe) {
    store(board.hashkey = 0x31, 6, HASH_LOWER, 0, make_move_word(12, 28));
    search_stats.trans_probes = search_stats.trans_hits = 0;
    // Set explicitly for the lookup, which like hash_probe goes by the board's key.
    board.hashkey = 0x31;
    EXPECT_EQ(hash_lookup_move(), make_move_word(12, 28));
    board.hashkey = 0x32;
    // A miss gives the move 0. It still counts as a probe but not as a hit, hence 2 and 1 below.
    EXPECT_EQ(hash_lookup_move(), 0u);
    EXPECT_EQ(search_stats.trans_probes, 2u);
    EXPECT_EQ(search_stats.trans_hits, 1u);
}

TEST(HashCommand, SizesOfTheFourTables) {
    // The wanted counts are the size divided by the entry size, rounded down, but at least 1. That
    // is 32 bytes for the trans and qsearch buckets (64M / 32 = 2097152), 64 for pawn entries and
    // 24 for eval entries: 1048576 / 24 gives 43690, with 16 bytes left over.
    struct {
        const char *line;
        // The lambdas capture nothing, so they convert to plain function pointers and fit next to
        // the two accessor functions.
        uint64_t (*count)();
        uint64_t want;
    } cases[] = {
        {"hash trans 64M", [] { return trans_table.bucket_count; }, 2097152},
        {"hash trans 64m", [] { return trans_table.bucket_count; }, 2097152},  // either case
        {"hash trans 1K", [] { return trans_table.bucket_count; }, 32},
        {"hash trans 2k", [] { return trans_table.bucket_count; }, 64},
        {"hash trans 10", [] { return trans_table.bucket_count; }, 1},   // never zero buckets
        {"hash qsearch 1M", [] { return qsearch_table.bucket_count; }, 32768},
        {"hash qsearch 0", [] { return qsearch_table.bucket_count; }, 1},
        {"hash pawn 1M", pawn_hash_entries, 16384},
        {"hash eval 1M", eval_cache_entries, 43690},
        {"hash eval 5", eval_cache_entries, 1},
    };
    for (auto &c : cases) {
        ASSERT_EQ(dispatch(c.line), 1) << c.line;
        EXPECT_EQ(c.count(), c.want) << c.line;
    }
    // Puts the tables back for the tests that follow. The eval size is exactly 43690 * 24 bytes.
    // The two checks below tie the sizes typed here to the default constants.
    dispatch("hash trans 1M");
    dispatch("hash qsearch 512K");
    dispatch("hash eval 1048560");
    dispatch("hash pawn 1M");
    EXPECT_EQ(trans_table.bucket_count, TRANS_DEFAULT_BUCKETS);
    EXPECT_EQ(qsearch_table.bucket_count, QSEARCH_DEFAULT_BUCKETS);
}

// Size words as the manual gives them, and the words that are no sizes.
TEST(HashCommand, SizeWords) {
    // A size is digits with at most one suffix letter, k, m or g in either case, as powers of
    // 1024. 2g is 2 * 1024^3 = 2147483648, one more than a signed 32-bit integer can hold.
    struct {
        const char *text;
        int64_t bytes;  // -1: refused
    } cases[] = {
        {"256", 256}, {"256k", 262144}, {"256K", 262144}, {"256m", 268435456}, {"256M", 268435456},
        {"2g", 2147483648LL}, {"2G", 2147483648LL}, {"0", 0},
        {"1X", -1}, {"-5", -1}, {"256MB", -1}, {"M", -1}, {"", -1}, {"1.5M", -1}, {"+4M", -1}, {"4 M", -1},
    };
    for (auto &c : cases) EXPECT_EQ(hash_size_bytes(c.text), c.bytes) << c.text;
    // A refused size prints the usage line and leaves the table as it was.
    TRANSCRIPT t = run_engine("hash trans 2M\nhash trans 1X\nhash trans -5\nhash trans 256MB\nhash qsearch 9q\nexit\n");
    std::string out = after_banner(t.out);
    // Four of the five hash commands are refused; the 2M one is accepted and gives the single "set
    // to" message.
    EXPECT_EQ(occurrences(out, "Usage: hash table_type size\n"), 4) << out;
    EXPECT_EQ(occurrences(out, "hash size set to"), 1) << out;
}

TEST(HashCommand, MessagesAndProbe) {
    // There is no exit command at the end, so the zero status checked last also covers the end of
    // input.
    TRANSCRIPT t = run_engine(
        "hash trans 2M\nhash trans\nhash foo 1M\nhash pawn 1M extra\nhash qsearch 64K\nhashprobe\n");
    std::string out = after_banner(t.out);
    EXPECT_NE(out.find("trans hash size set to 2M\n"), std::string::npos) << out;
    int usages = 0;
    for (size_t at = out.find("Usage: hash table_type size\n"); at != std::string::npos;
         at = out.find("Usage: hash table_type size\n", at + 1))
        usages++;
    EXPECT_EQ(usages, 2);  // too few and too many arguments
    // An unknown table name with the right number of arguments gets this message and not the usage
    // line.
    EXPECT_NE(out.find("Invalid table type. Valid parameters are \"trans\", \"qsearch\", \"eval\", and \"pawn\".\n"),
              std::string::npos);
    EXPECT_NE(out.find("qsearch hash size set to 64K\n"), std::string::npos);
    // No search has run in this process, so there is no entry for the starting position.
    EXPECT_NE(out.find("Hash miss.\n"), std::string::npos);
    EXPECT_EQ(t.status, 0);
}

TEST(HashCommand, ProbeAfterASearchAndAfterNew) {
    const MOVE e2e4 = make_move_word(12, 28);
    set_position(nullptr);
    clear_search_tables();
    ASSERT_TRUE(make_move(e2e4));
    int saved_interval = shell.stop_interval;
    // Raised to 2^30 for this direct call of the search and put back right after it, so other
    // tests see the old value.
    shell.stop_interval = 1 << 30;
    search_clear_counters();
    search_stack_run(search_prepare_root_block(8, -32767, 32767));
    shell.stop_interval = saved_interval;
    testing::internal::CaptureStdout();
    dispatch("hashprobe");
    std::string hit = testing::internal::GetCapturedStdout();
    // The search is started at depth 8 from the position after e2e4, and hashprobe looks up that
    // same position, so it has to find the root's own entry.
    EXPECT_EQ(hit.rfind("Hash hit: move=", 0), 0u) << hit;
    EXPECT_NE(hit.find(" depth=8 age=0 type="), std::string::npos) << hit;
    testing::internal::CaptureStdout();
    dispatch("new");
    // Playing the same move leads back to the position that was just a hit, so the miss shows that
    // `new` emptied the table and not that another position was looked up.
    ASSERT_TRUE(make_move(e2e4));
    dispatch("hashprobe");
    EXPECT_NE(testing::internal::GetCapturedStdout().find("Hash miss.\n"), std::string::npos);
    set_position(nullptr);
}

// A table that cannot be had leaves the old one in place; the engine goes on.
// The machine is one of 64 MB available, given through VEK_SYSTEM_ROOT.
TEST(HashCommand, FailedResizeKeepsTheTable) {
    std::string root = scratch_dir();
    command_output("mkdir -p " + root + "/proc/self");
    write_file(root, "proc/meminfo", "MemTotal: 1048576 kB\nMemAvailable: 65536 kB\n");
    // Affects this process and, being in the environment, the engine that run_engine starts
    // further down.
    setenv("VEK_SYSTEM_ROOT", root.c_str(), 1);
    // The addresses are kept as well as the counts: a table that was freed and allocated again at
    // the old size would lose its contents but pass a check of the count.
    HASH_BUCKET *trans = trans_table.buckets, *qsearch = qsearch_table.buckets;
    uint64_t trans_count = trans_table.bucket_count, qsearch_count = qsearch_table.bucket_count;
    uint64_t eval_count = eval_cache_entries(), pawn_count = pawn_hash_entries();
    testing::internal::CaptureStdout();
    for (const char *line : {"hash trans 2147483647G", "hash qsearch 1G", "hash eval 64M", "hash pawn 100M"})
        dispatch(line);
    std::string out = testing::internal::GetCapturedStdout();
    // The first line of output belongs to the first command. Its size breaks the fixed limit of
    // 64G, so the message differs from those for sizes that merely exceed the memory available.
    EXPECT_EQ(out.substr(0, out.find('\n') + 1),
              "Too large a size for the trans hash: 2147483647G (at most 64G): the table is left as it was.\n");
    for (const char *what : {"qsearch hash size 1G", "eval hash size 64M", "pawn hash size 100M"})
        EXPECT_TRUE(std::regex_search(out, std::regex(std::string("Not enough memory for ") + what +
                                                      ": about [0-9]+ MB can be had for it \\(the memory available\\); "
                                                      "the table is left as it was.\n")))
            << out;
    EXPECT_EQ(trans_table.buckets, trans);
    EXPECT_EQ(trans_table.bucket_count, trans_count);
    EXPECT_EQ(qsearch_table.buckets, qsearch);
    EXPECT_EQ(qsearch_table.bucket_count, qsearch_count);
    EXPECT_EQ(eval_cache_entries(), eval_count);
    EXPECT_EQ(pawn_hash_entries(), pawn_count);
    // And the engine goes on with them.
    TRANSCRIPT t = run_engine("hash trans 1G\nhashprobe\nexit\n");
    // Comes after the child has run. The checks above are EXPECTs, so a failed one still gets here
    // and later tests are not left with the made-up machine.
    unsetenv("VEK_SYSTEM_ROOT");
    EXPECT_EQ(t.status, 0);
    EXPECT_NE(t.out.find("Not enough memory for trans hash size 1G"), std::string::npos) << t.out;
    EXPECT_NE(t.out.find("Hash miss.\n"), std::string::npos) << t.out;
}

// Tables come on whole pages, zero-filled: a 32-byte bucket then never
// straddles two cache lines. Checked on the tables the hash command makes.
TEST(TableMemory, PageAlignedAndZeroFilled) {
    // 1000 entries of 24 bytes are 24000 bytes, the 3000 eight-byte words checked below.
    uint64_t *t = (uint64_t *)table_alloc(1000, 24);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ((uintptr_t)t % 4096, 0u);
    for (int i = 0; i < 3000; i++) ASSERT_EQ(t[i], 0u) << i;
    // Freeing takes the same count and entry size as the allocation.
    table_free(t, 1000, 24);
    // No entries give a null pointer, and so does a request whose size in bytes does not fit in 64
    // bits.
    EXPECT_EQ(table_alloc(0, 24), nullptr);
    EXPECT_EQ(table_alloc(UINT64_MAX / 2, 24), nullptr);
    uint64_t buckets = trans_table.bucket_count, qbuckets = qsearch_table.bucket_count;
    ASSERT_TRUE(set_trans_size(3000));
    // A 32-byte bucket fits twice into a 64-byte line, so an aligned table start is enough to keep
    // every bucket inside one line.
    EXPECT_EQ((uintptr_t)trans_table.buckets % 64, 0u);
    EXPECT_EQ((uintptr_t)qsearch_table.buckets % 64, 0u);
    for (uint64_t i = 0; i < 3000; i++) ASSERT_EQ(trans_table.buckets[i].slot[1].lock, 0u);
    ASSERT_TRUE(set_trans_size(buckets));
    // Resizing the trans table twice must leave the size of the quiescence table alone.
    EXPECT_EQ(qsearch_table.bucket_count, qbuckets);
}
