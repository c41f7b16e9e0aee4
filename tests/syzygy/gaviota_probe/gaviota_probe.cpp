// A prober of Gaviota's endgame tables, for the tests only: a program of its
// own, because Gaviota's library and libfathom both name a function tb_init.
//
//   gaviota-probe FOLDER < positions
//
// Each input line is a position as "side count code square code square ...",
// side 0 White and 1 Black to move, codes 1-6 White's king, queen, rook,
// bishop, knight, pawn and 7-12 Black's. Each output line is the result for
// the side to move: win, draw, loss, or unknown.
#include <gtb-probe.h>

#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>

int main(int argc, char **argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: gaviota-probe FOLDER < positions\n");
        return 2;
    }
    const char **paths = tbpaths_init();
    paths = tbpaths_add(paths, argv[1]);
    tb_init(0, tb_CP4, paths);
    tbcache_init(4 * 1024 * 1024, 96);
    tbstats_reset();
    if (!tb_is_initialized() || !(tb_availability() & 1)) {
        fprintf(stderr, "gaviota-probe: no three-piece tables in %s\n", argv[1]);
        return 1;
    }
    // Our codes to Gaviota's pieces.
    static const unsigned char PIECE[7] = {tb_NOPIECE, tb_KING, tb_QUEEN, tb_ROOK, tb_BISHOP, tb_KNIGHT, tb_PAWN};
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream in(line);
        int side = 0, count = 0;
        in >> side >> count;
        unsigned ws[17], bs[17];
        unsigned char wp[17], bp[17];
        int nw = 0, nb = 0;
        for (int i = 0; i < count && i < 16; i++) {
            int code = 0, square = 0;
            in >> code >> square;
            if (code <= 6) {
                ws[nw] = (unsigned)square;
                wp[nw++] = PIECE[code];
            } else {
                bs[nb] = (unsigned)square;
                bp[nb++] = PIECE[code - 6];
            }
        }
        ws[nw] = bs[nb] = tb_NOSQUARE;
        wp[nw] = bp[nb] = tb_NOPIECE;
        unsigned info = tb_UNKNOWN, plies = 0;
        int ok = tb_probe_hard(side ? tb_BLACK_TO_MOVE : tb_WHITE_TO_MOVE, tb_NOSQUARE, tb_NOCASTLE, ws, bs, wp, bp,
                               &info, &plies);
        const char *result = "unknown";
        if (ok && info == tb_DRAW)
            result = "draw";
        else if (ok && (info == tb_WMATE || info == tb_BMATE))
            result = (info == tb_WMATE) == (side == 0) ? "win" : "loss";
        std::cout << result << "\n";
    }
    tbcache_done();
    tb_done();
    paths = tbpaths_done(paths);
    return 0;
}
