#pragma once
// The move text of a PGN game.
//
// Its tokens. The separators are those of the move text: blank, tab,
// '.', '+', '#', '!', '?', the line ends, and a zero byte. A token that holds
// '{' opens a comment and one that holds '}' closes it (and is skipped).
// Outside comments, '(' and ')' open and close a variation wherever they
// stand, and ';' makes the rest of the line a comment. Only tokens outside
// comments and variations reach the caller.

#include <cstddef>
#include <cstdint>

#include "board/board.h"

struct PGN_SCAN {
    int comment_depth;
    int variation_depth;
    int rest_of_line;  // a ';' comment runs to the end of the current line
};

// 1 for the separators of the move text; pgn_init_separators fills the table
// before the first use.
int pgn_is_separator(unsigned char c);
void pgn_init_separators();
// The next main-line token of text[*at .. length), or 0 at the end of the text.
int pgn_next_token(const char *text, size_t length, size_t *at, PGN_SCAN *scan, const char **token,
                   size_t *token_length);
// 1 for "1-0", "0-1", "1/2-1/2" and "*".
int pgn_is_result_marker(const char *token, size_t length);
// A token shaped like a move in SAN, LSAN or coordinates (e4, Nbd2, exd5,
// e8=Q, O-O, Ng1-f3, e7e8q), legal or not. Move numbers, annotations and the
// pieces of an "e.p." are not.
int pgn_looks_like_move(const char *t, size_t n);
// 1 when the text holds a result marker as a main-line token. Tokens after
// the marker do not matter: the game ends with it. With `plies`, the tokens
// before it that look like moves are counted into it.
int pgn_scan_for_result(const char *text, size_t length, PGN_SCAN *scan, int32_t *plies);

enum { PGN_TOKEN_MAX = 15 };  // no move or result marker is longer
// Blanks an "e.p." written after an en-passant capture (exd6 e.p., exd6e.p.):
// it names no move of its own.
void pgn_blank_en_passant_marks(char *text, size_t length);
// The move a token names when it names exactly one legal move, else 0. PGN
// move text is SAN (LSAN reads through the same parser); coordinate moves, as
// `save` writes them in coordinate notation, are read too.
MOVE pgn_token_move(const char *token);
// Whether a token that is no legal move here was meant as one (e4, Nxe9,
// Ke3, xyz), as against a move number, an annotation ($1, =, +-) or a
// lone letter (N for a novelty), and if so why it cannot be played: 0 or
// one of PGN_MOVE_* (pgn/pgn.h).
int pgn_failed_move_reason(const char *token, size_t length);
