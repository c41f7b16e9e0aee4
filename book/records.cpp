// The open book's records: reading them by index, writing them through one buffer.
#include "book/records.h"

#include <unistd.h>

#include <cstring>

FILE *book_file = nullptr;
int book_kind = BOOK_KIND_VEK_LIST;
long long book_entries = 0;

long long book_read_records(long long index, unsigned char *bytes, long long count) {
    if (index >= book_entries) return 0;
    // With 10 records, index 8 and count 32, this leaves 2.
    if (count > book_entries - index) count = book_entries - index;
    ssize_t n = pread(fileno(book_file), bytes, (size_t)count * BOOK_RECORD_SIZE, (off_t)index * BOOK_RECORD_SIZE);
    // A failed read counts as no records and a partial last record is dropped, so callers that
    // loop until 0 also stop on an error.
    return n < 0 ? 0 : n / BOOK_RECORD_SIZE;
}

// Records wait in one chunk; `failed` once a write fails.
static struct {
    FILE *file;
    int pending;
    int failed;
    unsigned char chunk[4096 * BOOK_RECORD_SIZE];
} book_writer;

// There is one buffer, so only one book can be written at a time.
void book_write_start(FILE *file) {
    book_writer.file = file;
    book_writer.pending = book_writer.failed = 0;
}

void book_write_record(const unsigned char bytes[BOOK_RECORD_SIZE]) {
    auto &w = book_writer;
    memcpy(w.chunk + w.pending * BOOK_RECORD_SIZE, bytes, BOOK_RECORD_SIZE);
    if (++w.pending * BOOK_RECORD_SIZE == (int)sizeof w.chunk) {
        if (fwrite(w.chunk, BOOK_RECORD_SIZE, w.pending, w.file) != (size_t)w.pending) w.failed = 1;
        // Emptied even after a failed write, so later records still fit; the failure surfaces in
        // book_write_end.
        w.pending = 0;
    }
}

int book_write_end() {
    auto &w = book_writer;
    if (w.pending && fwrite(w.chunk, BOOK_RECORD_SIZE, w.pending, w.file) != (size_t)w.pending) w.failed = 1;
    w.pending = 0;
    // pread bypasses stdio's buffer, so records must be flushed before they can be read back.
    if (fflush(w.file) != 0) w.failed = 1;
    return !w.failed;
}

int book_counts_pass(long long wins, long long losses, long long draws, int min_play, int win_percent) {
    long long games = wins + losses + draws;
    if (games <= 0 || games < min_play) return 0;
    // Both divisions truncate: 3 wins, 1 loss and 1 draw give 300 / 5 = 60, which passes 59 but
    // not 60.
    return (wins + draws / 2) * 100LL / games > win_percent;
}
