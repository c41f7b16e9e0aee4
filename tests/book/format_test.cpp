// VEK's book format: the record's bytes, the key, the building table's
// slots and counters, and the dump's filters and layout.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "book/build.h"
#include "book/vek.h"
#include "book_fixture.h"

TEST_F(Book, RecordBytesAreLittleEndianWhateverTheMachine) {
    BOOK_RECORD r = {0x0102030405060708ULL, 3, 1, 2, 0x5555};
    unsigned char bytes[BOOK_RECORD_SIZE];
    book_record_encode(&r, bytes);
    const unsigned char expected[BOOK_RECORD_SIZE] = {8, 7, 6, 5, 4, 3, 2, 1, 3, 0, 1, 0, 2, 0, 0, 0};
    EXPECT_EQ(0, memcmp(bytes, expected, sizeof bytes));
    // The full counter range, and the sign, survive the round trip.
    r = {0xfedcba9876543210ULL, 32767, 256, -1, 0};
    book_record_encode(&r, bytes);
    EXPECT_EQ(bytes[8], 0xff);
    EXPECT_EQ(bytes[9], 0x7f);
    EXPECT_EQ(bytes[10], 0x00);
    EXPECT_EQ(bytes[11], 0x01);
    BOOK_RECORD back = book_record_decode(bytes);
    EXPECT_EQ(back.key, r.key);
    EXPECT_EQ(back.wins, 32767);
    EXPECT_EQ(back.losses, 256);
    EXPECT_EQ(back.draws, -1);
    EXPECT_EQ(back.unused, 0);
}

TEST_F(Book, KeyTakesLowBitsOfThePositionAndHighBitsOfItsParent) {
    EXPECT_EQ(book_key(0x1111222233334444ULL, 0xaaaabbbbccccddddULL), 0xaaaa222233334444ULL);
}

TEST_F(Book, BufferProbesOnwardAndNeverWraps) {
    BOOK_RECORD slots[4] = {};
    BOOK_CONTEXT c = {slots, 4, 10, 0, 0};
    book_add(&c, 7, 1);   // 7 mod 4 = 3: the last slot
    book_add(&c, 11, 0);  // also slot 3, taken, and no slot after it: dropped
    book_add(&c, 6, -1);  // slot 2
    book_add(&c, 10, 1);  // slot 2 is taken, 3 as well: dropped
    book_add(&c, 5, 1);   // slot 1
    book_add(&c, 7, -1);  // found again in slot 3
    book_add(&c, 0, 1);   // key 0 would look like an empty slot: left out
    EXPECT_EQ(slots[0].key, 0u);
    EXPECT_EQ(slots[1].key, 5u);
    EXPECT_EQ(slots[2].key, 6u);
    EXPECT_EQ(slots[2].losses, 1);
    EXPECT_EQ(slots[3].key, 7u);
    EXPECT_EQ(slots[3].wins, 1);
    EXPECT_EQ(slots[3].losses, 1);
    EXPECT_EQ(slots[3].draws, 0);
}

TEST_F(Book, CountersStopAt32767) {
    BOOK_RECORD slots[1] = {};
    BOOK_CONTEXT c = {slots, 1, 10, 0, 0};
    for (int i = 0; i < 40000; i++) {
        book_add(&c, 99, 1);
        book_add(&c, 99, 0);
    }
    book_add(&c, 99, -1);
    EXPECT_EQ(slots[0].wins, 32767);
    EXPECT_EQ(slots[0].draws, 32767);
    EXPECT_EQ(slots[0].losses, 1);
}

TEST_F(Book, DumpFiltersByGamesAndWinPercent) {
    struct CASE {
        int min_play, win_percent;
        long long written;
    };
    // Slot 0: 3/1/2, 6 games, (3 + 2/2) * 100 / 6 = 66. Slot 2: 0/1/0, 0. Slot 3:
    // 0/0/1, also 0 (half a draw rounds down).
    BOOK_RECORD slots[4] = {{11, 3, 1, 2, 0}, {0, 0, 0, 0, 0}, {12, 0, 1, 0, 0}, {13, 0, 0, 1, 0}};
    const CASE cases[] = {{1, -1, 3}, {1, 0, 1}, {1, 65, 1}, {1, 66, 0}, {6, -1, 1}, {7, -1, 0}, {2, 49, 1}};
    for (const CASE &t : cases) {
        std::string name = dir + "/dump.bin";
        FILE *f = fopen(name.c_str(), "w+b");
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(book_dump(slots, 4, f, t.min_play, t.win_percent), t.written) << t.min_play << " " << t.win_percent;
        fclose(f);
        // A table with a quarter of its slots or more empty, one at the least.
        EXPECT_EQ(read_file(name).size(), (t.written + t.written / 3 + 1) * BOOK_RECORD_SIZE);
    }
    // Each record at its key's slot (key mod 5 for three records), byte for byte.
    FILE *f = fopen((dir + "/dump.bin").c_str(), "w+b");
    book_dump(slots, 4, f, 1, -1);
    fclose(f);
    EXPECT_EQ(read_file(dir + "/dump.bin"), record_bytes(0, 0, 0, 0) + record_bytes(11, 3, 1, 2) +
                                                record_bytes(12, 0, 1, 0) + record_bytes(13, 0, 0, 1) +
                                                record_bytes(0, 0, 0, 0));
}
