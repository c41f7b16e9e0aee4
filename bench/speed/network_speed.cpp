// The network's costs in nanoseconds over the positions of a FEN file: the
// output layer alone (kept sums up to date), a whole evaluation from nothing
// (both perspectives added up afresh, then the output), and one incremental
// update (a move's rows replayed onto its parent's sums) with the output; each
// on every code path the processor has. Built and run by bench/speed/network-speed.sh.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/speed/fen_lines.h"
#include "board/board.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "eval/eval.h"
#include "eval/network.h"
#include "shell/shell.h"

static double now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

static long sink = 0;

int main(int argc, char **argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: network_speed NET.vekn [FEN file [repeats]]\n");
        return 2;
    }
    const char *fen_file = argc > 2 ? argv[2] : "bench/speed/eval_positions.fen";
    int repeats = argc > 3 ? atoi(argv[3]) : 2000;
    engine_init_tables();
    char why[400];
    if (!network_load(argv[1], argv[1], why, sizeof why)) {
        fprintf(stderr, "%s: %s\n", argv[1], why);
        return 1;
    }
    std::vector<std::string> fens;
    if (!read_fen_lines(fen_file, fens)) return 1;
    printf("network %s: %u hidden sums, %u buckets, %s; %zu positions, %d repeats\n", argv[1], network.hidden,
           network.buckets, network.activation ? "SCReLU" : "CReLU", fens.size(), repeats);
    unsigned paths = network_paths_available();
    for (int path = NETWORK_PORTABLE; path <= NETWORK_AVX2; path++) {
        if (!(paths & (1u << path))) continue;
        network_use_path(path);
        double output = 0, fresh = 0, moved = 0, bare = 0;
        long outputs = 0, freshes = 0, updates = 0;
        for (const std::string &fen : fens) {
            set_position(fen.c_str());
            network_forget_sums();
            // The output alone: the slot stays valid from the first call on.
            sink += network_evaluate();
            double t = now();
            for (int i = 0; i < repeats; i++) sink += network_evaluate();
            output += now() - t;
            outputs += repeats;
            // From nothing: every call adds both perspectives up again.
            t = now();
            for (int i = 0; i < repeats / 10; i++) {
                network_forget_sums();
                sink += network_evaluate();
            }
            fresh += now() - t;
            freshes += repeats / 10;
            // One ply on the parent's valid sums: the moves in turn, so the
            // child's slot never already holds the position.
            network_forget_sums();
            sink += network_evaluate();
            MOVE list[MAX_MOVES];
            int n = (int)(gen_moves(list) - list);
            std::vector<MOVE> legal;
            for (int k = 0; k < n; k++)
                if (make_move(list[k])) {
                    unmake_move();
                    legal.push_back(list[k]);
                }
            if (legal.size() < 2) continue;
            int rounds = repeats / (int)legal.size() + 1;
            t = now();
            for (int r = 0; r < rounds; r++)
                for (MOVE m : legal) {
                    make_move(m);
                    sink += network_evaluate();
                    unmake_move();
                }
            moved += now() - t;
            t = now();
            for (int r = 0; r < rounds; r++)
                for (MOVE m : legal) {
                    make_move(m);
                    sink += board.hashkey & 1;
                    unmake_move();
                }
            bare += now() - t;
            updates += (long)rounds * (long)legal.size();
        }
        double ns_output = 1e9 * output / (double)outputs;
        double ns_fresh = 1e9 * fresh / (double)freshes;
        double ns_update_and_output = 1e9 * (moved - bare) / (double)updates;
        printf("%-8s output %.1f ns, evaluation from nothing %.1f ns, incremental update %.1f ns "
               "(update and output %.1f ns)\n",
               network_path_name(path), ns_output, ns_fresh, ns_update_and_output - ns_output, ns_update_and_output);
    }
    printf("checksum %ld\n", sink);
    return 0;
}
