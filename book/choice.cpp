// The choice of a book move: the settings, the probe and its draw, and opening a book.
#include "book/choice.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "base/files.h"
#include "base/print.h"
#include "base/session.h"
#include "base/tokens.h"
#include "board/gameend.h"
#include "book/polyglot.h"
#include "book/vek.h"
#include "search/root.h"
#include "search/search.h"

int book_on = 1;
BOOK_SETTINGS book_settings = {0, 0, 0, 0};
int book_misses = 0;

int book_pick(const BOOK_CHOICE *choices, int count, long long r) {
    for (int i = 0; i < count; i++) {
        r -= choices[i].games;
        if (r <= 0) return i;
    }
    return -1;
}

// The draw's own generator (splitmix64), apart from random64: the tuner's
// sequence stays the same whatever the book has drawn, and the book's is
// seeded from the clock at its first use, so two runs open differently.
static uint64_t book_random_state;
static int book_random_seeded = 0;

void book_set_seed(uint64_t seed) {
    book_random_state = seed;
    book_random_seeded = 1;
    book_settings.seed = seed;
    book_settings.seed_fixed = 1;
}

uint64_t book_random() {
    if (!book_random_seeded) {
        struct timespec now;
        clock_gettime(CLOCK_REALTIME, &now);
        book_random_state = ((uint64_t)now.tv_sec * 1000000000ULL + (uint64_t)now.tv_nsec) ^ ((uint64_t)getpid() << 40);
        book_random_seeded = 1;
    }
    uint64_t z = (book_random_state += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

static BOOK_CHOICE book_choices[BOOK_CHOICES_MAX];

// The book moves of the position on the board, in the open book's format.
// A Polyglot key tells castling rights by side only, so in a position whose
// castling rooks are not in the corners it would answer for another rook's
// rights: such positions are not asked. VEK's key names the rook, so VEK's
// books answer in Chess960 exactly for the positions they hold.
static int book_choices_of_position() {
    if (book_kind == BOOK_KIND_POLYGLOT && board.castle.any_960) return 0;
    return book_kind == BOOK_KIND_POLYGLOT ? book_polyglot_choices(book_choices) : book_vek_choices(book_choices);
}

static int book_best_choice(int choices) {
    int best = -1;
    for (int i = 0; i < choices; i++)
        if (book_choices[i].games > 0 && (best < 0 || book_choices[i].games > book_choices[best].games)) best = i;
    return best;
}

// Lists the book moves and puts the chosen one into pv[0][0]; with `mark`
// the chosen one's line says so.
static int book_probe_listing(int mark) {
    if (!book_file) return 0;
    build_root_list();
    int choices = book_choices_of_position();
    long long total = 0;
    for (int i = 0; i < choices; i++) total += book_choices[i].games;
    int pick = -1;
    if (total > 0) pick = book_settings.best ? book_best_choice(choices) : book_pick(book_choices, choices, (long long)(book_random() % (uint64_t)total));
    for (int i = 0; i < choices; i++) {
        const BOOK_CHOICE &c = book_choices[i];
        if (shell.mode == MODE_XBOARD) {
            print(i == 0 ? "0 0 0 0 (" : " ");
            print("%M=%i", c.move, c.games);
            continue;
        }
        if (book_kind == BOOK_KIND_POLYGLOT)
            print("%M: weight=%i", c.move, c.games);
        else
            print("%M: games=%i winp=%.1f%%", c.move, c.games, (2.0 * c.wins + c.draws) * 100.0 / c.games * 0.5);
        print(mark && i == pick ? " (chosen)\n" : "\n");
    }
    if (shell.mode == MODE_XBOARD && choices > 0) print(")\n");
    if (pick < 0) return 0;
    pv[0][0] = book_choices[pick].move;
    return 1;
}

int book_probe() { return book_probe_listing(0); }

int book_moves(BOOK_CHOICE *choices) {
    if (!book_file) return 0;
    build_root_list();
    int count = book_choices_of_position();
    memcpy(choices, book_choices, (size_t)count * sizeof *choices);
    return count;
}

// Where in the game the book was last asked, to tell a new game from the next
// move of the same one.
static HASHKEY book_game_start = 0;
static int book_game_ply = -1;

int book_probe_game() {
    if (!book_file || !book_on) return 0;
    int ply = game_moves_made();
    HASHKEY start = ply > 0 ? board.game_stack[0].hashkey : board.hashkey;
    if (start != book_game_start || ply < book_game_ply) book_misses = 0;
    book_game_start = start;
    book_game_ply = ply;
    if (book_misses >= BOOK_MISSES_MAX) return 0;
    if (book_settings.depth > 0 && ply >= 2 * book_settings.depth) return 0;
    if (book_probe()) {
        book_misses = 0;
        return 1;
    }
    book_misses++;
    return 0;
}

// What a file holds, from its size and a sample of its records: VEK's table
// (it always has empty slots), a Polyglot book (keys in ascending order,
// sound move words), VEK's older unordered records, or none of them (-1).
int book_kind_of(FILE *file, long long *records) {
    struct stat st;
    if (fstat(fileno(file), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size % BOOK_RECORD_SIZE != 0) return -1;
    long long n = st.st_size / BOOK_RECORD_SIZE;
    *records = n;
    if (n == 0) return BOOK_KIND_VEK_LIST;
    constexpr long long SAMPLE = 2048;
    int vek = 1, empty_slot = 0, polyglot = 1;
    uint64_t last_key = 0;
    unsigned char bytes[BOOK_RECORD_SIZE];
    for (long long s = 0; s < SAMPLE && s < n; s++) {
        long long at = n <= SAMPLE ? s : s * (n / SAMPLE);
        if (pread(fileno(file), bytes, sizeof bytes, (off_t)at * BOOK_RECORD_SIZE) != (ssize_t)sizeof bytes) return -1;
        BOOK_RECORD r = book_record_decode(bytes);
        if (r.key == 0 && r.wins == 0 && r.losses == 0 && r.draws == 0) empty_slot = 1;
        if (bytes[14] || bytes[15] || r.wins < 0 || r.losses < 0 || r.draws < 0) vek = 0;
        POLYGLOT_ENTRY e = polyglot_entry_decode(bytes);
        int from = (e.move >> 6) & 63, to = e.move & 63;
        if (e.key < last_key || from == to || (e.move >> 12) > QUEEN) polyglot = 0;
        last_key = e.key;
    }
    if (vek && empty_slot) return BOOK_KIND_VEK_TABLE;
    if (polyglot) return BOOK_KIND_POLYGLOT;
    if (vek) return BOOK_KIND_VEK_LIST;
    return -1;
}

void cmd_bookl() {
    if (token_count != 2) {
        print("Usage: bookl book_file\n");
        return;
    }
    print("Trying opening book %s... ", tokens[1]);
    // Only a regular file holds records: a directory has none, and reading a
    // pipe or a terminal would wait at every probe. A file that is no book
    // leaves the open one in place.
    FILE *file = open_regular_file(tokens[1], "rb");
    if (!file) {
        print_file_error(tokens[1]);
        return;
    }
    long long records = 0;
    int kind = book_kind_of(file, &records);
    if (kind < 0) {
        fclose(file);
        print("%s: neither a VEK nor a Polyglot book; %s.\n", tokens[1],
              book_file ? "the open book stays" : "no book is open");
        return;
    }
    book_use_file(file, kind, records);
    print("successful.\n");
}

void book_use_file(FILE *file, int kind, long long records) {
    if (book_file && book_file != file) fclose(book_file);
    book_file = file;
    book_kind = kind;
    book_entries = records;
    book_misses = 0;
    book_vek_index();
}

void cmd_bookp() { book_probe_listing(1); }

static const char *const BOOK_KIND_NAMES[] = {"VEK records", "VEK table", "Polyglot"};

void cmd_book() {
    BOOK_SETTINGS &b = book_settings;
    if (token_count == 1) {
        print("book %s, %s, depth %i%s, seed ", book_on ? "on" : "off", b.best ? "best move" : "weighted draw", b.depth,
              b.depth ? " moves" : " (no limit)");
        if (b.seed_fixed)
            print("%L\n", b.seed);
        else
            print("from the clock\n");
        if (book_file)
            print("open book: %s, %L records\n", BOOK_KIND_NAMES[book_kind], (uint64_t)book_entries);
        else
            print("no book open\n");
        return;
    }
    const char *word = tokens[1];
    if (token_count == 2 && !strcmp(word, "on"))
        book_on = 1;
    else if (token_count == 2 && !strcmp(word, "off"))
        book_on = 0;
    else if (token_count == 2 && !strcmp(word, "best"))
        b.best = 1;
    else if (token_count == 2 && !strcmp(word, "weighted"))
        b.best = 0;
    else if (token_count == 3 && !strcmp(word, "depth") && read_number(tokens[2]) >= 0 && isdigit((unsigned char)tokens[2][0]))
        b.depth = (int)read_number(tokens[2]);
    else if (token_count == 3 && !strcmp(word, "seed") && isdigit((unsigned char)tokens[2][0]))
        book_set_seed(strtoull(tokens[2], nullptr, 10));
    else
        print("Usage: book [on|off|best|weighted|depth moves|seed number]\n");
}
