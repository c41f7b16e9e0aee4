// The FEN lines of a position file (blank lines left out), for the bench
// programs that time the evaluation over bench/speed/eval_positions.fen.
#pragma once

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

static inline bool read_fen_lines(const char *path, std::vector<std::string> &fens) {
    FILE *f = fopen(path, "r");
    if (!f) {
        perror(path);
        return false;
    }
    char line[512];
    while (fgets(line, sizeof line, f)) {
        line[strcspn(line, "\r\n")] = 0;
        if (line[0]) fens.push_back(line);
    }
    fclose(f);
    return true;
}
