// Evaluation speed: evaluations per second over the positions of a FEN file,
// with the evaluation cache emptied before every call so each one is computed.
// Built and run by bench/speed/eval.sh.
// Takes seconds (bench/speed/eval.sh times it); needs the engine's library only.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/speed/fen_lines.h"
#include "board/board.h"
#include "eval/eval.h"
#include "eval/pawns.h"
#include "shell/shell.h"

static double eval_speed_run(const std::vector<std::string> &fens, int repeats, bool pawn_hash_off, long *count,
                             long *checksum) {
    double seconds = 0;
    *count = 0;
    *checksum = 0;
    for (const std::string &fen : fens) {
        set_position(fen.c_str());
        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < repeats; i++) {
            eval_cache_clear();
            if (pawn_hash_off) pawn_hash_clear();
            *checksum += evaluate();
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        *count += repeats;
    }
    return seconds;
}

int main(int argc, char **argv) {
    const char *file = argc > 1 ? argv[1] : "bench/speed/eval_positions.fen";
    int repeats = argc > 2 ? atoi(argv[2]) : 20000;
    std::vector<std::string> fens;
    if (!read_fen_lines(file, fens)) return 1;
    engine_init_tables();
    // A parameter file (third argument): its `evalparam` lines are applied.
    if (argc > 3) {
        FILE *p = fopen(argv[3], "r");
        if (!p) {
            perror(argv[3]);
            return 1;
        }
        static char row[1 << 16];
        while (fgets(row, sizeof row, p)) {
            row[strcspn(row, "\r\n")] = 0;
            if (!strncmp(row, "evalparam ", 10)) dispatch(row);
        }
        fclose(p);
    }
    // One entry each, so emptying a table before a call costs next to nothing.
    eval_cache_allocate(1);
    pawn_hash_allocate(1);
    struct {
        const char *label;
        bool pawn_hash_off;
    } runs[] = {{"eval cache off, pawn hash on", false}, {"eval cache and pawn hash off", true}};
    for (auto &r : runs) {
        long count, checksum;
        double seconds = eval_speed_run(fens, repeats, r.pawn_hash_off, &count, &checksum);
        printf("%-30s positions=%zu evaluations=%ld time=%.3fs evals/s=%.0f checksum=%ld\n", r.label, fens.size(),
               count, seconds, count / seconds, checksum);
    }
    return 0;
}
