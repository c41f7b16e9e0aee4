#pragma once
// The board check behind the position fuzz target and its regression test:
// set up whatever text arrives as a FEN, then generate, make and take back
// every move two plies deep, checking the board after every step.

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "../support/board_check.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "board/notation.h"
#include "board/perft.h"
#include "eval/eval.h"

// What a position the engine accepted must hold: one king a side on its
// square, the side not to move not in check, incremental fields as rebuilt.
inline const char *position_fault() {
    for (int c = WHITE; c <= BLACK; c++) {
        BITBOARD kings = board.piece_bb[KING] & board.color_bb[c];
        if (bit_count(kings) != 1) return "a side without exactly one king";
        if (board.king_square[c] != first_bit(kings)) return "king_square off its king";
    }
    if (is_attacked(board.king_square[(int)board.opponent], board.side_to_move)) return "side not to move in check";
    if (!board_check_fresh()) return "incremental fields differ from the rebuilt ones";
    return nullptr;
}

// Walks every move to `depth` plies; returns the legal leaves, or sets *fault.
inline uint64_t position_walk(int depth, MOVE *list, const char **fault) {
    if (depth == 0) return 1;
    BITBOARD checkers = attackers(board.king_square[(int)board.side_to_move], board.opponent);
    MOVE *end = checkers ? gen_evasions(list, checkers) : gen_moves(list);
    uint64_t count = 0;
    for (MOVE *m = list; m < end && !*fault; m++) {
        BOARD_CHECK before;
        board_check_take(&before);
        if (!is_valid_move(*m & MOVE_MASK)) {
            *fault = "generated move that is_valid_move refuses";
            return count;
        }
        if (make_move(*m)) {
            if ((*fault = position_fault())) return count;
            count += position_walk(depth - 1, end, fault);
            unmake_move();
        }
        if (!board_check_same(&before)) *fault = "make and unmake did not restore the board";
    }
    return count;
}

inline const char *position_check(const uint8_t *data, size_t size) {
    if (size > 512) return nullptr;
    std::string text((const char *)data, size);
    if (!set_position(text.c_str())) return nullptr;
    if (const char *f = position_fault()) return f;
    const char *fault = nullptr;
    uint64_t walked = position_walk(2, board.move_stack, &fault);
    if (fault) return fault;
    if (perft_count(2, board.move_stack) != walked) return "perft differs from the walk";

    // The legal list, each move's text read back, the evaluation, and the mirror.
    MOVE list[MAX_MOVES];
    MOVE *end = gen_moves(list);
    legal_moves(list, &end);
    if ((uint64_t)(end - list) != position_walk(1, board.move_stack, &fault)) return "legal_moves miscounts";
    for (MOVE *m = list; m < end; m++) {
        char buffer[32];
        snprintf(buffer, sizeof buffer, "%s", move_text(*m & MOVE_MASK));
        if ((MOVE)parse_move(buffer, 0) != (*m & MOVE_MASK)) return "a move's text does not read back as the move";
        if (!is_legal(*m & MOVE_MASK)) return "is_legal refuses a legal move";
    }
    evaluate();
    HASHKEY key = board.hashkey;
    flip_position();
    if (const char *f = position_fault()) return f;
    evaluate();
    flip_position();
    if (board.hashkey != key) return "flipping twice changes the position";
    return nullptr;
}
