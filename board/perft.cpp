// Board checking tools: perft and divide counts, the generator speed test,
// the colour-mirrored position and the consistency check.
#include "board/perft.h"

#include <cstdlib>
#include <cstring>

#include "base/clock.h"
#include "base/input.h"
#include "base/print.h"
#include "base/session.h"
#include "base/tokens.h"
#include "board/attacks.h"
#include "board/makemove.h"
#include "board/movegen.h"

// Each level writes its list right after its parent's, so a line of depth d
// needs at most d * MAX_MOVES entries of move_stack.
// Set when a line typed at the terminal stops a count: every level then
// returns at once, and the count is reported as cut short.
static int perft_stopped = 0;
static unsigned perft_polls = 0;

uint64_t perft_count(int depth, MOVE *list) {
    if (depth == 0) return 1;
    if (depth >= 3 && (++perft_polls & 63) == 0 && long_command_stopped()) perft_stopped = 1;
    if (perft_stopped) return 0;
    BITBOARD checkers = attackers(board.king_square[(int)board.side_to_move], board.opponent);
    MOVE *end = checkers ? gen_evasions(list, checkers) : gen_moves(list);
    uint64_t count = 0;
    if (depth == 1) {
        for (MOVE *m = list; m < end; m++)
            if (make_move(*m)) {
                count++;
                unmake_move();
            }
    } else {
        for (MOVE *m = list; m < end && !perft_stopped; m++)
            if (make_move(*m)) {
                count += perft_count(depth - 1, end);
                unmake_move();
            }
    }
    return count;
}

static_assert(63 * MAX_MOVES <= MOVE_STACK_SIZE, "a perft line of depth 63 must fit in move_stack");

// The depth argument of perft and divide, or 0 after printing why not.
static int perft_depth_argument(const char *usage) {
    if (token_count != 2) {
        print("%s", usage);
        return 0;
    }
    long long depth = read_number(tokens[1]);
    if (depth < 1 || depth > 63) {
        print("Depth must be between 1 and 63.\n");
        return 0;
    }
    return (int)depth;
}

// The line that ends a count: a count cut short by typed input says so
// instead of passing for the whole.
static void perft_report(uint64_t count, int start) {
    if (perft_stopped)
        print("Stopped: moves=%L counted so far, time=%T\n", count, clock_ms() - start);
    else
        print("moves=%L time=%T\n", count, clock_ms() - start);
    perft_stopped = 0;
}

void cmd_perft() {
    int depth = perft_depth_argument("Usage: perft depth\n");
    if (!depth) return;
    int start = clock_ms();
    perft_stopped = 0;
    uint64_t count = perft_count(depth, board.move_stack);
    perft_report(count, start);
}

void cmd_divide() {
    int depth = perft_depth_argument("Usage: divide depth\n");
    if (!depth) return;
    MOVE root[MAX_MOVES];
    MOVE *end = gen_moves(root);
    legal_moves(root, &end);
    int start = clock_ms();
    uint64_t total = 0;
    perft_stopped = 0;
    for (MOVE *m = root; m < end; m++) {
        if (depth >= 3 && long_command_stopped()) perft_stopped = 1;
        if (perft_stopped) break;
        make_move(*m);
        uint64_t count = perft_count(depth - 1, board.move_stack);
        unmake_move();
        if (perft_stopped) break;  // this move's count is not whole
        print("%5M=%L\n", *m, count);
        total += count;
    }
    perft_report(total, start);
}

void perft_divide_uci(int depth) {
    MOVE root[MAX_MOVES];
    MOVE *end = gen_moves(root);
    legal_moves(root, &end);
    uint64_t total = 0;
    perft_stopped = 0;
    for (MOVE *m = root; m < end && depth > 0; m++) {
        make_move(*m);
        uint64_t count = perft_count(depth - 1, board.move_stack);
        unmake_move();
        if (perft_stopped) break;
        print("%M: %L\n", *m, count);
        total += count;
    }
    if (perft_stopped) print("info string perft stopped: %L nodes counted so far\n", total);
    perft_stopped = 0;
    print("\nNodes searched: %L\n\n", total);
}

void cmd_perf() {
    if (token_count != 2) {
        print("Usage: perf iterations\n");
        return;
    }
    // A negative count runs nothing, and so counts nothing; a huge one is
    // read as the largest the number reader gives.
    long long iterations = read_number(tokens[1]);
    if (iterations < 0) iterations = 0;
    MOVE list[MAX_MOVES];
    int start = clock_ms();
    long long done = 0;
    for (; done < iterations; done++) {
        if ((done & 0xFFFF) == 0xFFFF && long_command_stopped()) break;
        gen_moves(list);
    }
    if (done < iterations) print("Stopped after %L of %L iterations.\n", (uint64_t)done, (uint64_t)iterations);
    iterations = done;
    int generated = (int)(gen_moves(list) - list);
    int elapsed = clock_ms() - start;
    // Below the clock's resolution the run counts as 1 ms: the rate shown is
    // then a lower bound instead of a division by zero.
    if (elapsed < 1) elapsed = 1;
    double total = (double)iterations * generated;
    print("moves=%L rate=%.2f\n", (uint64_t)iterations * (uint64_t)generated, total / elapsed / 1000.0);
}

void flip_position() {
    // 1-3. Side, en-passant square and castling rights change colour.
    COLOR side = board.side_to_move;
    board.side_to_move = board.opponent;
    board.opponent = side;
    if (board.ep_square != OFF_BOARD) board.ep_square ^= 56;
    int cs = board.castle_status;
    board.castle_status = ((cs & 5) << 1) | ((cs >> 1) & 5);
    SQUARE rooks[CASTLE_RIGHTS];
    for (int r = 0; r < CASTLE_RIGHTS; r++) rooks[r ^ 1] = board.castle_rook[r] ^ 56;
    memcpy(board.castle_rook, rooks, sizeof rooks);
    // 4. Ranks 1-4 trade places with ranks 8-5, and every piece its colour.
    for (int s = 0; s < 32; s++) {
        PIECE p = board.piece[s];
        COLOR c = board.color[s];
        board.piece[s] = board.piece[s ^ 56];
        board.color[s] = board.color[s ^ 56];
        board.piece[s ^ 56] = p;
        board.color[s ^ 56] = c;
        if (board.color[s] != NO_SIDE) board.color[s] ^= 1;
        if (board.color[s ^ 56] != NO_SIDE) board.color[s ^ 56] ^= 1;
    }
    // 5.
    rebuild_bitboards();
    castle_setup();
    rebuild_hashkeys();
}

void cmd_flip() {
    flip_position();
    // The moves on the game stack belong to the unflipped position and could
    // not be taken back here.
    board.game_top = board.game_stack;
}

// The fields verify compares: those the incremental code keeps.
struct BOARD_DERIVED {
    BITBOARD occupied_bb;
    BITBOARD color_bb[2];
    BITBOARD piece_bb[6];
    int32_t piece_count[2];
    HASHKEY hashkey;
    HASHKEY pawn_hashkey;
};

static BOARD_DERIVED board_derived() {
    BOARD_DERIVED d;
    d.occupied_bb = board.occupied_bb;
    for (int c = 0; c < 2; c++) d.color_bb[c] = board.color_bb[c];
    for (int p = 0; p < 6; p++) d.piece_bb[p] = board.piece_bb[p];
    for (int c = 0; c < 2; c++) d.piece_count[c] = board.piece_count[c];
    d.hashkey = board.hashkey;
    d.pawn_hashkey = board.pawn_hashkey;
    return d;
}

void verify_board() {
    // 1-2.
    BOARD_DERIVED stored = board_derived();
    rebuild_bitboards();
    rebuild_hashkeys();
    BOARD_DERIVED fresh = board_derived();
    // 3.
    int differences = 0;
    if (stored.occupied_bb != fresh.occupied_bb) {
        print("occupied_bb:\n%lI", stored.occupied_bb, fresh.occupied_bb);
        differences++;
    }
    for (int c = 0; c < 2; c++)
        if (stored.color_bb[c] != fresh.color_bb[c]) {
            print("color_bb[%C]:\n%lI", c, stored.color_bb[c], fresh.color_bb[c]);
            differences++;
        }
    for (int p = 0; p < 6; p++)
        if (stored.piece_bb[p] != fresh.piece_bb[p]) {
            print("piece_bb[%P]:\n%lI", p, stored.piece_bb[p], fresh.piece_bb[p]);
            differences++;
        }
    for (int c = 0; c < 2; c++)
        if (stored.piece_count[c] != fresh.piece_count[c]) {
            print("piece_count[%C]: %i %i\n", c, stored.piece_count[c], fresh.piece_count[c]);
            differences++;
        }
    if (stored.hashkey != fresh.hashkey) {
        print("hashkey:\n%lI", stored.hashkey, fresh.hashkey);
        differences++;
    }
    if (stored.pawn_hashkey != fresh.pawn_hashkey) {
        print("pawn_hashkey:\n%lI", stored.pawn_hashkey, fresh.pawn_hashkey);
        differences++;
    }
    // 4.
    if (!differences) return;
    // 5. The dump: the board, the one search thread (0), the moves on the game
    // stack and the last of them. A difference is a failure, so the exit
    // status says so.
    int moves = game_moves_made();
    if (moves > 0) {
        MOVE last = board.game_top[-1].move;
        print("%Bcpu %i: %i %S%S\n", &board, 0, moves, move_from(last), move_to(last));
    } else {
        print("%Bcpu %i: %i\n", &board, 0, moves);
    }
    exit(1);
}

void cmd_verify() { verify_board(); }
