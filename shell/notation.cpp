// Move text in the three notations and the move parser.
#include "shell/notation.h"

#include "shell/print.h"

#include <cstdio>
#include <cstring>

int notation = NOTATION_SAN;

// Indexed by the promotion code, where 0 means no promotion, so the P is never printed; code 4
// gives Q, as in e7e8Q.
static const char PIECE_LETTERS[] = "PNBRQK";

// The text lives in one static buffer that the next call overwrites. Squares count from a1 along
// the ranks: 12 gives file 4 and rank 1, printed e2.
const char *move_text(MOVE m) {
    static char text[32];
    if ((m & MOVE_MASK) == 0) return "NULL";
    SQUARE f = move_from(m), t = move_to(m);
    int p = move_promotion(m);
    snprintf(text, sizeof text, "%c%c%c%c", 'a' + (f & 7), '1' + (f >> 3), 'a' + (t & 7), '1' + (t >> 3));
    if (p) {
        text[4] = PIECE_LETTERS[p];
        text[5] = 0;
    }
    return text;
}

const char *move_list_text(const MOVE *list) {
    static char text[1024];
    size_t k = 0;
    text[0] = 0;
    for (const MOVE *m = list; *m; m++) {
        const char *t = move_text(*m);
        size_t need = strlen(t) + (k ? 1 : 0);
        // Stops before a move that would not fit whole with its terminator.
        if (k + need >= sizeof text) break;
        if (k) text[k++] = ' ';
        strcpy(text + k, t);
        k += strlen(t);
    }
    return text;
}

int parse_move(char *text, int mode) {
    char *blank = strchr(text, ' ');
    // Cuts the caller's own buffer, so it must be writable.
    if (blank) *blank = 0;
    if (mode == 1) print("Illegal move (unrecognizable): %s\n", text);
    return 0;
}
