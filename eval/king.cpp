// King safety: attack weight on the king zone, shelter, castling, trapped rook.
#include "eval/king.h"

#include "board/attacks.h"
#include "board/board.h"
#include "eval/bits.h"
#include "eval/params.h"
#include "eval/pawns.h"

// Rooks shut in by their own king on the back rank, by king file (White;
// Black's are the rank mirrors, ranks 8 and 7):
//   king on  a: a1 a2   b: a1 b1 a2   c: a1 b1 c1 a2   d, e: none
//            f: f1 g1 h1 h2   g: g1 h1 h2   h: h1 h2
static const BITBOARD TRAPPED_ROOK_WHITE[8] = {0x0101, 0x0103, 0x0107, 0, 0, 0x80E0, 0x80C0, 0x8080};
static BITBOARD trapped_rook_squares[2][8];

void king_init_tables() {
    for (int f = 0; f < 8; f++) {
        trapped_rook_squares[WHITE][f] = TRAPPED_ROOK_WHITE[f];
        trapped_rook_squares[BLACK][f] = __builtin_bswap64(TRAPPED_ROOK_WHITE[f]);
    }
}

// Squares from which a slider moving in the given directions over empty
// squares reaches the zone: each fill plus one step more.
static BITBOARD king_diagonal_sources(BITBOARD zone, BITBOARD empty) {
    return eval_east(eval_north(fill_ne(zone, empty))) | eval_west(eval_north(fill_nw(zone, empty))) |
           eval_east(eval_south(fill_se(zone, empty))) | eval_west(eval_south(fill_sw(zone, empty)));
}

static BITBOARD king_line_sources(BITBOARD zone, BITBOARD empty) {
    return eval_north(fill_n(zone, empty)) | eval_south(fill_s(zone, empty)) | eval_east(fill_e(zone, empty)) |
           eval_west(fill_w(zone, empty));
}

// White's king-side right is 1 and queen-side 4; Black's are 2 and 8.
static const int CASTLE_KING_SIDE[2] = {CASTLE_WK, CASTLE_BK};
static const int CASTLE_QUEEN_SIDE[2] = {CASTLE_WQ, CASTLE_BQ};

int16_t king_safety(int c) {
    int e = c ^ 1;
    int k = board.king_square[c];
    BITBOARD enemy = board.color_bb[e];
    BITBOARD empty = ~board.occupied_bb;

    // 1. The zone: the king's square and its neighbours.
    BITBOARD zone = square_bb[k] | king_moves_bb[k];

    // 2. Attack weight from enemy pawns, bishops, rooks and queens; a queen
    // that sees the zone both ways counts once.
    BITBOARD enemy_pawns = board.piece_bb[PAWN] & enemy;
    BITBOARD toward = eval_backward(enemy_pawns, c);  // e's pawns step toward c
    BITBOARD pawn_attacks = eval_west(toward) | eval_east(toward);
    BITBOARD diagonal = king_diagonal_sources(zone, empty);
    BITBOARD line = king_line_sources(zone, empty);
    int64_t w = (int64_t)king_attack_weight_of(0) * bit_count(pawn_attacks & zone) +
                (int64_t)king_attack_weight_of(2) * bit_count(board.piece_bb[BISHOP] & enemy & diagonal) +
                3 * bit_count(board.piece_bb[ROOK] & enemy & line) +
                5 * bit_count(board.piece_bb[QUEEN] & enemy & (diagonal | line));
    if (w < 0) w = 0;
    if (w > 40) w = 40;
    int value = king_attack[w];

    // 3. Shelter of the king's wing and the rook it shuts in; in the centre,
    // the castling rights lost and half of each wing's shelter.
    int f = k & 7;
    int wing = f >= 5 ? WING_KING : f <= 3 ? WING_QUEEN : -1;
    if (wing >= 0) {
        value += pawn_info.shelter[c][wing];
        int back_rank = c == WHITE ? 0 : 7;
        if ((k >> 3) == back_rank && (board.piece_bb[ROOK] & board.color_bb[c] & trapped_rook_squares[c][f]))
            value += trapped_rook;
    } else {
        int ks = board.castle_status & CASTLE_KING_SIDE[c], qs = board.castle_status & CASTLE_QUEEN_SIDE[c];
        if (!ks && !qs)
            value += castling_lost[1];
        else if (!ks || !qs)
            value += castling_lost[0];
        value += pawn_info.shelter[c][WING_KING] / 2 + pawn_info.shelter[c][WING_QUEEN] / 2;
    }
    return (int16_t)value;
}

static int king_min(int a, int b) { return a < b ? a : b; }

// Squares not behind the king of color c on rank `rank`: its own rank and the
// ranks toward the enemy.
static BITBOARD king_not_behind(int c, int rank) {
    if (c == WHITE) return ~0ULL << (8 * rank);
    return rank == 7 ? ~0ULL : (1ULL << (8 * (rank + 1))) - 1;
}

void king_zone_begin(KING_ZONE_HITS *z, int c) {
    BITBOARD around = eval_king_spread(square_bb[board.king_square[c]]);
    z->zone = around | eval_forward(around, c);
    z->hit = 0;
    z->attackers = z->units = 0;
}

int king_attack_terms(int c) {
    BITBOARD enemy = board.color_bb[c ^ 1], occupied = board.occupied_bb;
    KING_ZONE_HITS z;
    king_zone_begin(&z, c);
    for (int kind = KNIGHT; kind <= QUEEN; kind++)
        for (BITBOARD b = board.piece_bb[kind] & enemy; b; b &= b - 1) {
            int s = first_bit(b);
            BITBOARD a = kind == KNIGHT   ? knight_moves_bb[s]
                         : kind == BISHOP ? bishop_attacks(s, occupied)
                         : kind == ROOK   ? rook_attacks(s, occupied)
                                          : bishop_attacks(s, occupied) | rook_attacks(s, occupied);
            king_zone_note(&z, kind, a);
        }
    return king_attack_terms_from(c, &z);
}

int king_attack_terms_from(int c, const KING_ZONE_HITS *z) {
    int e = c ^ 1;
    int k = board.king_square[c];
    BITBOARD enemy = board.color_bb[e];

    // Pieces that attack the zone, each with the units of its kind.
    int units = z->units + king_attack_units[4] * bit_count(z->hit);
    int value = z->attackers >= king_attack_units[5] ? king_danger[king_min(units < 0 ? 0 : units, 31)] : 0;

    // The three files around the king (an edge king's are its file and the next two).
    int centre = (k & 7) < 1 ? 1 : (k & 7) > 6 ? 6 : (k & 7);
    BITBOARD ahead = king_not_behind(c, k >> 3);
    BITBOARD own_pawns = board.piece_bb[PAWN] & board.color_bb[c], enemy_pawns = board.piece_bb[PAWN] & enemy;
    bool heavy = (board.piece_bb[ROOK] | board.piece_bb[QUEEN]) & enemy;
    for (int f = centre - 1; f <= centre + 1; f++) {
        BITBOARD file = EVAL_FILE_A << f;
        BITBOARD own = own_pawns & file & ahead, theirs = enemy_pawns & file & ahead;
        // The own pawn least advanced and the enemy pawn nearest to the own side.
        int shield = own ? eval_relative_rank(c == WHITE ? first_bit(own) : eval_highest_bit(own), c) : 0;
        int storm = theirs ? eval_relative_rank(c == WHITE ? first_bit(theirs) : eval_highest_bit(theirs), c) : 0;
        value += king_pawns[0][shield] + king_pawns[1][storm];
        if (heavy && !(own_pawns & file)) value += king_files[(enemy_pawns & file) ? 0 : 1];
    }
    return value;
}
