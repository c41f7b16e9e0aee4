// VEK's bitbase library: the engine's two bitbase operations, and a few of
// its own, answered from Syzygy tables through libfathom. The engine loads it
// at run time (syzygy/egbb.cpp); nothing of the engine is linked in.
//
// Values are for the side to move: 0 for a draw (also for a win or loss that
// the fifty-move rule turns into a draw while that rule is on), 5000 for a win
// and -5000 for a loss, and 99999 for a position the tables do not cover. The
// root's moves come with the distance to the next capture or pawn move.
//
// libfathom follows the offsets a file holds without checking them, so a
// damaged file could crash it or answer wrongly. Every file is therefore
// proven before libfathom sees it: its last 16 bytes must be the published
// checksum of a table of its name, and the checksum computed over the rest
// must equal them. The proven bytes are read once, into a sealed memory file
// of our own that libfathom maps, so that nothing done to the file on disk
// afterwards (cut, overwritten) can reach a probe. Past a memory budget a
// proven file is mapped from disk instead; a fault on it then ends the engine
// with a message rather than a bare bus error.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <tbprobe.h>

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "egbb/table_checksum.h"
#include "syzygy/egbb_library.h"

extern const char PUBLISHED_CHECKSUMS[];  // generated from egbb/published-checksums.txt

namespace {

enum { MAX_MEN = 7, MAX_REFUSED_LINES = 64 };

// What the tables in use came from, and what the last load found.
struct TABLE_SET {
    std::string list;              // the folder list as given
    std::string shadow_dir;        // the folder handed to libfathom: a link per proven file
    std::vector<int> memory_fds;   // the memory files holding proven tables
    int tables = 0;                // WDL tables
    int refused = 0;               // files left out
    std::vector<std::string> refused_lines;
    long long copied_bytes = 0;
};

bool fifty_move_rule = true;  // load option bit 0
TABLE_SET in_use;             // what libfathom reads
int last_tables = 0, last_refused = 0;
std::vector<std::string> last_refused_lines;
bool disk_mapped = false;  // some table in use is mapped from disk

const unsigned char WDL_MAGIC[4] = {0x71, 0xE8, 0x23, 0x5D};
const unsigned char DTZ_MAGIC[4] = {0xD7, 0x66, 0x0C, 0xA5};

// The memory budget: tables are copied into memory up to this many bytes in
// all (every table of up to five pieces, 0.9 GB, fits on a machine of 4 GB
// or more); past it they are proven the same way but mapped from disk. The
// environment's VEK_TABLE_MEMORY (megabytes) sets another budget.
long long copy_budget() {
    const char *set = getenv("VEK_TABLE_MEMORY");
    if (set && *set >= '0' && *set <= '9') return atoll(set) * 1024 * 1024;
    long pages = sysconf(_SC_PHYS_PAGES), page = sysconf(_SC_PAGESIZE);
    long long quarter = pages > 0 && page > 0 ? (long long)pages * page / 4 : 1LL << 30;
    return quarter < (1LL << 30) ? quarter : 1LL << 30;
}

// The published checksums by file name.
std::map<std::string, std::string> &published() {
    static std::map<std::string, std::string> table;
    if (table.empty()) {
        const char *p = PUBLISHED_CHECKSUMS;
        while (*p) {
            const char *end = strchr(p, '\n');
            if (!end) end = p + strlen(p);
            std::string line(p, end);
            size_t colon = line.find(": ");
            if (colon != std::string::npos && line.size() == colon + 2 + 32)
                table[line.substr(0, colon)] = line.substr(colon + 2);
            p = *end ? end + 1 : end;
        }
    }
    return table;
}

std::string hex(const unsigned char *bytes, int n) {
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (int i = 0; i < n; i++) {
        s += digits[bytes[i] >> 4];
        s += digits[bytes[i] & 15];
    }
    return s;
}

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

// Reads exactly n bytes at offset; false when the file ends early or fails.
bool read_at(int fd, unsigned char *to, size_t n, off_t offset) {
    while (n > 0) {
        ssize_t got = pread(fd, to, n, offset);
        if (got <= 0) return false;
        to += got;
        n -= (size_t)got;
        offset += got;
    }
    return true;
}

// Proves one file and leaves its bytes where libfathom will read them: in a
// sealed memory file (*memory_fd) while the budget lasts, else on disk
// (*memory_fd = -1). Returns "" when the file is sound, else why not.
std::string prove_file(const std::string &path, const std::string &name, long long *budget, int *memory_fd) {
    *memory_fd = -1;
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return "cannot be opened";
    struct stat st;
    std::string why;
    unsigned char head[4], tail[16];
    auto known = published().find(name);
    bool wdl = name.compare(name.size() - 5, 5, ".rtbw") == 0;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        why = "not a regular file";
    else if (st.st_size < 64 + 16 || st.st_size % 64 != 16)
        why = "its size (" + std::to_string((long long)st.st_size) + " bytes) is no table's";
    else if (!read_at(fd, head, 4, 0) || memcmp(head, wdl ? WDL_MAGIC : DTZ_MAGIC, 4) != 0)
        why = wdl ? "not a WDL table (wrong first bytes)" : "not a DTZ table (wrong first bytes)";
    else if (known == published().end())
        why = "no published table has this name";
    else if (!read_at(fd, tail, 16, st.st_size - 16) || hex(tail, 16) != known->second)
        why = "damaged or cut short (its last 16 bytes are not the published checksum)";
    if (!why.empty()) {
        close(fd);
        return why;
    }

    long long body = st.st_size - 16;
    size_t chunks = (size_t)((body + TABLE_CHECKSUM_CHUNK - 1) / TABLE_CHECKSUM_CHUNK);
    std::vector<uint64_t> hashes(chunks * 4);
    unsigned char *copy = nullptr;
    int mfd = -1;
    if (st.st_size <= *budget) {
        mfd = memfd_create(("vek-" + name).c_str(), MFD_CLOEXEC | MFD_ALLOW_SEALING);
        if (mfd >= 0 && ftruncate(mfd, st.st_size) == 0) {
            void *m = mmap(nullptr, (size_t)st.st_size, PROT_READ | PROT_WRITE, MAP_SHARED, mfd, 0);
            if (m != MAP_FAILED) copy = (unsigned char *)m;
        }
        if (!copy && mfd >= 0) {
            close(mfd);
            mfd = -1;
        }
    }
    std::vector<unsigned char> buffer;
    if (!copy) buffer.resize(TABLE_CHECKSUM_CHUNK);
    bool read_ok = true;
    for (size_t c = 0; c < chunks && read_ok; c++) {
        long long start = (long long)c * TABLE_CHECKSUM_CHUNK;
        long long left = body - start, chunk = TABLE_CHECKSUM_CHUNK;
        size_t n = (size_t)(left < chunk ? left : chunk);
        unsigned char *to = copy ? copy + start : buffer.data();
        read_ok = read_at(fd, to, n, start);
        if (read_ok) city_crc256(to, n, &hashes[c * 4]);
    }
    unsigned char sum[16];
    if (read_ok) {
        table_checksum(hashes.data(), chunks, sum);
        if (copy) memcpy(copy + body, tail, 16);
    }
    close(fd);
    if (copy) munmap(copy, (size_t)st.st_size);
    if (!read_ok)
        why = "could not be read to its end (changed while read?)";
    else if (memcmp(sum, tail, 16) != 0)
        why = "damaged (its contents do not match its checksum)";
    if (!why.empty()) {
        if (mfd >= 0) close(mfd);
        return why;
    }
    if (mfd >= 0) {
        fcntl(mfd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL);
        *budget -= st.st_size;
        *memory_fd = mfd;
    }
    return "";
}

// A fault reading a table mapped from disk means the file changed under us:
// say so and stop, since libfathom cannot be left mid-probe.
void table_fault(int) {
    static const char text[] = "a Syzygy table file changed on disk while in use; VEK stops\n";
    ssize_t ignored = write(1, text, sizeof text - 1);
    ignored = write(2, text, sizeof text - 1);
    (void)ignored;
    _exit(3);
}

void set_fault_handler(bool on) {
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = on ? table_fault : SIG_DFL;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGBUS, &sa, nullptr);
}

void release(TABLE_SET &set) {
    if (!set.shadow_dir.empty()) {
        if (DIR *d = opendir(set.shadow_dir.c_str())) {
            while (dirent *e = readdir(d))
                if (e->d_name[0] != '.') unlink((set.shadow_dir + "/" + e->d_name).c_str());
            closedir(d);
        }
        rmdir(set.shadow_dir.c_str());
    }
    for (int fd : set.memory_fds) close(fd);
    set = TABLE_SET();
}

struct AT_UNLOAD {
    ~AT_UNLOAD() { release(in_use); }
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

void note_refused(TABLE_SET &set, const std::string &path, const std::string &why) {
    set.refused++;
    if ((int)set.refused_lines.size() < MAX_REFUSED_LINES) set.refused_lines.push_back(path + ": " + why);
}

// Opens the tables of the folders. The first sound copy of a table along the
// list is taken. libfathom is handed one folder of links, to the memory
// files or to the proven files on disk, so that it looks for its few
// thousand table names in one place however many folders the list has. A
// list without a sound table leaves the tables in use as they were. The same
// list as in use, when asked, keeps the tables read (a change of the
// fifty-move rule needs no second reading).
void load_tables(const char *list, bool keep_if_same) {
    std::string wanted = list ? list : "";
    if (keep_if_same && wanted == in_use.list && in_use.tables > 0) {
        last_tables = in_use.tables;
        last_refused = in_use.refused;
        last_refused_lines = in_use.refused_lines;
        return;
    }
    TABLE_SET fresh;
    fresh.list = wanted;
    long long budget = copy_budget();
    std::map<std::string, std::string> chosen;  // file name -> link target
    bool from_disk = false;
    for (const std::string &dir : folders(list)) {
        DIR *d = opendir(dir.c_str());
        if (!d) continue;
        std::vector<std::string> names;
        while (dirent *e = readdir(d)) {
            std::string name = e->d_name;
            if (name.size() < 6) continue;
            std::string ext = name.substr(name.size() - 5);
            if ((ext == ".rtbw" || ext == ".rtbz") && table_name(name.substr(0, name.size() - 5))) names.push_back(name);
        }
        closedir(d);
        std::sort(names.begin(), names.end());
        for (const std::string &name : names) {
            if (chosen.count(name)) continue;
            std::string path = dir + "/" + name;
            int memory_fd = -1;
            std::string why = prove_file(path, name, &budget, &memory_fd);
            if (!why.empty()) {
                note_refused(fresh, path, why);
                continue;
            }
            std::string memory_path = "/proc/self/fd/" + std::to_string(memory_fd);
            if (memory_fd >= 0 && access(memory_path.c_str(), R_OK) != 0) {
                // No /proc to reach the memory file by name: the proven file
                // on disk serves instead.
                close(memory_fd);
                memory_fd = -1;
            }
            if (memory_fd >= 0) {
                fresh.memory_fds.push_back(memory_fd);
                chosen[name] = memory_path;
            } else {
                char *real = realpath(path.c_str(), nullptr);
                if (!real) {
                    note_refused(fresh, path, "cannot be opened");
                    continue;
                }
                chosen[name] = real;
                free(real);
                from_disk = true;
            }
        }
    }
    for (auto &c : chosen)
        if (c.first.compare(c.first.size() - 5, 5, ".rtbw") == 0) fresh.tables++;
    last_refused = fresh.refused;
    last_refused_lines = fresh.refused_lines;
    last_tables = 0;
    if (fresh.tables == 0) {
        release(fresh);
        return;
    }
    const char *tmp = getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/vek-tables-XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back(0);
    if (!mkdtemp(buf.data())) {
        release(fresh);
        return;
    }
    fresh.shadow_dir = buf.data();
    int linked_wdl = 0;
    for (auto &c : chosen)
        if (symlink(c.second.c_str(), (fresh.shadow_dir + "/" + c.first).c_str()) == 0 && c.first.back() == 'w')
            linked_wdl++;
    fresh.tables = linked_wdl;
    if (fresh.tables == 0 || !tables_init(fresh.shadow_dir.c_str()) || TB_LARGEST == 0) {
        // libfathom has let go of the old tables: nothing is in use now.
        release(fresh);
        release(in_use);
        last_tables = 0;
        return;
    }
    // libfathom has let go of the old tables' mappings: their files may go.
    release(in_use);
    in_use = fresh;
    fresh = TABLE_SET();
    disk_mapped = from_disk;
    set_fault_handler(disk_mapped);
    last_tables = in_use.tables;
}

// Builds the bitboards from piece codes (White K Q R B N P = 1..6, Black
// 7..12) and squares; false for anything that is no position of the tables.
bool make_board(int side, int count, const int *codes, const int *squares, EGBB_BOARD *p) {
    memset(p, 0, sizeof *p);
    if (count < 2 || count > MAX_MEN) return false;
    for (int i = 0; i < count; i++) {
        int code = codes[i], sq = squares[i];
        if (code < 1 || code > 12 || sq < 0 || sq > 63) return false;
        uint64_t bit = 1ULL << sq;
        if ((p->white | p->black) & bit) return false;
        int color = code > 6, kind = code - 6 * color;
        (color ? p->black : p->white) |= bit;
        uint64_t *kinds[7] = {nullptr, &p->kings, &p->queens, &p->rooks, &p->bishops, &p->knights, &p->pawns};
        *kinds[kind] |= bit;
    }
    p->side = side;
    return true;
}

// A board libfathom can be handed: tables in use for its size, one king a
// side, every piece of one kind and one side, no pawn on the first or last rank.
bool probe_ready(const EGBB_BOARD &p) {
    if (in_use.tables == 0 || (p.side != 0 && p.side != 1)) return false;
    uint64_t all = p.white | p.black;
    if (p.white & p.black) return false;
    uint64_t kinds[6] = {p.kings, p.queens, p.rooks, p.bishops, p.knights, p.pawns};
    uint64_t seen = 0;
    for (uint64_t k : kinds) {
        if (seen & k) return false;
        seen |= k;
    }
    if (seen != all) return false;
    if (__builtin_popcountll(p.kings & p.white) != 1 || __builtin_popcountll(p.kings & p.black) != 1) return false;
    if (p.pawns & 0xFF000000000000FFULL) return false;
    if (__builtin_popcountll(all) > (int)TB_LARGEST) return false;
    // The side not to move may not stand in check: libfathom assumes a legal
    // position and can stop on an assertion otherwise.
    uint64_t mover = p.side == 0 ? p.white : p.black, them = mover ^ all;
    unsigned king = (unsigned)__builtin_ctzll(p.kings & them);
    uint64_t attackers = (tb_king_attacks(king) & p.kings) | (tb_knight_attacks(king) & p.knights) |
                         (tb_rook_attacks(king, all) & (p.rooks | p.queens)) |
                         (tb_bishop_attacks(king, all) & (p.bishops | p.queens)) |
                         (tb_pawn_attacks(king, p.side != 0) & p.pawns);
    return (attackers & mover) == 0;
}

// The result alone: the distance would cost a search of the position's moves
// in the distance tables at every probe (a quarter of the node rate and a
// larger tree in a five-piece ending), and the search's 40 a ply already
// prefers the nearer win. The root has the distances (probe_egbb_root).
int probe(const EGBB_BOARD &p) {
    if (!probe_ready(p)) return EGBB_NOT_FOUND;
    unsigned r = tb_probe_wdl(p.white, p.black, p.kings, p.queens, p.rooks, p.bishops, p.knights, p.pawns, 0, 0, 0,
                              p.side == 0);
    if (r == TB_RESULT_FAILED) return EGBB_NOT_FOUND;
    if (r == TB_DRAW) return EGBB_DRAW_SCORE;
    if (fifty_move_rule && (r == TB_CURSED_WIN || r == TB_BLESSED_LOSS)) return EGBB_DRAW_SCORE;
    return r == TB_WIN || r == TB_CURSED_WIN ? EGBB_WIN_SCORE : -EGBB_WIN_SCORE;
}

}  // namespace

extern "C" {

// The folders of the tables, separated by ':' (a trailing '/' is allowed); the
// cache size is not used (the tables are read whole); load option bit 0: the
// fifty-move rule turns wins and losses past it into draws; bit 1: folders
// the same as those in use keep the tables already proven.
void load_egbb_5men(char *directory, int cache_bytes, int load_option) {
    (void)cache_bytes;
    fifty_move_rule = (load_option & 1) != 0;
    load_tables(directory, (load_option & 2) != 0);
}

// Side to move (0 White), the kings' squares, then three (piece code, square)
// pairs, (0, 0) for none.
int probe_egbb_5men(int side, int white_king, int black_king, int piece1, int square1, int piece2, int square2,
                    int piece3, int square3) {
    int codes[5] = {EGBB_WHITE_KING, EGBB_BLACK_KING}, squares[5] = {white_king, black_king};
    int n = 2;
    int pairs[3][2] = {{piece1, square1}, {piece2, square2}, {piece3, square3}};
    for (auto &pair : pairs)
        if (pair[0]) {
            codes[n] = pair[0];
            squares[n++] = pair[1];
        }
    EGBB_BOARD p;
    if (!make_board(side, n, codes, squares, &p)) return EGBB_NOT_FOUND;
    return probe(p);
}

// The same for any number of pieces, kings included, as code and square lists.
int probe_egbb_men(int side, int count, const int *codes, const int *squares) {
    EGBB_BOARD p;
    if (!make_board(side, count, codes, squares, &p)) return EGBB_NOT_FOUND;
    return probe(p);
}

// The engine's own bitboards, as libfathom takes them.
int probe_egbb_board(const EGBB_BOARD *board) { return board ? probe(*board) : EGBB_NOT_FOUND; }

int tables_egbb_5men(int *largest, int *refused) {
    if (largest) *largest = last_tables ? (int)TB_LARGEST : 0;
    if (refused) *refused = last_refused;
    return last_tables;
}

int refused_egbb_files(char *text, int size) {
    if (!text || size <= 0) return last_refused;
    std::string all;
    for (const std::string &line : last_refused_lines) all += line + "\n";
    if (last_refused > (int)last_refused_lines.size())
        all += "and " + std::to_string(last_refused - (int)last_refused_lines.size()) + " more\n";
    snprintf(text, (size_t)size, "%s", all.c_str());
    return last_refused;
}

int probe_egbb_root(int side, int fifty, int ep_square, int count, const int *codes, const int *squares, int *moves,
                    int *results, int *distances, int max_moves) {
    EGBB_BOARD p;
    if (!make_board(side, count, codes, squares, &p) || !probe_ready(p) || fifty < 0 || ep_square < 0 ||
        ep_square > 63)
        return -1;
    static unsigned list[TB_MAX_MOVES];
    unsigned r = tb_probe_root(p.white, p.black, p.kings, p.queens, p.rooks, p.bishops, p.knights, p.pawns,
                               (unsigned)fifty, 0, (unsigned)ep_square, p.side == 0, list);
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

// The signatures are the interface's: a mismatch fails to compile here.
[[maybe_unused]] static const EGBB_LOAD_FUNCTION load_check = load_egbb_5men;
[[maybe_unused]] static const EGBB_PROBE_FUNCTION probe_check = probe_egbb_5men;
[[maybe_unused]] static const EGBB_PROBE_MEN_FUNCTION men_check = probe_egbb_men;
[[maybe_unused]] static const EGBB_PROBE_BOARD_FUNCTION board_check = probe_egbb_board;
[[maybe_unused]] static const EGBB_TABLES_FUNCTION tables_check = tables_egbb_5men;
[[maybe_unused]] static const EGBB_REFUSED_FUNCTION refused_check = refused_egbb_files;
[[maybe_unused]] static const EGBB_ROOT_FUNCTION root_check = probe_egbb_root;
