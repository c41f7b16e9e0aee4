// VEK's bitbase library: the engine's two bitbase operations, and a few of
// its own, answered from Syzygy tables through libfathom. The engine loads it
// at run time (eval/egbb.cpp); nothing of the engine is linked in.
//
// Values are for the side to move: 0 for a draw (also for a win or loss that
// the fifty-move rule turns into a draw while that rule is on), 5000 for a win
// and -5000 for a loss, and 99999 for a position the tables do not cover. The
// root's moves come with the distance to the next capture or pawn move.
//
// Table files are checked before libfathom sees them: one that is not a
// regular file, has the wrong size or the wrong first bytes is left out, so
// that a damaged file costs its table and nothing else.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <tbprobe.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

enum { NOT_FOUND = 99999, WIN = 5000, MAX_MEN = 7 };

bool fifty_move_rule = true;  // load option bit 0
int table_count = 0;          // WDL tables found
int files_refused = 0;        // damaged files left out
std::string shadow_dir;       // links to the sound files, when some were refused

const unsigned char WDL_MAGIC[4] = {0x71, 0xE8, 0x23, 0x5D};
const unsigned char DTZ_MAGIC[4] = {0xD7, 0x66, 0x0C, 0xA5};

// A table name: K, then pieces, 'v', K, then pieces (KRPvK, KQvKR).
bool table_name(const std::string &stem) {
    size_t v = stem.find('v');
    if (v == std::string::npos || stem.size() > MAX_MEN + 1) return false;
    for (int side = 0; side < 2; side++) {
        std::string half = side ? stem.substr(v + 1) : stem.substr(0, v);
        if (half.empty() || half[0] != 'K') return false;
        for (size_t i = 1; i < half.size(); i++)
            if (!strchr("QRBNP", half[i])) return false;
    }
    return true;
}

// A file of the right kind: regular, of the size the format gives (its data
// in 64-byte lines plus a 16-byte checksum), starting with its magic bytes.
bool sound_file(const std::string &path, bool wdl) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    if (st.st_size < 64 + 16 || st.st_size % 64 != 16) return false;
    int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) return false;
    unsigned char head[4];
    bool ok = read(fd, head, 4) == 4 && memcmp(head, wdl ? WDL_MAGIC : DTZ_MAGIC, 4) == 0;
    close(fd);
    return ok;
}

void shadow_remove() {
    if (shadow_dir.empty()) return;
    if (DIR *d = opendir(shadow_dir.c_str())) {
        while (dirent *e = readdir(d))
            if (e->d_name[0] != '.') unlink((shadow_dir + "/" + e->d_name).c_str());
        closedir(d);
    }
    rmdir(shadow_dir.c_str());
    shadow_dir.clear();
}

struct AT_UNLOAD {
    ~AT_UNLOAD() { shadow_remove(); }
} at_unload;

// libfathom's own start-up: when it lets go of the tables of an earlier load
// it reports to the error stream, where a GUI would show the lines; they are
// dropped.
bool tables_init(const char *path) {
    fflush(stderr);
    int saved = dup(2), null_fd = open("/dev/null", O_WRONLY);
    if (saved >= 0 && null_fd >= 0) dup2(null_fd, 2);
    bool ok = tb_init(path);
    fflush(stderr);
    if (saved >= 0 && null_fd >= 0) dup2(saved, 2);
    if (saved >= 0) close(saved);
    if (null_fd >= 0) close(null_fd);
    return ok;
}

// The folders of a list separated by ':', in order.
std::vector<std::string> folders(const char *list) {
    std::vector<std::string> out;
    std::string s = list ? list : "";
    size_t start = 0;
    while (start <= s.size()) {
        size_t end = s.find(':', start);
        if (end == std::string::npos) end = s.size();
        std::string f = s.substr(start, end - start);
        while (f.size() > 1 && f.back() == '/') f.pop_back();
        if (!f.empty()) out.push_back(f);
        start = end + 1;
    }
    return out;
}

// Opens the tables of the folders. libfathom takes the first copy of a table
// along the list; when a damaged file would be that copy, it is handed a
// folder of links to the sound files instead.
void load_tables(const char *list) {
    shadow_remove();
    table_count = files_refused = 0;
    std::vector<std::string> dirs = folders(list);
    std::map<std::string, std::string> chosen;  // file name -> sound file, first along the list
    bool refused = false;
    for (const std::string &dir : dirs) {
        DIR *d = opendir(dir.c_str());
        if (!d) continue;
        while (dirent *e = readdir(d)) {
            std::string name = e->d_name;
            if (name.size() < 6) continue;
            std::string ext = name.substr(name.size() - 5);
            if (ext != ".rtbw" && ext != ".rtbz") continue;
            if (!table_name(name.substr(0, name.size() - 5))) continue;
            if (chosen.count(name)) continue;
            std::string path = dir + "/" + name;
            if (!sound_file(path, ext == ".rtbw")) {
                files_refused++;
                refused = true;
                continue;
            }
            chosen[name] = path;
        }
        closedir(d);
    }
    for (auto &c : chosen)
        if (c.first.compare(c.first.size() - 5, 5, ".rtbw") == 0) table_count++;
    // libfathom cannot be started again on no folders at all; with no table
    // counted nothing is probed, whatever it still holds.
    if (chosen.empty()) return;
    std::string path;
    if (!refused) {
        for (const std::string &dir : dirs) path += (path.empty() ? "" : ":") + dir;
    } else {
        const char *tmp = getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/vek-tables-XXXXXX";
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back(0);
        if (!mkdtemp(buf.data())) {
            table_count = 0;
            return;
        }
        shadow_dir = buf.data();
        for (auto &c : chosen) {
            char *real = realpath(c.second.c_str(), nullptr);
            if (!real) continue;
            if (symlink(real, (shadow_dir + "/" + c.first).c_str()) != 0 && c.first.back() == 'w') table_count--;
            free(real);
        }
        path = shadow_dir;
    }
    if (!tables_init(path.c_str()) || TB_LARGEST == 0) table_count = 0;
}

struct POSITION {
    uint64_t white, black, kings, queens, rooks, bishops, knights, pawns;
    bool turn;  // true: White to move
};

// Builds the bitboards from piece codes (White K Q R B N P = 1..6, Black
// 7..12) and squares; false for anything that is no position of the tables.
bool make_position(int side, int count, const int *codes, const int *squares, POSITION *p) {
    memset(p, 0, sizeof *p);
    if (table_count == 0 || (side != 0 && side != 1) || count < 2 || count > (int)TB_LARGEST) return false;
    int kings[2] = {0, 0};
    for (int i = 0; i < count; i++) {
        int code = codes[i], sq = squares[i];
        if (code < 1 || code > 12 || sq < 0 || sq > 63) return false;
        uint64_t bit = 1ULL << sq;
        if ((p->white | p->black) & bit) return false;
        int color = code > 6, kind = code - 6 * color;
        (color ? p->black : p->white) |= bit;
        switch (kind) {
        case 1: p->kings |= bit; kings[color]++; break;
        case 2: p->queens |= bit; break;
        case 3: p->rooks |= bit; break;
        case 4: p->bishops |= bit; break;
        case 5: p->knights |= bit; break;
        default:
            if (sq < 8 || sq > 55) return false;
            p->pawns |= bit;
        }
    }
    if (kings[0] != 1 || kings[1] != 1) return false;
    p->turn = side == 0;
    return true;
}

// The result alone: the distance would cost a search of the position's moves
// in the distance tables at every probe (a quarter of the node rate and a
// larger tree in a five-piece ending), and the search's 40 a ply already
// prefers the nearer win. The root has the distances (probe_egbb_root).
int probe(const POSITION &p) {
    unsigned r = tb_probe_wdl(p.white, p.black, p.kings, p.queens, p.rooks, p.bishops, p.knights, p.pawns, 0, 0, 0,
                              p.turn);
    if (r == TB_RESULT_FAILED) return NOT_FOUND;
    if (r == TB_DRAW) return 0;
    if (fifty_move_rule && (r == TB_CURSED_WIN || r == TB_BLESSED_LOSS)) return 0;
    return r == TB_WIN || r == TB_CURSED_WIN ? WIN : -WIN;
}

}  // namespace

extern "C" {

// The folders of the tables, separated by ':' (a trailing '/' is allowed); the
// cache size is libfathom's business (it maps the files); load option bit 0:
// the fifty-move rule turns wins and losses past it into draws.
void load_egbb_5men(char *directory, int cache_bytes, int load_option) {
    (void)cache_bytes;
    fifty_move_rule = (load_option & 1) != 0;
    load_tables(directory);
}

// Side to move (0 White), the kings' squares, then three (piece code, square)
// pairs, (0, 0) for none.
int probe_egbb_5men(int side, int white_king, int black_king, int piece1, int square1, int piece2, int square2,
                    int piece3, int square3) {
    int codes[5] = {1, 7}, squares[5] = {white_king, black_king};
    int n = 2;
    int pairs[3][2] = {{piece1, square1}, {piece2, square2}, {piece3, square3}};
    for (auto &pair : pairs)
        if (pair[0]) {
            codes[n] = pair[0];
            squares[n++] = pair[1];
        }
    POSITION p;
    if (!make_position(side, n, codes, squares, &p)) return NOT_FOUND;
    return probe(p);
}

// The same for any number of pieces, kings included, as code and square lists.
int probe_egbb_men(int side, int count, const int *codes, const int *squares) {
    POSITION p;
    if (!make_position(side, count, codes, squares, &p)) return NOT_FOUND;
    return probe(p);
}

// The WDL tables found by the last load, the most pieces among them, and the
// damaged files it left out.
int tables_egbb_5men(int *largest, int *refused) {
    if (largest) *largest = table_count ? (int)TB_LARGEST : 0;
    if (refused) *refused = files_refused;
    return table_count;
}

// The root: every legal move (destination | origin << 6 | promotion piece
// << 12, the piece 1 knight .. 4 queen) with its result for the side to move
// (0 loss, 1 loss saved by the fifty-move rule, 2 draw, 3 win spoilt by it,
// 4 win, given the fifty-move counter) and the table's distance to the next
// capture or pawn move after it. Returns the number of moves, 0 when the
// position is mate or stalemate, -1 when the tables cannot answer.
int probe_egbb_root(int side, int fifty, int ep_square, int count, const int *codes, const int *squares, int *moves,
                    int *results, int *distances, int max_moves) {
    POSITION p;
    if (!make_position(side, count, codes, squares, &p) || fifty < 0 || ep_square < 0 || ep_square > 63) return -1;
    static unsigned list[TB_MAX_MOVES];
    unsigned r = tb_probe_root(p.white, p.black, p.kings, p.queens, p.rooks, p.bishops, p.knights, p.pawns,
                               (unsigned)fifty, 0, (unsigned)ep_square, p.turn, list);
    if (r == TB_RESULT_FAILED) return -1;
    if (r == TB_RESULT_CHECKMATE || r == TB_RESULT_STALEMATE) return 0;
    static const int PROMOTION[5] = {0, 4, 3, 2, 1};  // libfathom's queen, rook, bishop, knight
    int n = 0;
    for (int i = 0; i < TB_MAX_MOVES && list[i] != TB_RESULT_FAILED && n < max_moves; i++, n++) {
        unsigned m = list[i];
        moves[n] = (int)(TB_GET_TO(m) | TB_GET_FROM(m) << 6 | PROMOTION[TB_GET_PROMOTES(m) & 7] << 12);
        results[n] = (int)TB_GET_WDL(m);
        distances[n] = (int)TB_GET_DTZ(m);
    }
    return n;
}
}
