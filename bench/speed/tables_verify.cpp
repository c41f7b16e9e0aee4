// The cost of proving table files: the checksum's rate on a buffer in
// memory, the library's load of a folder (each file read, proven and copied
// into memory) against libfathom opening the same folder unchecked, and the
// probe rate on tables copied into memory, mapped from disk after proof, and
// opened by libfathom directly.
//
//   tables_verify LIBRARY FOLDER [ROUNDS]
#include <dlfcn.h>
#include <tbprobe.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "egbb/table_checksum.h"
#include "syzygy/egbb_library.h"

static double seconds_since(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

// Random positions of up to four pieces (kings on distinct squares, pieces
// apart from them, no pawn on the edge ranks), White or Black to move.
struct POSITION {
    int side, count, codes[4], squares[4];
};

static std::vector<POSITION> positions(int n) {
    std::mt19937 random(5);
    std::vector<POSITION> out;
    while ((int)out.size() < n) {
        POSITION p;
        p.side = random() & 1;
        p.count = 3 + (random() & 1);
        uint64_t used = 0;
        for (int i = 0; i < p.count; i++) {
            int code = i == 0 ? EGBB_WHITE_KING : i == 1 ? EGBB_BLACK_KING : 2 + (int)(random() % 5) + 6 * (random() & 1);
            int sq;
            do sq = (int)(random() % 64);
            while ((used >> sq & 1) || ((code == 6 || code == 12) && (sq < 8 || sq > 55)));
            used |= 1ULL << sq;
            p.codes[i] = code;
            p.squares[i] = sq;
        }
        out.push_back(p);
    }
    return out;
}

static void bitboards(const POSITION &p, uint64_t bb[2], uint64_t kinds[7]) {
    bb[0] = bb[1] = 0;
    for (int k = 0; k < 7; k++) kinds[k] = 0;
    for (int i = 0; i < p.count; i++) {
        int color = p.codes[i] > 6, kind = p.codes[i] - 6 * color;
        bb[color] |= 1ULL << p.squares[i];
        kinds[kind] |= 1ULL << p.squares[i];
    }
}

// Those whose side not to move is not in check (libfathom's attack tables,
// ready once it has opened a folder).
static std::vector<POSITION> legal(const std::vector<POSITION> &all) {
    std::vector<POSITION> out;
    for (const POSITION &p : all) {
        uint64_t bb[2], k[7];
        bitboards(p, bb, k);
        uint64_t occ = bb[0] | bb[1], mover = bb[p.side];
        unsigned king = (unsigned)__builtin_ctzll(k[1] & bb[p.side ^ 1]);
        uint64_t att = (tb_king_attacks(king) & k[1]) | (tb_knight_attacks(king) & k[5]) |
                       (tb_rook_attacks(king, occ) & (k[3] | k[2])) | (tb_bishop_attacks(king, occ) & (k[4] | k[2])) |
                       (tb_pawn_attacks(king, p.side != 0) & k[6]);
        if (!(att & mover)) out.push_back(p);
    }
    return out;
}

int main(int argc, char **argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: tables_verify LIBRARY FOLDER [ROUNDS]\n");
        return 2;
    }
    int rounds = argc > 3 ? atoi(argv[3]) : 5;
    std::string folder = argv[2];

    // 1. The checksum on 256 MiB in memory.
    std::vector<unsigned char> buffer((size_t)256 << 20);
    for (size_t i = 0; i < buffer.size(); i++) buffer[i] = (unsigned char)(i * 2654435761u >> 13);
    double best = 1e9;
    for (int r = 0; r < rounds; r++) {
        auto t = std::chrono::steady_clock::now();
        uint64_t h[4];
        for (size_t c = 0; c < buffer.size(); c += TABLE_CHECKSUM_CHUNK) city_crc256(buffer.data() + c, TABLE_CHECKSUM_CHUNK, h);
        double s = seconds_since(t);
        if (s < best) best = s;
    }
    double rate = buffer.size() / best;
    printf("checksum rate in memory: %.2f GB/s (%.0f bytes/s)\n", rate / 1e9, rate);
    printf("  at that rate: 0.9 GB (five pieces) %.1f s, 150 GB (six) %.0f s, 17 TB (seven) %.0f min,\n"
           "  unless the disk is slower (its read rate then bounds the proof)\n",
           0.9e9 / rate, 150e9 / rate, 17e12 / rate / 60);

    // 2. Loading the folder.
    void *lib = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        fprintf(stderr, "%s\n", dlerror());
        return 1;
    }
    auto load = (EGBB_LOAD_FUNCTION)dlsym(lib, EGBB_LOAD_NAME);
    auto tables = (EGBB_TABLES_FUNCTION)dlsym(lib, EGBB_TABLES_NAME);
    auto probe_men = (EGBB_PROBE_MEN_FUNCTION)dlsym(lib, EGBB_PROBE_MEN_NAME);
    std::string empty = "/nonexistent-vek-folder";
    double proven = 1e9, unchecked = 1e9;
    for (int r = 0; r < rounds; r++) {
        // Another folder first, so that each load reads the files anew.
        load(empty.data(), 0, 1);
        std::string f = folder;
        auto t = std::chrono::steady_clock::now();
        load(f.data(), 0, 1);
        double s = seconds_since(t);
        if (s < proven) proven = s;
    }
    int largest = 0, refused = 0;
    int found = tables(&largest, &refused);
    // 3. Probes: memory copies, disk mappings after proof, libfathom direct
    // (last, since it takes libfathom's tables from under the library).
    std::vector<POSITION> ps = legal(positions(400000));
    auto probe_run = [&](const char *what, bool direct) {
        double best_s = 1e9;
        long found_n = 0;
        for (int r = 0; r < rounds; r++) {
            auto t = std::chrono::steady_clock::now();
            found_n = 0;
            for (const POSITION &p : ps) {
                if (direct) {
                    uint64_t bb[2], kinds[7];
                    bitboards(p, bb, kinds);
                    unsigned res = tb_probe_wdl(bb[0], bb[1], kinds[1], kinds[2], kinds[3], kinds[4], kinds[5],
                                                kinds[6], 0, 0, 0, p.side == 0);
                    found_n += res != TB_RESULT_FAILED;
                } else {
                    found_n += probe_men(p.side, p.count, p.codes, p.squares) != EGBB_NOT_FOUND;
                }
            }
            double s = seconds_since(t);
            if (s < best_s) best_s = s;
        }
        printf("  %-36s %6.0f ns a probe (%ld of %zu answered)\n", what, best_s * 1e9 / ps.size(), found_n,
               ps.size());
    };
    printf("probes of random legal positions of three and four pieces:\n");
    probe_run("library, tables copied into memory", false);
    setenv("VEK_TABLE_MEMORY", "0", 1);
    load(empty.data(), 0, 1);
    std::string f = folder;
    load(f.data(), 0, 1);
    probe_run("library, tables mapped from disk", false);
    unsetenv("VEK_TABLE_MEMORY");
    fflush(stdout);
    freopen("/dev/null", "w", stderr);  // libfathom's notes as it lets the library's tables go
    for (int r = 0; r < rounds; r++) {
        auto t = std::chrono::steady_clock::now();
        tb_init(folder.c_str());
        double s = seconds_since(t);
        if (s < unchecked) unchecked = s;
    }
    probe_run("libfathom alone, unchecked", true);
    printf("load of %s (%d tables, up to %d pieces, %d left out): proven and copied %.1f ms, "
           "libfathom alone %.1f ms (best of %d)\n",
           folder.c_str(), found, largest, refused, proven * 1000, unchecked * 1000, rounds);
    return 0;
}
