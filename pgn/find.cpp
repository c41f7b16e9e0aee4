// list and find: the games of the database by their tags.
#include "pgn/find.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "base/print.h"
#include "base/tokens.h"
#include "pgn/pgn.h"

// Reads pairs of a key and a value as conditions, scans the tags of the database for games that
// meet them all, and prints games as a table, one page at a time. A single static state carries
// the selection, the place in the listing and the last loaded game from one command to the next.
// Listing and stepping work on entries of a view, counted from 1: the selection while one is
// active, otherwise the whole database. The selection holds only game numbers, so it has to be
// dropped when the database changes.
enum { FIND_PAGE = 20 };  // games listed by a `list` without an end

// The selection of the last `find` (game numbers), and where the next plain
// `list` goes on.
struct FIND_STATE {
    // Set even when the search matched nothing, so an empty selection differs from having none.
    int active;
    // Allocated by `find` with room for the whole database, and freed in find_forget.
    int *games;
    int count;
    int next;    // 1-based entry of the view that `list` shows next
    int loaded;  // the game `load` loaded last, 0 before any
};

static FIND_STATE found = {0, nullptr, 0, 1, 0};

// Resets the listing to entry 1 but carries `loaded` over, so a new search does not lose the place
// that find_neighbour steps from. Without a selection `games` is null, which free accepts.
void find_forget() {
    free(found.games);
    found = FIND_STATE{0, nullptr, 0, 1, found.loaded};
}

void find_loaded(int number) { found.loaded = number; }

static int find_view_count() { return found.active ? found.count : game_count; }
static int find_view_game(int entry) { return found.active ? found.games[entry - 1] : entry; }

// Works by comparing game numbers, so the loaded game need not be in the selection: with games 3,
// 8 and 15 selected and game 10 loaded, step 1 gives 15 and step -1 gives 8. With nothing loaded,
// step 1 gives the first entry and step -1 finds none.
int find_neighbour(int step) {
    int number = found.loaded;
    if (game_count == 0 || !game_db) {
        print("No database loaded.\n");
        return 0;
    }
    int count = find_view_count();
    // The entries are in file order: the first one past `number` that way.
    int entry = step > 0 ? 1 : count;
    while (entry >= 1 && entry <= count &&
           (step > 0 ? find_view_game(entry) <= number : find_view_game(entry) >= number || number == 0))
        entry += step;
    if (entry < 1 || entry > count) {
        print("No %s game%s.\n", step > 0 ? "next" : "previous", found.active ? " among those found" : "");
        return 0;
    }
    return find_view_game(entry);
}

// ---------------------------------------------------------------------------
// list

// Appends text to a line in a column of `width` characters (UTF-8 characters
// count once), cut or padded with blanks.
static void find_column(char *line, size_t size, size_t *at, const char *text, int width) {
    int shown = 0;
    for (const char *p = text; *p; p++) {
        // UTF-8 continuation bytes have the form 10xxxxxx and add no width. The width test stops
        // only at the start of a character, so the last one shown keeps its remaining bytes.
        int starts_char = ((unsigned char)*p & 0xC0) != 0x80;
        if (starts_char && shown == width) break;
        // The two bytes held back are for the separating blank and the terminating zero written
        // below.
        if (*at + 2 >= size) break;
        line[(*at)++] = *p;
        shown += starts_char;
    }
    while (shown++ < width && *at + 2 < size) line[(*at)++] = ' ';
    line[(*at)++] = ' ';
    line[*at] = 0;
}

static void find_print_heading() {
    print("  Game  %-24s %-24s %-7s %-10s %-32s %s\n", "White", "Black", "Result", "Date", "Event", "Moves");
}

static void find_print_game(int number) {
    const GAME_RECORD *g = &game_db[number - 1];
    char line[400];
    size_t at = (size_t)snprintf(line, sizeof line, "%6d  ", number);
    find_column(line, sizeof line, &at, g->White[0] ? g->White : "?", 24);
    find_column(line, sizeof line, &at, g->Black[0] ? g->Black : "?", 24);
    find_column(line, sizeof line, &at, g->Result[0] ? g->Result : "?", 7);
    find_column(line, sizeof line, &at, g->Date[0] ? g->Date : "?", 10);
    find_column(line, sizeof line, &at, g->Event[0] ? g->Event : "?", 32);
    // Plies are rounded up to full moves: 97 plies show as 49.
    snprintf(line + at, sizeof line - at, "%5d%s", (g->plies + 1) / 2, g->partial ? "  partly loaded" : "");
    print("%s\n", line);
}

// Lists entries from..to of the view (the selection, or the database).
static void find_list(int from, int to) {
    int count = find_view_count();
    if (to > count) to = count;
    // An empty view ends here, before the heading, and leaves `next` as it was.
    if (from > to) return;
    print("%s %i-%i of %i:\n", found.active ? "Found games" : "Games", from, to, count);
    find_print_heading();
    for (int i = from; i <= to; i++) find_print_game(find_view_game(i));
    // After the last page this is count + 1, which a plain `list` reports as the end.
    found.next = to + 1;
}

void cmd_list() {
    if (token_count > 3) {
        print("Usage: list [from [to]]\n");
        return;
    }
    if (game_count == 0 || !game_db) {
        print("No database loaded.\n");
        return;
    }
    int count = find_view_count();
    if (count == 0) {
        print("No games found.\n");
        return;
    }
    // Kept as long long until the range checks are done, so a huge number is not cut to a
    // valid-looking int.
    long long from = token_count >= 2 ? read_number(tokens[1]) : found.next;
    if (token_count == 1 && from > count) {
        print("No more games: %i listed. \"list 1\" starts again.\n", count);
        return;
    }
    if (from < 1 || from > count) {
        print("Invalid game number: %i. Valid numbers are 1-%i\n", (int)from, count);
        return;
    }
    // Without an end a full page is shown: `list 21` asks for 21 to 40, cut to the view's size
    // below.
    long long to = token_count == 3 ? read_number(tokens[2]) : from + FIND_PAGE - 1;
    if (to < from) {
        print("Usage: list [from [to]]\n");
        return;
    }
    find_list((int)from, to > count ? count : (int)to);
}

// ---------------------------------------------------------------------------
// find

enum { FIND_PLAYER, FIND_WHITE, FIND_BLACK, FIND_RESULT, FIND_EVENT, FIND_YEAR, FIND_ECO };

static const struct {
    const char *name;
    int key;
} FIND_KEYS[] = {
    {"player", FIND_PLAYER}, {"white", FIND_WHITE}, {"black", FIND_BLACK}, {"result", FIND_RESULT},
    {"event", FIND_EVENT},   {"year", FIND_YEAR},   {"eco", FIND_ECO},
};

// The results by their markers and by name.
static const struct {
    const char *word;
    const char *marker;
} FIND_RESULTS[] = {
    {"1-0", "1-0"},         {"white", "1-0"}, {"0-1", "0-1"},     {"black", "0-1"}, {"1/2-1/2", "1/2-1/2"},
    {"1/2", "1/2-1/2"},     {"draw", "1/2-1/2"}, {"*", "*"},      {"unfinished", "*"},
};

enum { FIND_CONDITIONS_MAX = 16 };

struct FIND_CONDITION {
    int key;
    const char *text;  // words to match, or the result marker
    int low, high;     // a year range, or an ECO range as numbers (A00 = 0 .. E99 = 499)
};

static int find_is_word_char(unsigned char c) { return isalnum(c) || c >= 0x80; }

// 1 when `words` stands in `tag` from the start of a word to the end of one,
// in any case: "karpov" is found in "Karpov, Anatoly" and in "Anatoly
// Karpov", "skill 20" in "Stockfish 15.1 Skill 20", "Kar" in neither.
static int find_words_in(const char *tag, const char *words) {
    size_t n = strlen(words);
    // An empty text would otherwise match everywhere, and words[n - 1] would lie before its start.
    if (n == 0) return 0;
    int word_first = find_is_word_char((unsigned char)words[0]);
    int word_last = find_is_word_char((unsigned char)words[n - 1]);
    for (const char *p = tag; *p; p++) {
        // Word borders are checked only where the searched text itself begins or ends with a word
        // character.
        if (word_first && p > tag && find_is_word_char((unsigned char)p[-1])) continue;
        if (strncasecmp(p, words, n)) continue;
        if (word_last && find_is_word_char((unsigned char)p[n])) continue;
        return 1;
    }
    return 0;
}

// A year (2019) or a range of years (2019-2021).
static int find_read_years(const char *text, int *low, int *high) {
    char *end;
    long a = strtol(text, &end, 10);
    long b = a;
    if (end == text || a < 0) return 0;
    if (*end == '-') {
        const char *second = end + 1;
        b = strtol(second, &end, 10);
        if (end == second || b < a) return 0;
    }
    // Trailing characters are refused. Since a <= b, the upper limit also makes both values fit an
    // int.
    if (*end || b > 99999) return 0;
    *low = (int)a;
    *high = (int)b;
    return 1;
}

// An ECO code A00..E99 as a number 0..499, -1 when it is none.
static int find_eco_number(const char *text, size_t n) {
    if (n != 3) return -1;
    int letter = toupper((unsigned char)text[0]);
    if (letter < 'A' || letter > 'E' || !isdigit((unsigned char)text[1]) || !isdigit((unsigned char)text[2])) return -1;
    return (letter - 'A') * 100 + (text[1] - '0') * 10 + (text[2] - '0');
}

static int find_date_year(const char *date) {
    for (int i = 0; i < 4; i++)
        if (!isdigit((unsigned char)date[i])) return -1;
    return (date[0] - '0') * 1000 + (date[1] - '0') * 100 + (date[2] - '0') * 10 + (date[3] - '0');
}

static int find_matches(const GAME_RECORD *g, const FIND_CONDITION *c) {
    switch (c->key) {
    case FIND_PLAYER: return find_words_in(g->White, c->text) || find_words_in(g->Black, c->text);
    case FIND_WHITE: return find_words_in(g->White, c->text);
    case FIND_BLACK: return find_words_in(g->Black, c->text);
    case FIND_EVENT: return find_words_in(g->Event, c->text);
    case FIND_RESULT: return !strcmp(g->Result, c->text);
    case FIND_YEAR: {
        int year = find_date_year(g->Date);
        // `low` is never negative here, so a game without a readable year (-1) fails every year
        // condition.
        return year >= c->low && year <= c->high;
    }
    default: {
        // A negative `low` marks a value given without a dash, which is compared as text.
        if (c->low < 0) return find_words_in(g->ECO, c->text);
        int eco = find_eco_number(g->ECO, strlen(g->ECO));
        return eco >= c->low && eco <= c->high;
    }
    }
}

// Reads one condition; prints why and returns 0 when it is no condition.
static int find_read_condition(const char *key_word, const char *value, FIND_CONDITION *c) {
    c->key = -1;
    for (const auto &k : FIND_KEYS)
        if (!strcasecmp(key_word, k.name)) c->key = k.key;
    if (c->key < 0) {
        print("Unknown search key: %.40s. Keys are player, white, black, result, event, year and eco.\n", key_word);
        return 0;
    }
    // Borrowed from the command's tokens, not copied; the conditions are used only while that
    // command runs.
    c->text = value;
    c->low = c->high = -1;
    if (c->key == FIND_RESULT) {
        c->text = nullptr;
        for (const auto &r : FIND_RESULTS)
            if (!strcasecmp(value, r.word)) c->text = r.marker;
        if (!c->text) {
            print("Unknown result: %.40s. Results are 1-0, 0-1, 1/2-1/2 and *, or white, black, draw.\n", value);
            return 0;
        }
    } else if (c->key == FIND_YEAR) {
        if (!find_read_years(value, &c->low, &c->high)) {
            print("Unknown year: %.40s. A year is a number such as 2019, or a range such as 2019-2021.\n", value);
            return 0;
        }
    } else if (c->key == FIND_ECO) {
        const char *dash = strchr(value, '-');
        if (dash) {
            c->low = find_eco_number(value, (size_t)(dash - value));
            c->high = find_eco_number(dash + 1, strlen(dash + 1));
            // A malformed second half is -1 and so below `low`; this one test catches it along
            // with reversed ranges.
            if (c->low < 0 || c->high < c->low) {
                print("Unknown ECO range: %.40s. A range is such as B20-B99.\n", value);
                return 0;
            }
        }
    }
    return 1;
}

void cmd_find() {
    // The command word plus complete pairs makes an odd count. The upper limit keeps the
    // conditions within their array.
    if (token_count % 2 == 0 || token_count > 1 + 2 * FIND_CONDITIONS_MAX) {
        print("Usage: find [key value ...]\n");
        return;
    }
    if (game_count == 0 || !game_db) {
        print("No database loaded.\n");
        return;
    }
    FIND_CONDITION conditions[FIND_CONDITIONS_MAX];
    int n = 0;
    // All conditions are read before the old selection is dropped, so a mistyped search leaves it
    // in force.
    for (int i = 1; i + 1 < token_count; i += 2)
        if (!find_read_condition(tokens[i], tokens[i + 1], &conditions[n++])) return;

    find_forget();
    if (n > 0) {
        found.games = (int *)malloc(sizeof(int) * (size_t)game_count);
        // The old selection is already gone at this point, so the view is the whole database
        // again.
        if (!found.games) {
            print("Not enough memory for the selection.\n");
            return;
        }
        found.active = 1;
        for (int g = 0; g < game_count; g++) {
            int all = 1;
            // Stops at the first condition that fails; repeated keys must all hold, so two
            // `player` conditions find games between two players.
            for (int c = 0; c < n && all; c++) all = find_matches(&game_db[g], &conditions[c]);
            // Scanning upwards stores the numbers in ascending order, which find_neighbour relies
            // on.
            if (all) found.games[found.count++] = g + 1;
        }
    }
    int count = find_view_count();
    find_list(1, count < FIND_PAGE ? count : FIND_PAGE);
    print("%i games found.\n", count);
}
