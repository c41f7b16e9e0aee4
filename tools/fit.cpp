// vek-fit: fits the evaluation's parameter table to game results, or to
// another engine's scores of the same positions.
//
//   vek-fit extract OUT SKIP GAMES...   quiet positions of games, labelled with the result
//   vek-fit fit POSITIONS OUT [options] a logistic fit of the static score to the result
//   vek-fit defaults OUT                the built-in weights as `evalparam` lines
//
// GAMES files hold one game a line: moves in coordinate notation (e2e4, e7e8q)
// followed by the result (1-0, 0-1, 1/2-1/2), as `pgn-extract -Wuci --notags`
// writes them (tools/fit.sh makes them). A position is kept when it is at least
// SKIP plies into the game, the side to move is not in check and a search of
// all captures from it returns its static score, so the static score is what
// the fit compares with the result.
//
// The fit minimises the mean squared error between the result (1, 1/2, 0 for
// White) and sigmoid(K * score), score from White's side. K is fitted first on
// the current weights. The score is then linearised around the current weights:
// every cell is moved by a step and the change of every position's score is
// recorded, which also finds the cells the evaluation reads (a cell that moves
// no score is left alone). Gradient descent (Adam) fits the linear model, the
// cells are rounded, the true evaluation is measured again, and the whole is
// repeated from the new weights. Positions of every tenth game are held out and
// only measured. The result is written as `evalparam` lines.
//
// A position line may carry a sixth field, an engine's score in centipawns from
// White's side (tools/label.py writes them). With --label-mix A the target is
// A * sigmoid(score / S) + (1 - A) * result, S = --label-scale (default 174,
// the usual 400 / ln 10: 100 centipawns count as 64%), and lines without a
// score are left out.
// `extract` takes about a minute for the shared games, `fit` a few minutes
// (about three for 246,225 positions, three rounds on three workers); needs
// nothing beyond the engine's library. tools/fit.sh runs both.
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "board/board.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "eval/eval.h"
#include "eval/params.h"
#include "eval/pawns.h"
#include "shell/shell.h"

// ---------------------------------------------------------------- positions

struct POSITION {
    std::string fen;
    float result;  // for White
    int game;
    int white, black;  // engine numbers (see engines), -1 when unknown
    float label;       // an engine's score in centipawns for White, NAN when none
};

// The engines that played the games, by name.
static std::vector<std::string> engines;

static int engine_number(const std::string &name) {
    if (name.empty()) return -1;
    for (size_t i = 0; i < engines.size(); i++)
        if (engines[i] == name) return (int)i;
    engines.push_back(name);
    return (int)engines.size() - 1;
}

static const char PIECE_CHARS[] = "pnbrqk";

static std::string board_fen() {
    std::string f;
    for (int rank = 7; rank >= 0; rank--) {
        int empty = 0;
        for (int file = 0; file < 8; file++) {
            int s = rank * 8 + file;
            if (board.piece[s] == EMPTY) {
                empty++;
                continue;
            }
            if (empty) f += (char)('0' + empty);
            empty = 0;
            char c = PIECE_CHARS[board.piece[s]];
            f += board.color[s] == WHITE ? (char)(c - 'a' + 'A') : c;
        }
        if (empty) f += (char)('0' + empty);
        if (rank) f += '/';
    }
    f += board.side_to_move == WHITE ? " w " : " b ";
    std::string castle;
    if (board.castle_status & CASTLE_WK) castle += 'K';
    if (board.castle_status & CASTLE_WQ) castle += 'Q';
    if (board.castle_status & CASTLE_BK) castle += 'k';
    if (board.castle_status & CASTLE_BQ) castle += 'q';
    f += castle.empty() ? "-" : castle;
    f += ' ';
    if (board.ep_square >= 0 && board.ep_square < 64) {
        f += (char)('a' + (board.ep_square & 7));
        f += (char)('1' + (board.ep_square >> 3));
    } else {
        f += '-';
    }
    f += ' ';
    f += std::to_string(board.fifty_move_count);
    f += " 1";
    return f;
}

// The legal move that a coordinate text names, or 0.
static MOVE find_move(const char *text) {
    if (strlen(text) < 4) return 0;
    int from = (text[0] - 'a') + 8 * (text[1] - '1'), to = (text[2] - 'a') + 8 * (text[3] - '1');
    int promotion = 0;
    switch (text[4] | 0x20) {
    case 'n': promotion = KNIGHT; break;
    case 'b': promotion = BISHOP; break;
    case 'r': promotion = ROOK; break;
    case 'q': promotion = QUEEN; break;
    }
    MOVE list[MAX_MOVES];
    MOVE *end = gen_moves(list);
    legal_moves(list, &end);
    for (MOVE *m = list; m < end; m++)
        if (move_from(*m) == from && move_to(*m) == to && move_promotion(*m) == promotion) return *m & MOVE_MASK;
    return 0;
}

// A search of every capture (and capture promotion) from the position.
static int capture_search(int alpha, int beta, int depth) {
    int stand = evaluate();
    if (stand >= beta || depth == 0) return stand;
    if (stand > alpha) alpha = stand;
    int best = stand;
    MOVE list[MAX_MOVES];
    MOVE *end = gen_captures(list);
    for (MOVE *m = list; m < end; m++) {
        if (!make_move(*m & MOVE_MASK)) continue;
        int v = -capture_search(-beta, -alpha, depth - 1);
        unmake_move();
        if (v > best) best = v;
        if (v > alpha) alpha = v;
        if (v >= beta) break;
    }
    return best;
}

static int extract(const char *out_name, int skip, int file_count, char **files) {
    FILE *out = fopen(out_name, "w");
    if (!out) {
        perror(out_name);
        return 1;
    }
    static char line[1 << 20];
    long kept = 0, seen = 0, games = 0, bad = 0;
    for (int f = 0; f < file_count; f++) {
        FILE *in = fopen(files[f], "r");
        if (!in) {
            perror(files[f]);
            return 1;
        }
        while (fgets(line, sizeof line, in)) {
            // Optional engine names first: "WHITE|BLACK|moves... result".
            std::string white, black;
            char *moves = line;
            char *bar1 = strchr(line, '|'), *bar2 = bar1 ? strchr(bar1 + 1, '|') : nullptr;
            if (bar2) {
                white.assign(line, bar1);
                black.assign(bar1 + 1, bar2);
                moves = bar2 + 1;
            }
            std::vector<std::string> words;
            for (char *w = strtok(moves, " \t\r\n"); w; w = strtok(nullptr, " \t\r\n")) words.push_back(w);
            if (words.empty()) continue;
            const std::string &r = words.back();
            float result = r == "1-0" ? 1.0f : r == "0-1" ? 0.0f : r == "1/2-1/2" ? 0.5f : -1.0f;
            int game = (int)(games++);
            if (result < 0) continue;  // unfinished game
            set_position(nullptr);
            for (size_t ply = 0; ply + 1 < words.size(); ply++) {
                if ((int)ply >= skip && !in_check()) {
                    seen++;
                    int stand = evaluate();
                    if (capture_search(-32000, 32000, 12) == stand) {
                        fprintf(out, "%s|%.1f|%d|%s|%s\n", board_fen().c_str(), result, game, white.c_str(),
                                black.c_str());
                        kept++;
                    }
                }
                MOVE m = find_move(words[ply].c_str());
                if (!m || !make_move(m)) {
                    fprintf(stderr, "game %d: illegal move %s at ply %zu; rest skipped\n", game, words[ply].c_str(), ply);
                    bad++;
                    break;
                }
            }
        }
        fclose(in);
    }
    fclose(out);
    fprintf(stderr, "%ld games (%ld cut short), %ld positions past ply %d out of check, %ld quiet kept\n", games, bad,
            seen, skip, kept);
    return 0;
}

static std::vector<POSITION> load_positions(const char *name) {
    std::vector<POSITION> v;
    FILE *in = fopen(name, "r");
    if (!in) {
        perror(name);
        exit(1);
    }
    char line[512];
    while (fgets(line, sizeof line, in)) {
        char *a = strchr(line, '|');
        if (!a) continue;
        *a = 0;
        char *b = strchr(a + 1, '|');
        if (!b) continue;
        std::string white, black;
        float label = NAN;
        char *c = strchr(b + 1, '|');
        if (c) {
            char *d = strchr(c + 1, '|');
            char *end = d ? strpbrk(d + 1, "|\n") : nullptr;
            if (d) {
                white.assign(c + 1, d);
                black.assign(d + 1, end ? end : d + 1 + strlen(d + 1));
            }
            if (end && *end == '|') label = (float)atof(end + 1);
        }
        v.push_back({line, (float)atof(a + 1), atoi(b + 1), engine_number(white), engine_number(black), label});
    }
    fclose(in);
    return v;
}

// ---------------------------------------------------------------- cells

// Every cell of the table as (row, index); the fit moves the ones any score depends on.
struct CELL {
    int row, index;
};
static std::vector<CELL> cells;

static int16_t &cell_ref(int c) { return eval_params[cells[c].row].values[cells[c].index]; }

static int row_cells(int row) {
    const EVAL_PARAM &p = eval_params[row];
    return p.dims == 0 ? 1 : p.dims == 1 ? p.size1 : p.size1 * p.size2;
}

// Cells that may be moved. The king's material value and the empty square's
// feed move ordering, not the score; the attack weights of row 17 are two
// 16-bit halves of 32-bit counts (they index king_attack) and get a search of
// their own.
static std::vector<int> frozen_rows;  // --freeze: rows kept as they are

static bool cell_movable(int row, int index) {
    for (int r : frozen_rows)
        if (r == row) return false;
    if (row == 0) return index <= QUEEN;
    if (row == 17) return false;
    // The attack units sum to an index too; they stay as they are.
    if (row == EVAL_ROW_KING_ATTACK_UNITS) return false;
    return true;
}

static void make_cells() {
    for (int row = 0; eval_params[row].values; row++)
        for (int i = 0; i < row_cells(row); i++)
            if (cell_movable(row, i)) cells.push_back({row, i});
}

// ---------------------------------------------------------------- scores

static int white_score() {
    int v = evaluate();
    return board.side_to_move == WHITE ? v : -v;
}

static void scores(const std::vector<POSITION> &pos, std::vector<float> &s) {
    eval_params_changed();
    s.resize(pos.size());
    for (size_t i = 0; i < pos.size(); i++) {
        set_position(pos[i].fen.c_str());
        s[i] = (float)white_score();
    }
}

static double sigmoid(double k, double s) { return 1.0 / (1.0 + exp(-k * s)); }

// Strength of each engine in centipawns, fitted with the weights when the
// games name their players: a game's result says as much about who played
// it as about its positions, and without these terms the weights would learn
// to recognise the players' styles instead of what the position is worth.
static std::vector<double> strength;

static double strength_offset(const POSITION &p) {
    if (p.white < 0 || p.black < 0 || strength.empty()) return 0;
    return strength[p.white] - strength[p.black];
}

// with_strength: the engines' strengths are added to the scores.
static double mse(const std::vector<POSITION> &pos, const std::vector<float> &s, double k,
                  bool with_strength = false) {
    double e = 0;
    for (size_t i = 0; i < pos.size(); i++) {
        double d = pos[i].result - sigmoid(k, s[i] + (with_strength ? strength_offset(pos[i]) : 0));
        e += d * d;
    }
    return pos.empty() ? 0 : e / (double)pos.size();
}

// The K of least error, by golden-section search on a logarithmic scale.
static double fit_k(const std::vector<POSITION> &pos, const std::vector<float> &s) {
    double lo = log(1e-4), hi = log(0.1);
    const double g = (sqrt(5.0) - 1) / 2;
    double a = hi - g * (hi - lo), b = lo + g * (hi - lo);
    double fa = mse(pos, s, exp(a)), fb = mse(pos, s, exp(b));
    for (int i = 0; i < 60; i++) {
        if (fa < fb) {
            hi = b, b = a, fb = fa, a = hi - g * (hi - lo), fa = mse(pos, s, exp(a));
        } else {
            lo = a, a = b, fa = fb, b = lo + g * (hi - lo), fb = mse(pos, s, exp(b));
        }
    }
    return exp((lo + hi) / 2);
}

// ---------------------------------------------------------------- linear model

// Score of position i near the weights w0: base[i] + sum of coef * (w - w0).
struct LINEAR {
    std::vector<float> base;
    std::vector<uint32_t> start;  // entries of position i: start[i] .. start[i+1]
    std::vector<uint16_t> cell;
    std::vector<float> coef;
};

static const int STEP = 16;

// One worker's share: positions lo..hi-1 into a scratch file.
static void linearise_part(const std::vector<POSITION> &pos, size_t lo, size_t hi, const char *name) {
    FILE *out = fopen(name, "wb");
    if (!out) _exit(1);
    // With one-entry caches every change of a weight costs next to nothing to apply.
    eval_cache_allocate(1);
    pawn_hash_allocate(1);
    std::vector<uint16_t> idx;
    std::vector<float> val;
    for (size_t i = lo; i < hi; i++) {
        set_position(pos[i].fen.c_str());
        eval_params_changed();
        float base = (float)white_score();
        idx.clear();
        val.clear();
        for (size_t c = 0; c < cells.size(); c++) {
            int16_t &w = cell_ref((int)c);
            w = (int16_t)(w + STEP);
            eval_params_changed();
            int v = white_score();
            w = (int16_t)(w - STEP);
            if (v != base) {
                idx.push_back((uint16_t)c);
                val.push_back((float)(v - base) / (float)STEP);
            }
        }
        uint32_t n = (uint32_t)idx.size();
        fwrite(&base, sizeof base, 1, out);
        fwrite(&n, sizeof n, 1, out);
        fwrite(idx.data(), sizeof(uint16_t), n, out);
        fwrite(val.data(), sizeof(float), n, out);
    }
    fclose(out);
    _exit(0);
}

// Scratch files of the workers go beside the positions file.
static std::string scratch_prefix;

static LINEAR linearise(const std::vector<POSITION> &pos, int workers) {
    std::vector<std::string> names;
    std::vector<pid_t> pids;
    size_t per = (pos.size() + workers - 1) / workers;
    for (int w = 0; w < workers; w++) {
        names.push_back(scratch_prefix + "fit-part-" + std::to_string(getpid()) + "-" + std::to_string(w) + ".tmp");
        size_t lo = std::min(pos.size(), w * per), hi = std::min(pos.size(), lo + per);
        pid_t pid = fork();
        if (pid == 0) linearise_part(pos, lo, hi, names[w].c_str());
        pids.push_back(pid);
    }
    for (pid_t pid : pids) {
        int status = 0;
        waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status)) {
            fprintf(stderr, "a linearising worker failed\n");
            exit(1);
        }
    }
    LINEAR lin;
    lin.start.push_back(0);
    for (const std::string &name : names) {
        FILE *in = fopen(name.c_str(), "rb");
        float base;
        uint32_t n;
        while (in && fread(&base, sizeof base, 1, in) == 1 && fread(&n, sizeof n, 1, in) == 1) {
            lin.base.push_back(base);
            size_t at = lin.cell.size();
            lin.cell.resize(at + n);
            lin.coef.resize(at + n);
            if (fread(&lin.cell[at], sizeof(uint16_t), n, in) != n || fread(&lin.coef[at], sizeof(float), n, in) != n)
                break;
            lin.start.push_back((uint32_t)lin.cell.size());
        }
        if (in) fclose(in);
        remove(name.c_str());
    }
    if (lin.base.size() != pos.size()) {
        fprintf(stderr, "linearising lost positions\n");
        exit(1);
    }
    return lin;
}

struct FIT_OPTIONS {
    double k = 0;
    int iterations = 1500;
    double rate = 1.0;
    double lambda = 0;  // weight of the squared distance from the defaults
    int workers = 8;
    int rounds = 3;
    bool strengths = true;  // --strengths 0: no terms for the players
    double label_mix = 0;   // share of the engine's score in the target
    double label_scale = 174;
};

// The targets: the results blended with the engines' scores.
static void apply_labels(std::vector<POSITION> &pos, const FIT_OPTIONS &o) {
    if (o.label_mix <= 0) return;
    std::vector<POSITION> kept;
    for (POSITION &p : pos) {
        if (std::isnan(p.label)) continue;
        p.result = (float)(o.label_mix / (1.0 + exp(-p.label / o.label_scale)) + (1 - o.label_mix) * p.result);
        kept.push_back(p);
    }
    pos.swap(kept);
}

// Adam over the cells the linear model depends on, from the weights w0 (the
// linearisation point); defaults d pull with weight lambda. Returns new weights.
static std::vector<double> descend(const std::vector<POSITION> &pos, const std::vector<char> &train,
                                   const LINEAR &lin, const std::vector<double> &w0, const std::vector<double> &d,
                                   const FIT_OPTIONS &o) {
    size_t n = w0.size();
    std::vector<double> w = w0, m(n, 0), v(n, 0), g(n);
    std::vector<char> used(n, 0);
    for (size_t i = 0; i < pos.size(); i++)
        if (train[i])
            for (uint32_t e = lin.start[i]; e < lin.start[i + 1]; e++) used[lin.cell[e]] = 1;
    double count = 0;
    for (char t : train) count += t;
    const double b1 = 0.9, b2 = 0.999;
    std::vector<double> &sw = strength, sg(sw.size(), 0), sm(sw.size(), 0), sv(sw.size(), 0);
    for (int it = 1; it <= o.iterations; it++) {
        std::fill(g.begin(), g.end(), 0.0);
        double err = 0;
        for (size_t i = 0; i < pos.size(); i++) {
            if (!train[i]) continue;
            double s = lin.base[i];
            for (uint32_t e = lin.start[i]; e < lin.start[i + 1]; e++)
                s += lin.coef[e] * (w[lin.cell[e]] - w0[lin.cell[e]]);
            bool players = o.strengths && pos[i].white >= 0 && pos[i].black >= 0;
            if (players) s += sw[pos[i].white] - sw[pos[i].black];
            double p = sigmoid(o.k, s), diff = pos[i].result - p;
            err += diff * diff;
            double f = -2 * diff * p * (1 - p) * o.k;
            for (uint32_t e = lin.start[i]; e < lin.start[i + 1]; e++) g[lin.cell[e]] += f * lin.coef[e];
            if (players) {
                sg[pos[i].white] += f;
                sg[pos[i].black] -= f;
            }
        }
        for (size_t c = 0; c < sw.size(); c++) {
            double gc = sg[c] / count + 2e-8 * sw[c];
            sm[c] = b1 * sm[c] + (1 - b1) * gc;
            sv[c] = b2 * sv[c] + (1 - b2) * gc * gc;
            double mh = sm[c] / (1 - pow(b1, it)), vh = sv[c] / (1 - pow(b2, it));
            sw[c] -= o.rate * mh / (sqrt(vh) + 1e-12);
            sg[c] = 0;
        }
        double rate = o.rate * (it > o.iterations * 2 / 3 ? 0.3 : 1.0);
        for (size_t c = 0; c < n; c++) {
            if (!used[c]) continue;
            double gc = g[c] / count + 2 * o.lambda * (w[c] - d[c]);
            m[c] = b1 * m[c] + (1 - b1) * gc;
            v[c] = b2 * v[c] + (1 - b2) * gc * gc;
            double mh = m[c] / (1 - pow(b1, it)), vh = v[c] / (1 - pow(b2, it));
            w[c] -= rate * mh / (sqrt(vh) + 1e-12);
            if (w[c] > 3000) w[c] = 3000;
            if (w[c] < -3000) w[c] = -3000;
        }
        if (it == 1 || it % 250 == 0) fprintf(stderr, "  iteration %d: linear training error %.6f\n", it, err / count);
    }
    return w;
}

static void split(const std::vector<POSITION> &all, std::vector<POSITION> &fit_part, std::vector<POSITION> &held) {
    for (const POSITION &p : all) (p.game % 10 == 9 ? held : fit_part).push_back(p);
}

static void report(const char *when, const std::vector<POSITION> &tr, const std::vector<POSITION> &va, double k) {
    std::vector<float> s;
    scores(tr, s);
    double et = mse(tr, s, k);
    scores(va, s);
    double ev = mse(va, s, k), evs = mse(va, s, k, true);
    fprintf(stderr, "%s: training error %.6f, held-out error %.6f (K %.6f)", when, et, ev, k);
    if (!strength.empty()) fprintf(stderr, "; held-out with the players' strengths %.6f", evs);
    fprintf(stderr, "\n");
}

static void write_params(const char *name) {
    FILE *out = fopen(name, "w");
    if (!out) {
        perror(name);
        exit(1);
    }
    for (int row = 0; eval_params[row].values; row++) {
        const EVAL_PARAM &p = eval_params[row];
        if (p.dims == 0) {
            fprintf(out, "evalparam %d %d\n", row, p.values[0]);
            continue;
        }
        fprintf(out, "evalparam %d ", row);
        for (int i = 0; i < row_cells(row); i++) fprintf(out, " %d", p.values[i]);
        fprintf(out, "\n");
    }
    fclose(out);
}

// The start file: `evalparam` lines applied before the fit (a set to refine).
static void read_params(const char *name) {
    FILE *in = fopen(name, "r");
    if (!in) {
        perror(name);
        exit(1);
    }
    static char line[1 << 16];
    while (fgets(line, sizeof line, in)) {
        char *w = strtok(line, " \t\r\n");
        if (!w || strcmp(w, "evalparam")) continue;
        int row = atoi(strtok(nullptr, " \t\r\n"));
        if (row < 0 || row >= EVAL_PARAM_ROWS) continue;
        for (int i = 0; i < row_cells(row); i++) {
            char *t = strtok(nullptr, " \t\r\n");
            if (!t) break;
            eval_params[row].values[i] = (int16_t)atoi(t);
        }
    }
    fclose(in);
    eval_params_changed();
}

static int fit(int argc, char **argv) {
    std::vector<POSITION> all = load_positions(argv[0]), tr, va;
    const char *slash = strrchr(argv[0], '/');
    if (slash) scratch_prefix.assign(argv[0], (size_t)(slash + 1 - argv[0]));
    const char *out = argv[1];
    FIT_OPTIONS o;
    const char *start = nullptr;
    for (int i = 2; i + 1 < argc; i += 2) {
        if (!strcmp(argv[i], "--iterations")) o.iterations = atoi(argv[i + 1]);
        else if (!strcmp(argv[i], "--rate")) o.rate = atof(argv[i + 1]);
        else if (!strcmp(argv[i], "--lambda")) o.lambda = atof(argv[i + 1]);
        else if (!strcmp(argv[i], "--workers")) o.workers = atoi(argv[i + 1]);
        else if (!strcmp(argv[i], "--rounds")) o.rounds = atoi(argv[i + 1]);
        else if (!strcmp(argv[i], "--start")) start = argv[i + 1];
        else if (!strcmp(argv[i], "--strengths")) o.strengths = atoi(argv[i + 1]) != 0;
        else if (!strcmp(argv[i], "--k")) o.k = atof(argv[i + 1]);
        else if (!strcmp(argv[i], "--label-mix")) o.label_mix = atof(argv[i + 1]);
        else if (!strcmp(argv[i], "--label-scale")) o.label_scale = atof(argv[i + 1]);
        else if (!strcmp(argv[i], "--freeze"))
            for (char *t = strtok(argv[i + 1], ","); t; t = strtok(nullptr, ",")) frozen_rows.push_back(atoi(t));
        else {
            fprintf(stderr, "unknown option %s\n", argv[i]);
            return 1;
        }
    }
    apply_labels(all, o);
    split(all, tr, va);
    if (o.strengths) strength.assign(engines.size(), 0.0);
    fprintf(stderr, "%zu positions: %zu for the fit, %zu held out\n", all.size(), tr.size(), va.size());
    make_cells();
    std::vector<double> defaults(cells.size());
    for (size_t c = 0; c < cells.size(); c++) defaults[c] = cell_ref((int)c);
    if (start) read_params(start);

    std::vector<float> s;
    scores(tr, s);
    if (o.k <= 0) o.k = fit_k(tr, s);  // --k: a K given (to measure a set at another set's K)
    report("before", tr, va, o.k);

    std::vector<char> train(tr.size(), 1);
    for (int round = 1; round <= o.rounds; round++) {
        LINEAR lin = linearise(tr, o.workers);
        std::vector<double> w0(cells.size());
        std::vector<char> read(cells.size(), 0);
        for (uint16_t c : lin.cell) read[c] = 1;
        int read_count = 0;
        for (size_t c = 0; c < cells.size(); c++) {
            w0[c] = cell_ref((int)c);
            read_count += read[c];
        }
        fprintf(stderr, "round %d: %d of %zu cells move some score\n", round, read_count, cells.size());
        std::vector<double> w = descend(tr, train, lin, w0, defaults, o);
        for (size_t c = 0; c < cells.size(); c++)
            if (read[c]) cell_ref((int)c) = (int16_t)lround(w[c]);
        eval_params_changed();
        // The attack weights index king_attack: a small search over their low halves.
        for (int half : {0, 4}) {
            int best = king_attack_weight[half];
            scores(tr, s);
            double best_e = mse(tr, s, o.k);
            for (int v = 0; v <= 6; v++) {
                king_attack_weight[half] = (int16_t)v;
                scores(tr, s);
                double e = mse(tr, s, o.k);
                if (e < best_e) best_e = e, best = v;
            }
            king_attack_weight[half] = (int16_t)best;
            eval_params_changed();
        }
        char when[64];
        snprintf(when, sizeof when, "after round %d", round);
        report(when, tr, va, o.k);
        write_params(out);
    }
    for (size_t e = 0; e < strength.size(); e++) fprintf(stderr, "strength %+6.0f  %s\n", strength[e], engines[e].c_str());
    scores(tr, s);
    double k_after = fit_k(tr, s);
    fprintf(stderr, "K refitted on the new weights: %.6f\n", k_after);
    report("after, refitted K", tr, va, k_after);
    return 0;
}

int main(int argc, char **argv) {
    engine_init_tables();
    set_position(nullptr);
    if (argc >= 5 && !strcmp(argv[1], "extract")) return extract(argv[2], atoi(argv[3]), argc - 4, argv + 4);
    if (argc >= 4 && !strcmp(argv[1], "fit")) return fit(argc - 2, argv + 2);
    if (argc == 3 && !strcmp(argv[1], "defaults")) {
        write_params(argv[2]);
        return 0;
    }
    fprintf(stderr,
            "usage: vek-fit extract OUT SKIP GAMES...\n"
            "       vek-fit defaults OUT   (the built-in set as evalparam lines)\n"
            "       vek-fit fit POSITIONS OUT [--start FILE] [--iterations N] [--rate R] [--lambda L]\n"
            "                                 [--rounds N] [--workers N] [--freeze ROW,ROW...]\n"
            "                                 [--strengths 0|1] [--k K] [--label-mix A] [--label-scale S]\n");
    return 2;
}
