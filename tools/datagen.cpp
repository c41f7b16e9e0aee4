// vek-datagen: training positions from VEK's own games. VEK plays itself in
// this process at a fixed node count a move and writes the quiet positions of
// each game with its search score and the game's result.
//
//   vek-datagen --out DIR --shard K [options]
//     --seed S           the run's seed (default 1): shard K of seed S is always the same file
//     --games N          games in the shard (default 100)
//     --nodes N          nodes a move (default 5000)
//     --ini FILE         a parameter set to play with (evalparam and evalfile lines,
//                        the network beside the set), e.g. params/strong-net.ini
//     --openings FILE    opening lines, one a line in coordinate notation (e2e4 e7e5 ...)
//     --book-min A --book-max B     plies of the opening line played (default 4..8)
//     --random-min A --random-max B random legal plies after them (default 2..5;
//                        without --openings 4 more)
//     --open-limit CP    an opening whose score is beyond this is drawn again (default 300)
//     --min-ply P        positions before this game ply are not written (default 8)
//     --tables DIR       endgame tables (':'-separated folders) in place of the shipped ones
//     --hash MB          transposition table (default 16)
//
// Output, DIR/datagen-S-KKKK.txt: one position a line, the self-play lines'
// format that tools/net-data.py reads:
//   FEN | score | result | bestmove
// score: the search's score for the side to move (cp); result: the game's
// result for the side to move (1, 0.5, 0); bestmove: the move played
// (coordinates, promotions in lower case).
//
// Written are positions where the side to move is not in check, the move
// played is no capture, promotion or check, the score is no mate score and
// within +-3000, and the game ply is at least --min-ply: the positions
// tools/net-data.py keeps, so that no space goes to lines it drops.
//
// A game ends by the rules (mate, stalemate, threefold repetition, fifty
// moves, no mating material), in the endgame tables (the first position they
// hold with no castling right and a fresh fifty-move count takes their
// result), at 400 plies (a draw), when one side's score is 1500 or more six
// plies running (its win), or when both sides' scores stay within 10 cp for
// ten plies from ply 80 on (a draw).
//
// Every game is played from clean tables with its own random numbers, drawn
// from (seed, shard, game): the same seed, shard and settings give the same
// file byte for byte, and a shard can be finished where it stopped. The
// shard grows in DIR/datagen-S-KKKK.txt.part; after every game the count of
// games and bytes done goes to the .part.progress file, and a shard started
// again is cut back to that and goes on from the next game (without the
// progress file it starts afresh). The complete shard is renamed to its
// final name; a shard whose final file exists is skipped.
// Needs nothing beyond the engine's library; the shipped endgame tables when
// the engine finds them.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "base/session.h"
#include "board/board.h"
#include "board/gameend.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "eval/eval.h"
#include "eval/network.h"
#include "eval/pawns.h"
#include "search/hash.h"
#include "search/root.h"
#include "search/search.h"
#include "search/timectl.h"
#include "shell/options.h"
#include "shell/shell.h"
#include "syzygy/egbb.h"

struct DATAGEN_SETTINGS {
    std::string out, ini, openings_file, tables;
    long long shard = -1;
    uint64_t seed = 1;
    int games = 100, nodes = 5000, hash_mb = 16;
    int book_min = 4, book_max = 8, random_min = 2, random_max = 5;
    int open_limit = 300, min_ply = 8;
};

// The adjudication and filter bounds (the self-play data's and the network
// training's choices).
enum {
    MAX_PLIES = 400,
    RESIGN_SCORE = 1500,
    RESIGN_PLIES = 6,
    DRAW_FROM_PLY = 80,
    DRAW_SCORE = 10,
    DRAW_PLIES = 10,
    SCORE_LIMIT = 3000,
    OPENING_TRIES = 50
};

// ---------------------------------------------------------------- random numbers

// splitmix64: each game's numbers from its own seed, so a game does not
// depend on the games before it.
struct DATAGEN_RANDOM {
    uint64_t state;
};

static uint64_t random_next(DATAGEN_RANDOM *r) {
    uint64_t z = (r->state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// A number in lo..hi.
static int random_between(DATAGEN_RANDOM *r, int lo, int hi) {
    if (hi <= lo) return lo;
    return lo + (int)(random_next(r) % (uint64_t)(hi - lo + 1));
}

static DATAGEN_RANDOM game_random(uint64_t seed, long long shard, int game) {
    DATAGEN_RANDOM r = {seed};
    r.state = random_next(&r) ^ (uint64_t)shard * 0xD1B54A32D192ED03ull;
    r.state = random_next(&r) ^ (uint64_t)game * 0x8CB92BA72F3D8DD7ull;
    random_next(&r);
    return r;
}

// ---------------------------------------------------------------- the board as text

static std::string coordinate(MOVE m) {
    std::string s;
    s += (char)('a' + (move_from(m) & 7));
    s += (char)('1' + (move_from(m) >> 3));
    s += (char)('a' + (move_to(m) & 7));
    s += (char)('1' + (move_to(m) >> 3));
    if (move_promotion(m)) s += "nbrq"[move_promotion(m) - KNIGHT];
    return s;
}

// The board's FEN with the move number the shard counts from its first ply.
static std::string shard_fen(int ply) {
    std::string f = board_fen(0);
    return f.substr(0, f.rfind(' ') + 1) + std::to_string(ply / 2 + 1);
}

static int legal_list(MOVE *list) {
    MOVE *end = gen_moves(list);
    legal_moves(list, &end);
    return (int)(end - list);
}

// The legal move a coordinate text names, or 0.
static MOVE find_move(const std::string &text) {
    MOVE list[MAX_MOVES];
    int n = legal_list(list);
    for (int i = 0; i < n; i++)
        if (coordinate(list[i] & MOVE_MASK) == text) return list[i] & MOVE_MASK;
    return 0;
}

// ---------------------------------------------------------------- the search

// One search of the position on the board at the node count; the score for
// the side to move and the move.
static int datagen_search(int nodes, MOVE *best) {
    search_limits.node_limit = (uint64_t)nodes;
    search_limits.depth_limit = 0;
    search_limits.soft_limit = search_limits.hard_limit = 0;
    search_limits.time_control.tc_fixed = 0;
    shell.engine_state = ENGINE_THINKING;
    build_root_list();
    search_root();
    shell.engine_state = ENGINE_IDLE;
    *best = pv[0][0] & MOVE_MASK;
    if (!*best && root_count > 0) *best = root_moves[0].move & MOVE_MASK;
    return last_search_score;
}

// A new game: the start position and clean tables, so that a game is the same
// whichever games came before it in the process.
static void datagen_new_game() {
    set_position(nullptr);
    clear_search_tables();
    eval_cache_clear();
    pawn_hash_clear();
}

// ---------------------------------------------------------------- a game

struct DATAGEN_COUNTS {
    long long games = 0, plies = 0, written = 0, nodes = 0;
    long long in_check = 0, capture = 0, promotion = 0, gives_check = 0, mate = 0, large = 0, early = 0;
    long long ends[8] = {};  // by how the game ended (GAME_END_*)
};
enum { END_RULES, END_TABLES, END_PLIES, END_RESIGN, END_DRAW_SCORE, END_NO_OPENING, END_KINDS };
static const char *END_NAMES[END_KINDS] = {"rules", "tables", "plies", "score-win", "score-draw", "no-opening"};

struct DATAGEN_ROW {
    std::string fen, move;
    int score;
    int side;
};

// Whether the move played makes the position unquiet for the filter, and why.
static int datagen_unquiet(MOVE m, DATAGEN_COUNTS *c) {
    int to = move_to(m), from = move_from(m);
    if (move_promotion(m)) return ++c->promotion, 1;
    bool en_passant = board.piece[from] == PAWN && ((to ^ from) & 7) != 0 && board.piece[to] == EMPTY;
    if (board.piece[to] != EMPTY || en_passant) return ++c->capture, 1;
    make_move(m);
    int check = in_check();
    unmake_move();
    if (check) return ++c->gives_check, 1;
    return 0;
}

// Plays the opening of a game: a line of the openings (a random number of
// its plies) and random legal plies; 0 when it has no legal move left.
static int datagen_opening(const DATAGEN_SETTINGS &s, const std::vector<std::vector<std::string>> &openings,
                           DATAGEN_RANDOM *r, int *ply) {
    datagen_new_game();
    *ply = 0;
    int extra = 0;
    if (!openings.empty()) {
        const std::vector<std::string> &line = openings[random_next(r) % openings.size()];
        int plies = random_between(r, s.book_min, s.book_max);
        for (int i = 0; i < plies && i < (int)line.size(); i++) {
            MOVE m = find_move(line[i]);
            if (!m) break;
            make_move(m);
            ++*ply;
        }
    } else {
        extra = 4;
    }
    int random_plies = random_between(r, s.random_min + extra, s.random_max + extra);
    for (int i = 0; i < random_plies; i++) {
        MOVE list[MAX_MOVES];
        int n = legal_list(list);
        if (n == 0) return 0;
        make_move(list[random_next(r) % (uint64_t)n] & MOVE_MASK);
        ++*ply;
    }
    MOVE list[MAX_MOVES];
    return legal_list(list) > 0;
}

// One game; its written lines are appended to `text`.
static void datagen_game(const DATAGEN_SETTINGS &s, const std::vector<std::vector<std::string>> &openings,
                         int game, DATAGEN_COUNTS *c, std::string *text) {
    DATAGEN_RANDOM r = game_random(s.seed, s.shard, game);
    int ply = 0, found = 0;
    MOVE best;
    for (int tries = 0; tries < OPENING_TRIES && !found; tries++) {
        if (!datagen_opening(s, openings, &r, &ply)) continue;
        game_result = RESULT_NONE;
        if (game_end(0)) continue;
        int v = datagen_search(s.nodes, &best);
        found = v >= -s.open_limit && v <= s.open_limit;
    }
    c->games++;
    if (!found) {
        c->ends[END_NO_OPENING]++;
        return;
    }
    // Clean tables again for the game itself: the opening check's search is
    // not the game's first.
    clear_search_tables();
    std::vector<DATAGEN_ROW> rows;
    double white_result = 0.5;
    int run = 0, quiet_run = 0, end = END_PLIES;
    for (;;) {
        game_result = RESULT_NONE;
        if (game_end(0)) {
            white_result = game_result == RESULT_WHITE_MATES ? 1.0 : game_result == RESULT_BLACK_MATES ? 0.0 : 0.5;
            end = END_RULES;
            break;
        }
        if (ply >= MAX_PLIES) break;
        VALUE table_value;
        if (egbb_loaded && egbb_pieces > 0 && bit_count(board.occupied_bb) <= egbb_pieces && !board.castle_status &&
            board.fifty_move_count == 0 && egbb_probe(&table_value)) {
            int stm = table_value > 0 ? 1 : table_value < 0 ? -1 : 0;
            int white = board.side_to_move == WHITE ? stm : -stm;
            white_result = white > 0 ? 1.0 : white < 0 ? 0.0 : 0.5;
            end = END_TABLES;
            break;
        }
        int score = datagen_search(s.nodes, &best);
        if (!best) break;  // cannot happen with a legal move left
        c->plies++;
        c->nodes += (long long)(search_stats.nodes + search_stats.qnodes);
        int white_score = board.side_to_move == WHITE ? score : -score;
        // Filters: what the network's data keeps.
        bool keep = false;
        if (ply < s.min_ply)
            c->early++;
        else if (in_check())
            c->in_check++;
        else if (score <= -MATE_BAND || score >= MATE_BAND)
            c->mate++;
        else if (score < -SCORE_LIMIT || score > SCORE_LIMIT)
            c->large++;
        else if (!datagen_unquiet(best, c))
            keep = true;
        if (keep) rows.push_back({shard_fen(ply), coordinate(best), score, board.side_to_move});
        // Adjudication by score.
        if (white_score >= RESIGN_SCORE)
            run = run > 0 ? run + 1 : 1;
        else if (white_score <= -RESIGN_SCORE)
            run = run < 0 ? run - 1 : -1;
        else
            run = 0;
        quiet_run = ply >= DRAW_FROM_PLY && white_score >= -DRAW_SCORE && white_score <= DRAW_SCORE ? quiet_run + 1 : 0;
        if (run >= RESIGN_PLIES || run <= -RESIGN_PLIES) {
            white_result = run > 0 ? 1.0 : 0.0;
            end = END_RESIGN;
            break;
        }
        if (quiet_run >= DRAW_PLIES) {
            end = END_DRAW_SCORE;
            break;
        }
        make_move(best);
        ply++;
    }
    c->ends[end]++;
    char line[256];
    for (const DATAGEN_ROW &row : rows) {
        double result = row.side == WHITE ? white_result : 1.0 - white_result;
        snprintf(line, sizeof line, "%s | %d | %g | %s\n", row.fen.c_str(), row.score, result, row.move.c_str());
        *text += line;
    }
    c->written += (long long)rows.size();
}

// ---------------------------------------------------------------- the shard

static bool file_exists(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// The progress file's "games G bytes B"; false when it is missing or unreadable.
static bool read_progress(const std::string &path, int *games, long long *bytes) {
    FILE *f = fopen(path.c_str(), "r");
    if (!f) return false;
    int ok = fscanf(f, "games %d bytes %lld", games, bytes) == 2;
    fclose(f);
    return ok && *games >= 0 && *bytes >= 0;
}

static bool write_progress(const std::string &path, int games, long long bytes) {
    std::string tmp = path + ".tmp";
    FILE *f = fopen(tmp.c_str(), "w");
    if (!f) return false;
    fprintf(f, "games %d bytes %lld\n", games, bytes);
    bool ok = fflush(f) == 0 && fsync(fileno(f)) == 0;
    ok = fclose(f) == 0 && ok;
    return ok && rename(tmp.c_str(), path.c_str()) == 0;
}

static std::vector<std::vector<std::string>> read_openings(const std::string &path) {
    std::vector<std::vector<std::string>> lines;
    FILE *f = fopen(path.c_str(), "r");
    if (!f) {
        fprintf(stderr, "vek-datagen: cannot read %s\n", path.c_str());
        exit(2);
    }
    char buf[4096];
    while (fgets(buf, sizeof buf, f)) {
        std::vector<std::string> words;
        for (char *w = strtok(buf, " \t\r\n"); w; w = strtok(nullptr, " \t\r\n")) words.push_back(w);
        if (!words.empty()) lines.push_back(words);
    }
    fclose(f);
    if (lines.empty()) {
        fprintf(stderr, "vek-datagen: no opening lines in %s\n", path.c_str());
        exit(2);
    }
    return lines;
}

static double seconds_now() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + t.tv_nsec / 1e9;
}

static const char USAGE[] =
    "usage: vek-datagen --out DIR --shard K [--seed S] [--games N] [--nodes N] [--ini FILE]\n"
    "                   [--openings FILE] [--book-min A] [--book-max B] [--random-min A] [--random-max B]\n"
    "                   [--open-limit CP] [--min-ply P] [--tables DIR] [--hash MB]\n";

// A whole number argument within lo..hi, or the usage and exit.
static long long number_argument(const char *name, const char *text, long long lo, long long hi) {
    char *end;
    errno = 0;
    long long v = strtoll(text, &end, 10);
    if (errno || *end || end == text || v < lo || v > hi) {
        fprintf(stderr, "vek-datagen: %s wants a whole number from %lld to %lld, not %s\n%s", name, lo, hi, text,
                USAGE);
        exit(2);
    }
    return v;
}

static DATAGEN_SETTINGS parse_arguments(int argc, char **argv) {
    DATAGEN_SETTINGS s;
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        if (a == "--help") {
            fputs(USAGE, stdout);
            exit(0);
        }
        if (i + 1 >= argc) {
            fprintf(stderr, "vek-datagen: %s needs a value\n%s", a.c_str(), USAGE);
            exit(2);
        }
        const char *v = argv[++i];
        if (a == "--out") s.out = v;
        else if (a == "--ini") s.ini = v;
        else if (a == "--openings") s.openings_file = v;
        else if (a == "--tables") s.tables = v;
        else if (a == "--shard") s.shard = number_argument("--shard", v, 0, 999999);
        else if (a == "--seed") s.seed = (uint64_t)number_argument("--seed", v, 0, INT64_MAX);
        else if (a == "--games") s.games = (int)number_argument("--games", v, 1, 10000000);
        else if (a == "--nodes") s.nodes = (int)number_argument("--nodes", v, 1, 100000000);
        else if (a == "--hash") s.hash_mb = (int)number_argument("--hash", v, 1, 65536);
        else if (a == "--book-min") s.book_min = (int)number_argument("--book-min", v, 0, 100);
        else if (a == "--book-max") s.book_max = (int)number_argument("--book-max", v, 0, 100);
        else if (a == "--random-min") s.random_min = (int)number_argument("--random-min", v, 0, 100);
        else if (a == "--random-max") s.random_max = (int)number_argument("--random-max", v, 0, 100);
        else if (a == "--open-limit") s.open_limit = (int)number_argument("--open-limit", v, 0, 32767);
        else if (a == "--min-ply") s.min_ply = (int)number_argument("--min-ply", v, 0, MAX_PLIES);
        else {
            fprintf(stderr, "vek-datagen: unknown argument %s\n%s", a.c_str(), USAGE);
            exit(2);
        }
    }
    if (s.out.empty() || s.shard < 0) {
        fprintf(stderr, "vek-datagen: --out and --shard are needed\n%s", USAGE);
        exit(2);
    }
    if (s.book_max < s.book_min || s.random_max < s.random_min) {
        fprintf(stderr, "vek-datagen: a maximum below its minimum\n%s", USAGE);
        exit(2);
    }
    return s;
}

// The engine as a match plays it: the tables, the set and its network, the
// transposition table; its messages go to standard output, no log is kept.
static void datagen_engine_init(const DATAGEN_SETTINGS &s) {
    int null_fd = open("/dev/null", O_RDONLY);
    if (null_fd > 0) {
        dup2(null_fd, 0);
        close(null_fd);
    }
    shell.mode = MODE_CONSOLE;
    shell.engine_state = ENGINE_IDLE;
    shell.engine_side = NO_SIDE;
    shell.input_line[0] = 0;
    shell.post = 0;
    shell.ponder_on = 0;
    // Tighter than the game's interval, so that a move searches close to its node count.
    shell.stop_interval = 500;
    set_time_control(0, 300000, 0);
    engine_init_tables();
    set_position(nullptr);
    egbb_start();
    // The options as a UCI GUI sets them.
    shell.mode = MODE_UCI;
    option_set("Hash", std::to_string(s.hash_mb).c_str());
    if (!s.tables.empty()) option_set("SyzygyPath", s.tables.c_str());
    if (!s.ini.empty()) option_set("Parameter File", s.ini.c_str());
    shell.mode = MODE_CONSOLE;
    fflush(stdout);
    // A set that names a network and plays without it (a refused file, a
    // missing network) would fill the shards with another player's games.
    if (!s.ini.empty() && !network_loaded()) {
        FILE *f = fopen(s.ini.c_str(), "r");
        char line[256];
        bool names_network = false;
        while (f && fgets(line, sizeof line, f))
            if (strncmp(line, "evalfile", 8) == 0 && strlen(line) > 9) names_network = true;
        if (f) fclose(f);
        if (names_network) {
            fprintf(stderr, "vek-datagen: %s names a network, which is not in force: no games played\n", s.ini.c_str());
            exit(2);
        }
    }
}

int main(int argc, char **argv) {
    DATAGEN_SETTINGS s = parse_arguments(argc, argv);
    if (!s.ini.empty() && !file_exists(s.ini)) {
        fprintf(stderr, "vek-datagen: no parameter file %s\n", s.ini.c_str());
        return 2;
    }
    std::vector<std::vector<std::string>> openings;
    if (!s.openings_file.empty()) openings = read_openings(s.openings_file);
    mkdir(s.out.c_str(), 0755);
    char name[128];
    snprintf(name, sizeof name, "/datagen-%llu-%04lld.txt", (unsigned long long)s.seed, s.shard);
    std::string final_path = s.out + name, part = final_path + ".part", progress = part + ".progress";
    if (file_exists(final_path)) {
        printf("shard %lld seed %llu: %s is complete, skipped\n", s.shard, (unsigned long long)s.seed,
               final_path.c_str());
        return 0;
    }
    datagen_engine_init(s);
    // Resume from the progress file, cutting off a game written only in part.
    int first_game = 0;
    long long bytes = 0;
    if (!read_progress(progress, &first_game, &bytes) || !file_exists(part)) first_game = 0, bytes = 0;
    if (first_game > s.games) first_game = 0, bytes = 0;
    if (truncate(part.c_str(), bytes) != 0) {
        FILE *fresh = fopen(part.c_str(), "w");
        if (!fresh) {
            fprintf(stderr, "vek-datagen: cannot write %s: %s\n", part.c_str(), strerror(errno));
            return 1;
        }
        fclose(fresh);
        first_game = 0, bytes = 0;
    }
    struct stat st;
    if (stat(part.c_str(), &st) != 0 || st.st_size != bytes) {
        fprintf(stderr, "vek-datagen: %s could not be cut back to %lld bytes\n", part.c_str(), bytes);
        return 1;
    }
    FILE *f = fopen(part.c_str(), "a");
    if (!f) {
        fprintf(stderr, "vek-datagen: cannot write %s: %s\n", part.c_str(), strerror(errno));
        return 1;
    }
    printf("shard %lld seed %llu: games %d to %d of %d at %d nodes a move -> %s\n", s.shard,
           (unsigned long long)s.seed, first_game + 1, s.games, s.games, s.nodes, final_path.c_str());
    fflush(stdout);
    DATAGEN_COUNTS c;
    double t0 = seconds_now(), last_report = t0;
    for (int game = first_game; game < s.games; game++) {
        std::string text;
        datagen_game(s, openings, game, &c, &text);
        if (fwrite(text.data(), 1, text.size(), f) != text.size() || fflush(f) != 0 || fsync(fileno(f)) != 0) {
            fprintf(stderr, "vek-datagen: cannot write %s: %s\n", part.c_str(), strerror(errno));
            return 1;
        }
        bytes += (long long)text.size();
        if (!write_progress(progress, game + 1, bytes)) {
            fprintf(stderr, "vek-datagen: cannot write %s\n", progress.c_str());
            return 1;
        }
        double now = seconds_now();
        if (now - last_report >= 60 || game + 1 == s.games) {
            last_report = now;
            printf("shard %lld: %d of %d games, %lld positions written this run, %.0f a second\n", s.shard, game + 1,
                   s.games, c.written, c.written / (now - t0 > 0 ? now - t0 : 1));
            fflush(stdout);
        }
    }
    fclose(f);
    if (rename(part.c_str(), final_path.c_str()) != 0) {
        fprintf(stderr, "vek-datagen: cannot rename %s: %s\n", part.c_str(), strerror(errno));
        return 1;
    }
    unlink(progress.c_str());
    double el = seconds_now() - t0;
    // The summary, one line, for the driver script to add up.
    printf("done shard %lld seed %llu games %lld plies %lld nodes %lld written %lld seconds %.1f", s.shard,
           (unsigned long long)s.seed, c.games, c.plies, c.nodes, c.written, el);
    printf(" dropped early %lld in_check %lld capture %lld promotion %lld gives_check %lld mate %lld large %lld", c.early,
           c.in_check, c.capture, c.promotion, c.gives_check, c.mate, c.large);
    printf(" ends");
    for (int k = 0; k < END_KINDS; k++) printf(" %s=%lld", END_NAMES[k], c.ends[k]);
    printf("\n");
    return 0;
}
