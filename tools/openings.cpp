// vek-openings: distinct opening lines drawn from a book, for matches played
// from openings that neither the engine's data nor its book hold.
//
//   vek-openings --book FILE [--count N] [--plies P] [--seed S] [--exclude
//   FILE]
//
// Each line is a walk of P book moves from the start (default 8), every move
// drawn from the book's moves of the position weighted by their games (or a
// Polyglot book's weights); a walk that leaves the book before P plies is
// drawn again. Lines are distinct in their P plies; with --exclude, a line
// whose first P plies are those of a line of FILE (coordinate moves, one line
// each, as the data generator's openings) is drawn again too. Prints N lines
// (default 200) of coordinate moves to standard output, the format of
// bench/match.sh's OPENINGS=FILE; the same book, seed and settings give the
// same file. Fewer than N distinct lines in the book is an error.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "base/session.h"
#include "board/board.h"
#include "board/makemove.h"
#include "board/notation.h"
#include "book/choice.h"
#include "shell/shell.h"

static const char USAGE[] =
    "usage: vek-openings --book FILE [--count N] [--plies P] [--seed S] "
    "[--exclude FILE]\n"
    "  N distinct book walks of P plies (200, 8), seeded by S (1), none "
    "starting as a line of FILE\n";

static uint64_t next_random(uint64_t *state) {
    uint64_t z = (*state += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

static bool number_of(const char *text, long long lo, long long hi, long long *out) {
    char *end = nullptr;
    long long v = strtoll(text, &end, 10);
    if (!*text || *end || v < lo || v > hi) return false;
    *out = v;
    return true;
}

// The first `plies` words of each line of `path`, joined by single blanks.
static bool read_excluded(const char *path, int plies, std::set<std::string> *out) {
    FILE *f = fopen(path, "r");
    if (!f) return false;
    char line[4096];
    while (fgets(line, sizeof line, f)) {
        std::string key;
        int words = 0;
        for (char *w = strtok(line, " \t\r\n"); w && words < plies; w = strtok(nullptr, " \t\r\n"), words++) {
            if (words) key += ' ';
            key += w;
        }
        if (words == plies) out->insert(key);
    }
    fclose(f);
    return true;
}

// One walk from the start; false when the book runs out before `plies`.
static bool book_walk(int plies, uint64_t *random, std::string *line) {
    set_position(nullptr);
    line->clear();
    static BOOK_CHOICE choices[BOOK_CHOICES_MAX];
    for (int p = 0; p < plies; p++) {
        int n = book_moves(choices);
        long long total = 0;
        for (int i = 0; i < n; i++) total += choices[i].games > 0 ? choices[i].games : 0;
        if (n == 0 || total <= 0) return false;
        int pick = book_pick(choices, n, 1 + (long long)(next_random(random) % (uint64_t)total));
        if (pick < 0) return false;
        MOVE m = choices[pick].move;
        if (p) *line += ' ';
        *line += move_text(m);
        if (!make_move(m)) return false;
    }
    return true;
}

int main(int argc, char **argv) {
    const char *book = nullptr, *exclude = nullptr;
    long long count = 200, plies = 8, seed = 1;
    for (int i = 1; i < argc; i++) {
        bool has_value = i + 1 < argc;
        if (!strcmp(argv[i], "--book") && has_value)
            book = argv[++i];
        else if (!strcmp(argv[i], "--exclude") && has_value)
            exclude = argv[++i];
        else if (!strcmp(argv[i], "--count") && has_value && number_of(argv[i + 1], 1, 1000000, &count))
            i++;
        else if (!strcmp(argv[i], "--plies") && has_value && number_of(argv[i + 1], 1, 60, &plies))
            i++;
        else if (!strcmp(argv[i], "--seed") && has_value && number_of(argv[i + 1], 0, INT64_MAX, &seed))
            i++;
        else {
            fprintf(stderr, "vek-openings: %s: not understood\n%s", argv[i], USAGE);
            return 2;
        }
    }
    if (!book) {
        fprintf(stderr, "vek-openings: --book is needed\n%s", USAGE);
        return 2;
    }
    std::set<std::string> excluded;
    if (exclude && !read_excluded(exclude, (int)plies, &excluded)) {
        fprintf(stderr, "vek-openings: cannot read %s\n", exclude);
        return 2;
    }
    shell.mode = MODE_CONSOLE;
    shell.post = 0;
    engine_init_tables();
    notation = NOTATION_COORDINATE;
    FILE *file = fopen(book, "rb");
    long long records = 0;
    int kind = file ? book_kind_of(file, &records) : -1;
    if (kind < 0) {
        fprintf(stderr, "vek-openings: %s is %s\n", book, file ? "neither a VEK nor a Polyglot book" : "not readable");
        return 2;
    }
    book_use_file(file, kind, records);
    uint64_t random = (uint64_t)seed;
    std::set<std::string> seen;
    std::vector<std::string> lines;
    std::string line;
    // A book with the lines asked for gives them long before this many draws
    // in a row find nothing new.
    for (long long idle = 0; (long long)lines.size() < count && idle < 20000; idle++) {
        if (!book_walk((int)plies, &random, &line)) continue;
        if (excluded.count(line) || !seen.insert(line).second) continue;
        lines.push_back(line);
        idle = 0;
    }
    if ((long long)lines.size() < count) {
        fprintf(stderr, "vek-openings: only %zu distinct lines of %lld plies found in %s\n", lines.size(), plies, book);
        return 1;
    }
    for (const std::string &l : lines) printf("%s\n", l.c_str());
    return 0;
}
