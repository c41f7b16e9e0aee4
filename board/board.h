#pragma once
// The one position the engine holds.
//
// `board` is a single global record that every subsystem reads directly. It keeps
// the position twice: as square arrays (`piece`, `color`) and as bitboards, plus
// the Zobrist keys of the whole position and of its pawns. `make_move` pushes one
// GAME_ENTRY per move onto `game_stack` (game moves and search moves alike) and
// `unmake_move` pops it, restoring the saved scalars by copy. The search keeps its
// move lists in `move_stack`, one list after another.

#include <cstdint>

typedef uint64_t BITBOARD;
typedef uint64_t HASHKEY;
typedef uint32_t MOVE;
typedef int16_t VALUE;
typedef int8_t COLOR;
typedef uint8_t PIECE;
typedef int32_t SQUARE;

enum { WHITE = 0, BLACK = 1, NO_SIDE = 6 };
enum { PAWN = 0, KNIGHT = 1, BISHOP = 2, ROOK = 3, QUEEN = 4, KING = 5, EMPTY = 6 };
enum { OFF_BOARD = 64 };
enum { CASTLE_WK = 1, CASTLE_BK = 2, CASTLE_WQ = 4, CASTLE_BQ = 8 };
// Right r is bit 1 << r of castle_status: its colour is r & 1, and r < 2 is
// the king side (toward h), r >= 2 the queen side.
enum { CASTLE_RIGHTS = 4 };

// MOVE word: destination bits 0-5, origin bits 6-11, promotion piece bits 12-14,
// ordering score bits 15-31 while the move sits in a list.
inline SQUARE move_to(MOVE m) { return (SQUARE)(m & 63); }
inline SQUARE move_from(MOVE m) { return (SQUARE)((m >> 6) & 63); }
inline int move_promotion(MOVE m) { return (int)((m >> 12) & 7); }
inline MOVE make_move_word(SQUARE from, SQUARE to, int promotion = 0) {
    return (MOVE)(to | (from << 6) | (promotion << 12));
}
enum : MOVE { MOVE_MASK = 0x7fff };

// Room for the longest real games plus a full search line on top of them.
enum { GAME_STACK_SIZE = 8192, SEARCH_PLY_RESERVE = 512,
       GAME_MOVES_MAX = GAME_STACK_SIZE - SEARCH_PLY_RESERVE };
// Every search node keeps at most one full move list (at most 218 moves) here.
enum { MOVE_STACK_SIZE = 65536 };

struct GAME_ENTRY {
    MOVE move;
    PIECE capture;
    // The mover's colour times 8 plus the kind that moved (a promotion's
    // pawn): with the move, `capture` and `ep_square` it tells which pieces
    // the move changed (board/changes.h). Unset for the null move.
    uint8_t mover_piece;  // plus MOVER_CASTLE_960 for castling onto the rook
    SQUARE ep_square;
    int32_t castle_status;
    int32_t fifty_move_count;
    HASHKEY hashkey;
    HASHKEY pawn_hashkey;
};

enum : uint8_t { MOVER_CASTLE_960 = 16 };

// One castling right as the start position fixed it. A right belongs to one
// rook: king and rook end on the g- and f-files (king side) or the c- and
// d-files (queen side) whatever squares they start on. A right with the king
// on the e-file and its rook in the corner is the standard one and moves the
// king two files, as always; every other right is the king taking its own
// rook, so that no move word means two things.
struct CASTLE_RIGHT {
    SQUARE king, rook, king_to, rook_to;
    BITBOARD empty;  // squares both pieces cross or land on, without the two
    BITBOARD path;   // the king's squares, from its own to its destination
    MOVE move;
    int standard;
};

// What the castling rook squares of the position set up imply: the right
// each square's change clears, the key of each set of rights, the rights.
// Kept inside the board so that a copy of the board carries them.
struct CASTLE_RULES {
    uint8_t mask[64];
    int any_960;  // some right is not the standard one
    HASHKEY key[16];
    CASTLE_RIGHT right[CASTLE_RIGHTS];
};

struct BOARD {
    BITBOARD piece_bb[6];
    BITBOARD color_bb[2];
    BITBOARD occupied_bb;
    PIECE piece[64];
    COLOR color[64];
    SQUARE king_square[2];
    int32_t piece_count[2];
    COLOR side_to_move;
    COLOR opponent;
    SQUARE ep_square;
    int32_t castle_status;
    int32_t fifty_move_count;
    HASHKEY hashkey;
    int32_t move_count;
    GAME_ENTRY *game_top;
    GAME_ENTRY game_stack[GAME_STACK_SIZE];
    MOVE move_stack[MOVE_STACK_SIZE];
    HASHKEY pawn_hashkey;  // key of the pawns alone; the pawn entry of eval is keyed by it
    // The square of the rook each castling right belongs to (the corner for a
    // right the position does not have), and what follows from them.
    SQUARE castle_rook[CASTLE_RIGHTS];
    CASTLE_RULES castle;
};

// One board per search thread; the main thread's is the game's.
extern thread_local BOARD board;
// `from` into `to` as far as a search reads it: every field, the game stack
// up to its top (game_top pointing into `to`'s own), but no move lists.
void board_copy(BOARD *to, const BOARD *from);

// The variant of the game: 1 for Chess960 (any of its start positions, either
// side's own). The board plays both alike; it tells how castling is written in
// coordinates and how the castling field of a FEN is written.
extern int chess960;

extern BITBOARD square_bb[64];
extern int lsb_table[64];
extern HASHKEY zobrist_piece[2][6][64];
extern HASHKEY zobrist_ep[65];
extern HASHKEY zobrist_castle[16];
extern HASHKEY zobrist_side;

inline int game_moves_made() { return (int)(board.game_top - board.game_stack); }

// Lowest set bit; 63 for the empty set (folded multiply bit scan), kept to
// check the intrinsic one below.
inline int first_bit_table(BITBOARD x) {
    BITBOARD b = x ^ (x - 1);
    uint32_t f = (uint32_t)b ^ (uint32_t)(b >> 32);
    return lsb_table[(uint32_t)(f * 0x78291ACFu) >> 26];
}
// Lowest set bit; 63 for the empty set. The processor's bit scan: move
// generation calls it once per move.
inline int first_bit(BITBOARD x) { return x ? __builtin_ctzll(x) : 63; }
int last_bit(BITBOARD b);  // highest set bit; 0 for the empty set
inline int bit_count(BITBOARD b) { return __builtin_popcountll(b); }
int bit_count_parallel(BITBOARD b);  // the portable count, kept to check the intrinsic

void init_square_bb();
uint64_t random64();
void init_keys();
// nullptr: the start position. 0 after a refused FEN (reported, and the start
// position set up instead), else 1.
int set_position(const char *fen);
// What else a new position resets (the clocks, the age of the hash entries,
// the side the engine plays) belongs to the floors above: the shell sets this
// at start-up, and set_position calls it first, with 1 for the start position.
extern void (*new_position_hook)(int start_position);
void rebuild_bitboards();
void rebuild_hashkeys();
// Fills board.castle from board.castle_rook and the king squares.
void castle_setup();

// The position as FEN. The castling field is X-FEN (KQkq, a rook's file
// letter in place of K or Q when another rook of that side stands further
// out), which reads as plain FEN for every standard position; with `shredder`
// it is the rook files alone (HAha), White's first, king side first.
const char *board_fen(int shredder);

// The Chess960 start position number n (0..959, 518 the standard one) in the
// usual numbering, as the back rank of White from a to h ("RNBQKBNR").
void chess960_back_rank(int n, char rank[9]);
// The FEN of White's setup `white` and Black's `black` (the same number for
// Chess960, two for its double form), all rights, White to move; 0 when a
// number is out of range.
int chess960_fen(int white, int black, char *fen, int size);
