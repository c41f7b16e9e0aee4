// Game end detection for the game's real position.
#include "board/gameend.h"

#include <cstdlib>
#include <cstring>

#include "base/print.h"
#include "base/session.h"
#include "board/board.h"
#include "board/movegen.h"

int game_result = RESULT_NONE;

static const char *const RESULT_TEXTS[] = {
    "*",
    "1-0 {White mates}",
    "0-1 {Black mates}",
    "*",
    "*",
    "1/2-1/2 {Stalemate}",
    "1/2-1/2 {Fifty move rule}",
    "1/2-1/2 {Three repetitions}",
    "1/2-1/2 {Draw by insufficient material}",
};

const char *game_result_text(int result) {
    if (result < 0 || result >= (int)(sizeof RESULT_TEXTS / sizeof RESULT_TEXTS[0])) return "*";
    return RESULT_TEXTS[result];
}

// Only positions with the same side to move can repeat, so every other entry
// from four plies back is compared. No position older than the last capture or
// pawn move can come back, which bounds the walk by the fifty-move counter.
int gameend_occurrences() {
    int count = 1;
    int window = board.fifty_move_count + 1;
    int made = game_moves_made();
    if (window > made) window = made;
    for (int plies = 4; plies <= window; plies += 2)
        if (board.game_top[-plies].hashkey == board.hashkey) count++;
    return count;
}

// Neither side can ever mate: no pawn, rook or queen, and at most one minor
// piece each, and those only a lone minor or bishops all on squares of one
// colour. Knight against knight or bishops of opposite colours can still end in
// mate, and a GUI that checks draw claims forfeits a false one.
static int gameend_no_mating_material() {
    if (board.piece_bb[PAWN] | board.piece_bb[ROOK] | board.piece_bb[QUEEN]) return 0;
    BITBOARD minors = board.piece_bb[KNIGHT] | board.piece_bb[BISHOP];
    if (bit_count(minors & board.color_bb[WHITE]) > 1 || bit_count(minors & board.color_bb[BLACK]) > 1) return 0;
    if (bit_count(minors) <= 1) return 1;
    const BITBOARD dark_squares = 0xAA55AA55AA55AA55ULL;
    BITBOARD bishops = board.piece_bb[BISHOP];
    return board.piece_bb[KNIGHT] == 0 && ((bishops & dark_squares) == 0 || (bishops & ~dark_squares) == 0);
}

// Mate and stalemate come first, so a mate on the hundredth half-move is a mate.
static int gameend_decide() {
    MOVE list[MAX_MOVES];
    MOVE *end = gen_moves(list);
    legal_moves(list, &end);
    if (end == list) {
        if (!in_check()) return RESULT_STALEMATE;
        return board.side_to_move == WHITE ? RESULT_BLACK_MATES : RESULT_WHITE_MATES;
    }
    if (board.fifty_move_count >= 100) return RESULT_FIFTY_MOVES;
    if (gameend_occurrences() >= 3) return RESULT_REPETITION;
    if (gameend_no_mating_material()) return RESULT_NO_MATERIAL;
    return RESULT_NONE;
}

int game_end(int report) {
    if (game_result == RESULT_NONE) game_result = gameend_decide();
    if (game_result == RESULT_NONE) return 0;
    if (report) print("%s\n", game_result_text(game_result));
    shell.game_over = 1;
    return 1;
}

struct GAME_SNAPSHOT {
    BOARD board;
    int engine_side, game_over, game_result;
};

GAME_SNAPSHOT *game_snapshot_take() {
    GAME_SNAPSHOT *s = (GAME_SNAPSHOT *)malloc(sizeof(GAME_SNAPSHOT));
    if (!s) return nullptr;
    memcpy(&s->board, &board, sizeof board);
    s->engine_side = shell.engine_side;
    s->game_over = shell.game_over;
    s->game_result = game_result;
    return s;
}

void game_snapshot_restore(GAME_SNAPSHOT *s) {
    if (!s) return;
    memcpy(&board, &s->board, sizeof board);
    shell.engine_side = s->engine_side;
    shell.game_over = s->game_over;
    game_result = s->game_result;
    free(s);
}

void game_snapshot_drop(GAME_SNAPSHOT *s) { free(s); }
