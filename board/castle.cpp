// Castling rights per rook, the FEN writer and the Chess960 start positions.
#include <cstdio>
#include <cstring>

#include "base/print.h"
#include "board/board.h"

int chess960 = 0;

// The squares from a to b on one rank, both included.
static BITBOARD castle_span(int a, int b) {
    if (a > b) {
        int x = a;
        a = b;
        b = x;
    }
    BITBOARD span = 0;
    for (int s = a; s <= b; s++) span |= square_bb[s];
    return span;
}

// A right whose rook is not in its corner gets a key of its rook's file on top
// of the rights' key, so that positions alike but for which rook may castle
// differ. The corner adds nothing, so standard keys are as they always were.
// Drawn from a generator of their own: random64's sequence stays untouched.
static HASHKEY castle_file_key[CASTLE_RIGHTS][8];

static void castle_init_file_keys() {
    static int done = 0;
    if (done) return;
    uint64_t x = 0x9e3779b97f4a7c15ULL ^ 0x960;
    for (int r = 0; r < CASTLE_RIGHTS; r++)
        for (int f = 0; f < 8; f++) {
            // splitmix64
            uint64_t z = (x += 0x9e3779b97f4a7c15ULL);
            z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
            z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
            castle_file_key[r][f] = z ^ (z >> 31);
        }
    for (int r = 0; r < CASTLE_RIGHTS; r++) castle_file_key[r][r < 2 ? 7 : 0] = 0;
    done = 1;
}

void castle_setup() {
    CASTLE_RULES *cr = &board.castle;
    castle_init_file_keys();
    memset(cr->mask, 15, sizeof cr->mask);
    cr->any_960 = 0;
    for (int r = 0; r < CASTLE_RIGHTS; r++) {
        CASTLE_RIGHT *x = &cr->right[r];
        memset(x, 0, sizeof *x);
        if (!(board.castle_status & (1 << r))) continue;
        const int c = r & 1, king_side = r < 2, back = c == WHITE ? 0 : 56;
        x->king = board.king_square[c];
        x->rook = board.castle_rook[r];
        x->king_to = back + (king_side ? 6 : 2);
        x->rook_to = back + (king_side ? 5 : 3);
        x->standard = x->king == back + 4 && x->rook == back + (king_side ? 7 : 0);
        x->move = x->standard ? make_move_word(x->king, x->king_to) : make_move_word(x->king, x->rook);
        x->path = castle_span(x->king, x->king_to);
        x->empty = (x->path | castle_span(x->rook, x->rook_to)) & ~(square_bb[x->king] | square_bb[x->rook]);
        cr->mask[x->king] &= (uint8_t)~(1 << r);
        cr->mask[x->rook] &= (uint8_t)~(1 << r);
        if (!x->standard) cr->any_960 = 1;
    }
    for (int s = 0; s < 16; s++) {
        HASHKEY key = zobrist_castle[s];
        for (int r = 0; r < CASTLE_RIGHTS; r++)
            if (s & (1 << r)) key ^= castle_file_key[r][board.castle_rook[r] & 7];
        cr->key[s] = key;
    }
}

// The letter of right r: its rook's file, or K/Q when no rook of that colour
// stands further out on that side (X-FEN); lower case for Black.
static char castle_letter(int r, int shredder) {
    const int c = r & 1, king_side = r < 2, rook = board.castle_rook[r];
    int outermost = 1;
    for (int s = rook + (king_side ? 1 : -1); s >= 0 && s < 64 && (s >> 3) == (rook >> 3); s += king_side ? 1 : -1)
        if (board.piece[s] == ROOK && board.color[s] == c) outermost = 0;
    char letter = shredder || !outermost ? (char)('A' + (rook & 7)) : (king_side ? 'K' : 'Q');
    return c == WHITE ? letter : (char)(letter - 'A' + 'a');
}

const char *board_fen(int shredder) {
    static const char LETTERS[2][7] = {"PNBRQK", "pnbrqk"};
    static const int ORDER[CASTLE_RIGHTS] = {0, 2, 1, 3};  // WK, WQ, BK, BQ
    static char fen[128];
    char text[96];
    size_t n = 0;
    for (int rank = 7; rank >= 0; rank--) {
        int empty = 0;
        for (int file = 0; file < 8; file++) {
            int s = 8 * rank + file;
            if (board.color[s] == NO_SIDE || board.piece[s] >= EMPTY) {
                empty++;
                continue;
            }
            if (empty) text[n++] = (char)('0' + empty);
            empty = 0;
            text[n++] = LETTERS[(int)board.color[s]][board.piece[s]];
        }
        if (empty) text[n++] = (char)('0' + empty);
        if (rank) text[n++] = '/';
    }
    text[n++] = ' ';
    text[n++] = board.side_to_move == WHITE ? 'w' : 'b';
    text[n++] = ' ';
    for (int r : ORDER)
        if (board.castle_status & (1 << r)) text[n++] = castle_letter(r, shredder);
    if (!board.castle_status) text[n++] = '-';
    text[n++] = ' ';
    if (board.ep_square == OFF_BOARD) {
        text[n++] = '-';
    } else {
        text[n++] = (char)('a' + (board.ep_square & 7));
        text[n++] = (char)('1' + (board.ep_square >> 3));
    }
    text[n] = 0;
    snprintf(fen, sizeof fen, "%s %d %d", text, (int)board.fifty_move_count, (int)board.move_count);
    return fen;
}

// The usual numbering: n mod 4 places the light-squared bishop (files b, d,
// f, h), the next base-4 digit the dark-squared one (a, c, e, g), the next
// base-6 digit the queen on the free squares, the last (0..9) the two
// knights by the table below; rook, king, rook fill the three squares left.
void chess960_back_rank(int n, char rank[9]) {
    static const char *const KNIGHTS[10] = {"NN---", "N-N--", "N--N-", "N---N", "-NN--",
                                            "-N-N-", "-N--N", "--NN-", "--N-N", "---NN"};
    memset(rank, 0, 9);
    if (n < 0 || n > 959) return;
    rank[2 * (n % 4) + 1] = 'B';
    n /= 4;
    rank[2 * (n % 4)] = 'B';
    n /= 4;
    int queen = n % 6, free = 0;
    n /= 6;
    for (int f = 0; f < 8; f++)
        if (!rank[f] && free++ == queen) rank[f] = 'Q';
    free = 0;
    for (int f = 0; f < 8; f++)
        if (!rank[f] && KNIGHTS[n][free++] == 'N') rank[f] = 'N';
    const char *rest = "RKR";
    for (int f = 0; f < 8; f++)
        if (!rank[f]) rank[f] = *rest++;
}

int chess960_fen(int white, int black, char *fen, int size) {
    if (white < 0 || white > 959 || black < 0 || black > 959) return 0;
    char w[9], b[9], rights[5];
    chess960_back_rank(white, w);
    chess960_back_rank(black, b);
    // Shredder letters: every rank holds exactly two rooks, one each side of the king.
    int n = 0;
    for (int side = 0; side < 2; side++) {
        const char *rank = side == 0 ? w : b;
        int king = (int)(strchr(rank, 'K') - rank), outer = -1, inner = -1;
        for (int f = 7; f > king; f--)
            if (rank[f] == 'R') outer = f;
        for (int f = 0; f < king; f++)
            if (rank[f] == 'R') inner = f;
        rights[n++] = (char)((side == 0 ? 'A' : 'a') + outer);
        rights[n++] = (char)((side == 0 ? 'A' : 'a') + inner);
    }
    rights[n] = 0;
    for (int f = 0; f < 8; f++) b[f] = (char)(b[f] - 'A' + 'a');
    snprintf(fen, (size_t)size, "%s/pppppppp/8/8/8/8/PPPPPPPP/%s w %s - 0 1", b, w, rights);
    return 1;
}
