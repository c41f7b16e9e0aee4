// vek-referee: plays one game between two engines and judges it.
//
//   vek-referee [options]
//     --white CMD --black CMD         shell commands that start the engines
//     --wdir DIR --bdir DIR           their working directories (default .)
//     --wproto xboard|uci --bproto    their protocols (default xboard)
//     --tc SECONDS+INCREMENT          per side, e.g. 10+0.1
//     --opening "e2e4 e7e5 ..."       opening moves in coordinate notation
//     --fen FEN                       start from this position (the opening moves follow it)
//     --movetime SECONDS              a fixed time a move instead of --tc's clocks (whole seconds, rounded up)
//     --depth N                       a fixed depth a move instead of the clocks: "sd N" to xboard
//                                     engines, "go depth N" to UCI ones (with --movetime: both limits)
//     --pgn FILE                      append the game as PGN
//     --round N --event TEXT          PGN tags
//     --log FILE                      every line to and from the engines
//     --wname NAME --bname NAME       player names for the PGN (default: what the engines say)
//     --post                          ask xboard engines for their thinking (for the --log)
//     --chess960 N                    Chess960 from start position N (0..959; with --fen, that
//                                     position): UCI engines get UCI_Chess960 and castling as the
//                                     king taking its rook, xboard engines `variant fischerandom`
//                                     and castling as O-O, O-O-O
//     --woption NAME=VALUE --boption  a UCI option for that engine (repeatable)
//
// Each engine gets its own process, pipes and clock. The board, the legality
// of every move and the end of the game (mate, stalemate, threefold
// repetition, fifty moves, no mating material) come from the engine's own
// library. The referee also ends a game on an illegal or unreadable move, a
// time forfeit, an engine that exits or stops answering, and a resignation.
// It prints one line:
//   result 1-0 mate plies 87 white NAME black NAME fault none
// where fault names what went wrong (none, illegal-move, time-forfeit, crash,
// no-answer, refused-move, refused-depth) and whose it was.
// One game at a time, as long as the game; needs nothing beyond the engine's
// library. bench/match.sh runs one per game.
//
// At a fixed depth and without --movetime no clock is kept: the engines get
// no time, so the same engines from the same opening play the same game
// (bench/agreement/same-games.sh compares two builds so); a move that takes
// longer than DEPTH_MOVE_GUARD_MS is a time forfeit all the same, so that an
// engine that hangs cannot stall a match.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/clock.h"
#include "board/board.h"
#include "board/gameend.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "board/notation.h"
#include "shell/shell.h"

static long long now_ms() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (long long)t.tv_sec * 1000 + t.tv_nsec / 1000000;
}

struct ENGINE {
    std::string command, dir, name;
    bool uci = false;
    pid_t pid = -1;
    int to = -1, from = -1;
    std::string buffer;
    bool san = false, usermove = false, started = false, dead = false, ping = false;
    std::string refused;  // a start-up setting the engine answered with an error
    long long clock_ms = 0;
    const char *side = "";
    bool named = false;  // --wname/--bname given
    std::vector<std::string> options;  // --woption/--boption: NAME=VALUE
};

static bool chess960_game = false;  // --chess960

// Each engine runs in a process group of its own, so that a referee that is
// stopped (a match called off) takes its engines down with it, together with
// whatever their commands started; the handler only reads this table.
static volatile sig_atomic_t engine_groups[2];

static void stop_engines(int sig) {
    for (int i = 0; i < 2; i++)
        if (engine_groups[i] > 0) kill(-(pid_t)engine_groups[i], SIGKILL);
    signal(sig, SIG_DFL);
    raise(sig);
}

static void engine_group_set(pid_t old_pid, pid_t new_pid) {
    for (int i = 0; i < 2; i++)
        if (engine_groups[i] == (sig_atomic_t)old_pid) {
            engine_groups[i] = (sig_atomic_t)new_pid;
            return;
        }
}

static void engine_start(ENGINE &e) {
    int in[2], out[2];
    if (pipe(in) || pipe(out)) {
        perror("pipe");
        exit(1);
    }
    // What an engine writes on its error stream goes to a file in its folder,
    // kept with the game when it ends in a fault (a crash's last words).
    std::string errors = e.dir.empty() ? "/dev/null" : e.dir + "/stderr.txt";
    e.pid = fork();
    if (e.pid == 0) {
        setpgid(0, 0);
        dup2(in[0], 0);
        dup2(out[1], 1);
        int err = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (err < 0) err = open("/dev/null", O_WRONLY);
        if (err >= 0) dup2(err, 2);
        close(in[1]);
        close(out[0]);
        if (!e.dir.empty() && chdir(e.dir.c_str())) _exit(127);
        std::string run = "exec " + e.command;
        execl("/bin/sh", "sh", "-c", run.c_str(), (char *)nullptr);
        _exit(127);
    }
    // Also here, so the group exists before the referee can be stopped.
    if (e.pid > 0) {
        setpgid(e.pid, e.pid);
        engine_group_set(0, e.pid);
    }
    close(in[0]);
    close(out[1]);
    e.to = in[1];
    e.from = out[0];
}

// --log: every line to and from the engines, with the time, for finding faults.
static FILE *traffic;
static bool post_thinking = false;  // --post
static long long traffic_start;

static void log_line(const ENGINE &e, const char *dir, const std::string &line) {
    if (traffic) fprintf(traffic, "%7lld %s %s %s\n", now_ms() - traffic_start, e.side, dir, line.c_str());
}

static void send(ENGINE &e, const std::string &line) {
    log_line(e, ">", line);
    if (e.dead) return;
    std::string s = line + "\n";
    if (write(e.to, s.data(), s.size()) != (ssize_t)s.size()) e.dead = true;
}

// Next line from the engine within the deadline: 1 a line, 0 timeout, -1 end of output.
static int read_line_until(ENGINE &e, std::string &line, long long deadline) {
    for (;;) {
        size_t nl = e.buffer.find('\n');
        if (nl != std::string::npos) {
            line = e.buffer.substr(0, nl);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            e.buffer.erase(0, nl + 1);
            log_line(e, "<", line);
            return 1;
        }
        if (e.dead) return -1;
        long long left = deadline - now_ms();
        if (left <= 0) return 0;
        pollfd p = {e.from, POLLIN, 0};
        int r = poll(&p, 1, (int)(left > 1000000 ? 1000000 : left));
        if (r < 0) continue;
        if (r == 0) return 0;
        char chunk[4096];
        ssize_t n = read(e.from, chunk, sizeof chunk);
        if (n <= 0) {
            e.dead = true;
            continue;
        }
        e.buffer.append(chunk, (size_t)n);
    }
}

static std::vector<std::string> words_of(const std::string &s) {
    std::vector<std::string> w;
    size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) i++;
        size_t j = i;
        while (j < s.size() && s[j] != ' ' && s[j] != '\t') j++;
        if (j > i) w.push_back(s.substr(i, j - i));
        i = j;
    }
    return w;
}

// Handshake; false when the engine does not answer.
static bool engine_init(ENGINE &e, const std::string &tc_level) {
    engine_start(e);
    std::string line;
    if (e.uci) {
        send(e, "uci");
        long long deadline = now_ms() + 10000;
        for (;;) {
            if (read_line_until(e, line, deadline) != 1) return false;
            if (line.rfind("id name ", 0) == 0 && !e.named) e.name = line.substr(8);
            if (line == "uciok") break;
        }
        if (chess960_game) send(e, "setoption name UCI_Chess960 value true");
        for (const std::string &o : e.options) {
            size_t eq = o.find('=');
            send(e, "setoption name " + o.substr(0, eq) + (eq == std::string::npos ? "" : " value " + o.substr(eq + 1)));
        }
        send(e, "ucinewgame");
        send(e, "isready");
        for (;;) {
            if (read_line_until(e, line, deadline) != 1) return false;
            if (line == "readyok") break;
        }
        return true;
    }
    send(e, "xboard");
    send(e, "protover 2");
    // An engine without protocol 2 sends no features: wait a little, then go on.
    long long deadline = now_ms() + 3000;
    for (;;) {
        int r = read_line_until(e, line, deadline);
        if (r == -1) return false;
        if (r == 0) break;
        std::vector<std::string> w = words_of(line);
        if (w.empty() || w[0] != "feature") continue;
        bool done = false;
        // key=value pairs; a quoted value (myname="VEK 1.0") may hold blanks.
        size_t at = line.find("feature") + 7;
        while (at < line.size()) {
            while (at < line.size() && line[at] == ' ') at++;
            size_t eq = line.find('=', at);
            if (eq == std::string::npos) break;
            std::string key = line.substr(at, eq - at), value;
            at = eq + 1;
            if (at < line.size() && line[at] == '"') {
                size_t close = line.find('"', at + 1);
                value = line.substr(at + 1, close == std::string::npos ? std::string::npos : close - at - 1);
                at = close == std::string::npos ? line.size() : close + 1;
            } else {
                size_t end = line.find(' ', at);
                value = line.substr(at, end == std::string::npos ? std::string::npos : end - at);
                at = end == std::string::npos ? line.size() : end;
            }
            if (key == "san") e.san = value == "1";
            else if (key == "usermove") e.usermove = value == "1";
            else if (key == "done" && value == "1") done = true;
            else if (key == "done") deadline = now_ms() + 30000;  // done=0: the engine asks for time
            else if (key == "myname" && !e.named) e.name = value;
            else if (key == "ping") e.ping = value == "1";
            if (key != "done") send(e, "accepted " + key);
        }
        if (done) break;
    }
    send(e, "new");
    if (chess960_game) send(e, "variant fischerandom");
    send(e, "easy");
    send(e, post_thinking ? "post" : "nopost");
    // The level may be more than one command, a line each.
    for (size_t at = 0; at <= tc_level.size();) {
        size_t nl = tc_level.find('\n', at);
        if (nl == std::string::npos) nl = tc_level.size();
        send(e, tc_level.substr(at, nl - at));
        at = nl + 1;
    }
    send(e, "force");
    // An engine older than "sd" takes it for a move it refuses; one that
    // answers ping says so here, before the game, not as a refused move in it.
    if (e.ping && tc_level.rfind("sd ") != std::string::npos) {
        send(e, "ping 1");
        deadline = now_ms() + 10000;
        for (;;) {
            if (read_line_until(e, line, deadline) != 1) return false;
            if (line == "pong 1") break;
            if ((line.rfind("Illegal", 0) == 0 || line.rfind("Error", 0) == 0) && line.find("sd ") != std::string::npos) {
                e.refused = line;
                return false;
            }
        }
    }
    return !e.dead;
}

// How an engine whose output ended went: its exit status or the signal that
// ended it, once it has gone (waited for a second at most).
static std::string engine_exit_text(ENGINE &e) {
    if (e.pid <= 0) return "";
    int status = 0;
    long long deadline = now_ms() + 1000;
    pid_t r;
    while ((r = waitpid(e.pid, &status, WNOHANG)) == 0 && now_ms() < deadline) usleep(10000);
    if (r != e.pid) return "";
    if (WIFSIGNALED(status)) return " (signal " + std::to_string(WTERMSIG(status)) + ")";
    if (WIFEXITED(status)) return " (exit status " + std::to_string(WEXITSTATUS(status)) + ")";
    return "";
}

static void engine_stop(ENGINE &e) {
    if (e.pid <= 0) return;
    send(e, "quit");
    close(e.to);
    long long deadline = now_ms() + 1000;
    int status;
    while (waitpid(e.pid, &status, WNOHANG) == 0) {
        if (now_ms() > deadline) {
            kill(e.pid, SIGKILL);
            waitpid(e.pid, &status, 0);
            break;
        }
        usleep(10000);
    }
    // What the engine's command started and left behind goes with it.
    kill(-e.pid, SIGKILL);
    engine_group_set(e.pid, 0);
    close(e.from);
    e.pid = -1;
}

// Coordinates; castling in Chess960 as the king taking its own rook, as a
// UCI engine with UCI_Chess960 reads and writes it.
static std::string coordinate(MOVE m) {
    std::string s;
    if (chess960_game && move_is_castle(m)) m = make_move_word(move_from(m), castle_rook_from(m));
    s += (char)('a' + (move_from(m) & 7));
    s += (char)('1' + (move_from(m) >> 3));
    s += (char)('a' + (move_to(m) & 7));
    s += (char)('1' + (move_to(m) >> 3));
    if (move_promotion(m)) s += "nbrq"[move_promotion(m) - KNIGHT];
    return s;
}

static MOVE legal_list(MOVE *list, MOVE **end) {
    *end = gen_moves(list);
    legal_moves(list, end);
    return 0;
}

// The legal move an engine's text names, in coordinate notation or SAN; 0 if none.
static MOVE read_move(const std::string &text) {
    MOVE list[MAX_MOVES], *end;
    legal_list(list, &end);
    std::string t = text;
    for (MOVE *m = list; m < end; m++) {
        std::string c = coordinate(*m & MOVE_MASK);
        if (t == c) return *m & MOVE_MASK;
        // Promotions in capitals, or with '=' (e7e8Q, e7e8=q).
        if (move_promotion(*m) && t.size() >= 5) {
            std::string u = t;
            u.erase(std::remove(u.begin(), u.end(), '='), u.end());
            if (u.size() == 5 && u.substr(0, 4) == c.substr(0, 4) && (u[4] | 0x20) == c[4]) return *m & MOVE_MASK;
        }
    }
    static char buf[64];
    snprintf(buf, sizeof buf, "%s", t.c_str());
    notation = NOTATION_SAN;
    return (MOVE)parse_move(buf, 0) & MOVE_MASK;
}

static std::string move_for(const ENGINE &e, MOVE m) {
    // An xboard engine in Chess960 castles as O-O and O-O-O in either notation.
    if (chess960_game && move_is_castle(m)) return move_to(m) > move_from(m) ? "O-O" : "O-O-O";
    if (!e.san) return coordinate(m);
    notation = NOTATION_SAN;
    return move_text(m);
}

static std::string san_text(MOVE m) {
    notation = NOTATION_SAN;
    return move_text(m);
}

struct GAME {
    std::string result = "*", reason, fault = "none";
    std::vector<std::string> san;
};

static std::string pgn_result_word(const std::string &r) { return r; }

static std::string start_fen;  // empty: the initial position
static std::string pgn_fen;    // the same in X-FEN, for the PGN and xboard engines

enum { DEPTH_MOVE_GUARD_MS = 120000 };

static void write_pgn(const char *name, const GAME &g, const ENGINE &w, const ENGINE &b, const std::string &event,
                      const std::string &round, const std::string &tc) {
    FILE *f = fopen(name, "a");
    if (!f) return;
    fprintf(f, "[Event \"%s\"]\n[Site \"?\"]\n[Date \"????.??.??\"]\n[Round \"%s\"]\n", event.c_str(), round.c_str());
    fprintf(f, "[White \"%s\"]\n[Black \"%s\"]\n[Result \"%s\"]\n", w.name.c_str(), b.name.c_str(), g.result.c_str());
    fprintf(f, "[TimeControl \"%s\"]\n[Termination \"%s\"]\n", tc.c_str(), g.reason.c_str());
    // From a set-up position the moves count on from its move number and side.
    int first_move = 1, black_first = 0;
    if (!start_fen.empty()) {
        if (chess960_game) fprintf(f, "[Variant \"Chess960\"]\n");
        fprintf(f, "[SetUp \"1\"]\n[FEN \"%s\"]\n", pgn_fen.c_str());
        std::vector<std::string> w = words_of(start_fen);
        black_first = w.size() > 1 && w[1] == "b";
        if (w.size() > 5 && atoi(w[5].c_str()) > 0) first_move = atoi(w[5].c_str());
    }
    fprintf(f, "\n");
    int col = 0;
    for (size_t i = 0; i < g.san.size(); i++) {
        size_t ply = i + black_first;
        std::string number = std::to_string(first_move + ply / 2);
        std::string t = (ply % 2 == 0 ? number + ". " : i == 0 ? number + "... " : "") + g.san[i];
        if (col + (int)t.size() + 1 > 79) {
            fprintf(f, "\n");
            col = 0;
        } else if (col) {
            fprintf(f, " ");
            col++;
        }
        fprintf(f, "%s", t.c_str());
        col += (int)t.size();
    }
    fprintf(f, "%s%s {%s}\n\n", col ? " " : "", pgn_result_word(g.result).c_str(), g.reason.c_str());
    fclose(f);
}

int main(int argc, char **argv) {
    signal(SIGPIPE, SIG_IGN);
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) signal(sig, stop_engines);
    ENGINE eng[2];
    std::string opening, pgn, round = "1", event = "match", tc = "10+0.1";
    double movetime_s = 0;
    int depth = 0, chess960_number = -1;
    for (int i = 1; i < argc; i += 2) {
        if (std::string(argv[i]) == "--post") {
            post_thinking = true;
            i--;
            continue;
        }
        if (i + 1 >= argc) break;
        std::string k = argv[i], v = argv[i + 1];
        if (k == "--white") eng[WHITE].command = v;
        else if (k == "--black") eng[BLACK].command = v;
        else if (k == "--wdir") eng[WHITE].dir = v;
        else if (k == "--bdir") eng[BLACK].dir = v;
        else if (k == "--wproto") eng[WHITE].uci = v == "uci";
        else if (k == "--bproto") eng[BLACK].uci = v == "uci";
        else if (k == "--tc") tc = v;
        else if (k == "--opening") opening = v;
        else if (k == "--fen") start_fen = v;
        else if (k == "--movetime") movetime_s = atof(v.c_str());
        else if (k == "--depth") {
            depth = atoi(v.c_str());
            if (depth < 1 || depth > 63 || v.find_first_not_of("0123456789") != std::string::npos) {
                fprintf(stderr, "--depth wants a number of plies from 1 to 63, not %s\n", v.c_str());
                return 2;
            }
        }
        else if (k == "--pgn") pgn = v;
        else if (k == "--round") round = v;
        else if (k == "--event") event = v;
        else if (k == "--log") traffic = fopen(v.c_str(), "w");
        else if (k == "--wname") eng[WHITE].name = v;
        else if (k == "--bname") eng[BLACK].name = v;
        else if (k == "--woption") eng[WHITE].options.push_back(v);
        else if (k == "--boption") eng[BLACK].options.push_back(v);
        else if (k == "--chess960") {
            chess960_game = true;
            chess960_number = v.find_first_not_of("0123456789") == std::string::npos && !v.empty() ? atoi(v.c_str()) : -1;
            if (chess960_number < 0 || chess960_number > 959) {
                fprintf(stderr, "--chess960 wants a start position number from 0 to 959, not %s\n", v.c_str());
                return 2;
            }
        }
        else {
            fprintf(stderr, "unknown option %s\n", k.c_str());
            return 2;
        }
    }
    if (eng[WHITE].command.empty() || eng[BLACK].command.empty()) {
        fprintf(stderr, "usage: vek-referee --white CMD --black CMD [--wdir D] [--bdir D] [--wproto xboard|uci]\n"
                        "       [--bproto xboard|uci] [--tc 10+0.1 | --movetime SECONDS] [--depth N] [--fen FEN]\n"
                        "       [--opening \"e2e4 e7e5\"] [--pgn FILE]\n");
        return 2;
    }
    double base_s = atof(tc.c_str()), inc_s = tc.find('+') != std::string::npos ? atof(tc.c_str() + tc.find('+') + 1) : 0;
    long long base_ms = (long long)(base_s * 1000 + 0.5), inc_ms = (long long)(inc_s * 1000 + 0.5);
    char level[128];
    snprintf(level, sizeof level, "level 0 %lld:%02lld %g", base_ms / 60000, (base_ms / 1000) % 60, inc_s);
    // xboard's st takes whole seconds (a fraction reads as 0, no time at all):
    // a fixed time a move is rounded up to whole seconds for both protocols.
    if (movetime_s > 0) movetime_s = ceil(movetime_s);
    long long movetime_ms = (long long)(movetime_s * 1000 + 0.5);
    if (movetime_ms > 0) {
        snprintf(level, sizeof level, "st %g", movetime_s);
        char text[32];
        snprintf(text, sizeof text, "%gs/move", movetime_s);
        tc = text;
    }
    // A fixed depth replaces the level (and after "new", which clears it);
    // with a fixed time a move both hold.
    if (depth > 0) {
        char text[64];
        if (movetime_ms > 0) {
            snprintf(level, sizeof level, "st %g\nsd %d", movetime_s, depth);
            snprintf(text, sizeof text, "depth %d, %gs/move", depth, movetime_s);
        } else {
            snprintf(level, sizeof level, "sd %d", depth);
            snprintf(text, sizeof text, "depth %d", depth);
        }
        tc = text;
    }
    bool clocks = movetime_ms == 0 && depth == 0;

    for (int c = 0; c < 2; c++) eng[c].named = !eng[c].name.empty();
    traffic_start = now_ms();
    eng[WHITE].side = "white";
    eng[BLACK].side = "black";
    engine_init_tables();
    if (chess960_game && start_fen.empty()) {
        char fen[128];
        chess960_fen(chess960_number, chess960_number, fen, sizeof fen);
        start_fen = fen;
    }
    chess960 = chess960_game;
    set_position(nullptr);
    if (!start_fen.empty() && !set_position(start_fen.c_str())) {
        fprintf(stderr, "the position %s is refused\n", start_fen.c_str());
        return 2;
    }
    if (!start_fen.empty()) {
        pgn_fen = board_fen(0);
        // UCI engines are sent the rooks' files (Shredder-FEN), as they write it.
        if (chess960_game) start_fen = board_fen(1);
    }
    notation = NOTATION_SAN;

    GAME g;
    const char *side_name[2] = {"white", "black"};
    for (int c = 0; c < 2; c++) {
        if (eng[c].name.empty()) eng[c].name = eng[c].command;
        if (!engine_init(eng[c], level)) {
            g.result = c == WHITE ? "0-1" : "1-0";
            g.reason = eng[c].refused.empty() ? "no answer at start" : "engine refused a fixed depth: " + eng[c].refused;
            g.fault = std::string(eng[c].refused.empty() ? "no-answer-" : "refused-depth-") + side_name[c];
        }
        eng[c].clock_ms = base_ms;
    }

    if (!start_fen.empty())
        for (int c = 0; c < 2; c++)
            if (!eng[c].uci) send(eng[c], "setboard " + pgn_fen);
    // The opening, played on the board and sent to both engines.
    std::vector<std::string> moves_coord;
    if (g.fault == "none")
        for (const std::string &t : words_of(opening)) {
            MOVE m = read_move(t);
            if (!m) {
                fprintf(stderr, "opening move %s is not legal\n", t.c_str());
                return 2;
            }
            g.san.push_back(san_text(m));
            for (int c = 0; c < 2; c++)
                if (!eng[c].uci) send(eng[c], (eng[c].usermove ? "usermove " : "") + move_for(eng[c], m));
            moves_coord.push_back(coordinate(m));
            make_move(m);
        }

    MOVE last = 0;  // the last move played, and its SAN text from the position before it
    std::string last_san;
    const int PLY_LIMIT = 600;
    while (g.fault == "none") {
        game_result = RESULT_NONE;
        if (game_end(0)) {
            switch (game_result) {
            case RESULT_WHITE_MATES: g.result = "1-0", g.reason = "mate"; break;
            case RESULT_BLACK_MATES: g.result = "0-1", g.reason = "mate"; break;
            case RESULT_STALEMATE: g.result = "1/2-1/2", g.reason = "stalemate"; break;
            case RESULT_FIFTY_MOVES: g.result = "1/2-1/2", g.reason = "fifty moves"; break;
            case RESULT_REPETITION: g.result = "1/2-1/2", g.reason = "repetition"; break;
            default: g.result = "1/2-1/2", g.reason = "insufficient material"; break;
            }
            break;
        }
        if ((int)g.san.size() >= PLY_LIMIT) {
            g.result = "1/2-1/2", g.reason = "ply limit";
            break;
        }
        int c = board.side_to_move;
        ENGINE &e = eng[c];
        ENGINE &o = eng[c ^ 1];
        const char *lose = c == WHITE ? "0-1" : "1-0";
        // Send the clocks, the opponent's last move and, the first time, go.
        if (e.uci) {
            std::string pos = start_fen.empty() ? "position startpos" : "position fen " + start_fen;
            if (!moves_coord.empty()) {
                pos += " moves";
                for (const std::string &m : moves_coord) pos += " " + m;
            }
            send(e, pos);
            long long wt = eng[WHITE].clock_ms, bt = eng[BLACK].clock_ms;
            if (depth > 0)
                send(e, "go depth " + std::to_string(depth) +
                            (movetime_ms > 0 ? " movetime " + std::to_string(movetime_ms) : ""));
            else if (movetime_ms > 0)
                send(e, "go movetime " + std::to_string(movetime_ms));
            else
                send(e, "go wtime " + std::to_string(wt) + " btime " + std::to_string(bt) + " winc " +
                            std::to_string(inc_ms) + " binc " + std::to_string(inc_ms));
        } else {
            if (clocks) {
                send(e, "time " + std::to_string(e.clock_ms / 10));
                send(e, "otim " + std::to_string(o.clock_ms / 10));
            }
            if (last) send(e, (e.usermove ? "usermove " : "") + (e.san ? last_san : coordinate(last)));
            if (!e.started) send(e, "go");
        }
        e.started = true;
        // A fixed time a move: the engine has it and a second's grace, every move.
        if (movetime_ms > 0) e.clock_ms = movetime_ms + 1000;
        else if (depth > 0) e.clock_ms = DEPTH_MOVE_GUARD_MS;
        long long t0 = now_ms(), deadline = t0 + e.clock_ms;
        std::string line, text;
        int r;
        bool resigned = false, refused = false;
        while ((r = read_line_until(e, line, deadline + 50)) == 1) {
            std::vector<std::string> w = words_of(line);
            if (w.empty()) continue;
            if (e.uci) {
                if (w[0] == "bestmove" && w.size() >= 2) {
                    text = w[1];
                    break;
                }
                continue;
            }
            if (w[0] == "move" && w.size() >= 2) {
                text = w[1];
                break;
            }
            // Some engines answer in the older form "My move is : e2e4".
            if (w.size() >= 4 && w[0] == "My" && w[1] == "move" && w[2] == "is" && (w[3] == ":" || w[3] == "is:")) {
                text = w[3] == ":" && w.size() >= 5 ? w[4] : w.back();
                break;
            }
            if (w[0] == "resign" || (w[0] == "tellics" && w.size() >= 2 && w[1] == "resign")) {
                resigned = true;
                break;
            }
            if (w[0].rfind("Illegal", 0) == 0 || w[0] == "Error") {
                refused = true;
                break;
            }
        }
        long long used = now_ms() - t0;
        if (resigned) {
            g.result = lose, g.reason = "resignation";
            break;
        }
        if (refused) {
            // The other side's last move, legal on the referee's board, was refused.
            g.result = lose, g.reason = "engine refused a legal move: " + line;
            g.fault = std::string("refused-move-") + side_name[c];
            break;
        }
        if (r == -1) {
            g.result = lose, g.reason = "engine exited" + engine_exit_text(e);
            g.fault = std::string("crash-") + side_name[c];
            break;
        }
        if (r == 0 || used > e.clock_ms) {
            g.result = lose, g.reason = "time forfeit";
            g.fault = std::string("time-forfeit-") + side_name[c];
            break;
        }
        MOVE m = read_move(text);
        if (!m) {
            g.result = lose, g.reason = "illegal move " + text;
            g.fault = std::string("illegal-move-") + side_name[c];
            break;
        }
        e.clock_ms += inc_ms - used;
        last_san = san_text(m);
        g.san.push_back(last_san);
        moves_coord.push_back(coordinate(m));
        make_move(m);
        last = m;
    }
    for (int c = 0; c < 2; c++) engine_stop(eng[c]);
    if (!pgn.empty()) write_pgn(pgn.c_str(), g, eng[WHITE], eng[BLACK], event, round, tc);
    printf("result %s plies %zu fault %s reason %s\n", g.result.c_str(), g.san.size(), g.fault.c_str(),
           g.reason.c_str());
    return 0;
}
