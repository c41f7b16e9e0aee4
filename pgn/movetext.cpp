// The move text of a PGN game: its tokens, result markers and moves.
#include "pgn/movetext.h"

#include <cstring>

#include "board/notation.h"
#include "pgn/pgn.h"

static unsigned char pgn_separator_table[256];

int pgn_is_separator(unsigned char c) { return pgn_separator_table[c]; }

void pgn_init_separators() {
    if (pgn_separator_table[' ']) return;
    for (const char *s = " \t.+#!?\r\n"; *s; s++) pgn_separator_table[(unsigned char)*s] = 1;
    pgn_separator_table[0] = 1;
}

// The next main-line token of text[*at .. length), or 0 at the end of the text.
int pgn_next_token(const char *text, size_t length, size_t *at, PGN_SCAN *scan, const char **token,
                   size_t *token_length) {
    size_t i = *at;
    while (i < length && !scan->rest_of_line) {
        unsigned char c = (unsigned char)text[i];
        if (pgn_is_separator(c)) {
            i++;
            continue;
        }
        if (scan->comment_depth == 0) {
            if (c == ';') {
                scan->rest_of_line = 1;
                break;
            }
            if (c == '(') {
                scan->variation_depth++;
                i++;
                continue;
            }
            if (c == ')') {
                if (scan->variation_depth > 0) scan->variation_depth--;
                i++;
                continue;
            }
        }
        size_t begin = i;
        int opens = 0, closes = 0;
        for (; i < length && !pgn_is_separator((unsigned char)text[i]); i++) {
            char ch = text[i];
            if (ch == '{')
                opens = 1;
            else if (ch == '}')
                closes = 1;
            else if (scan->comment_depth == 0 && !opens && (ch == '(' || ch == ')' || ch == ';'))
                break;
        }
        if (opens) scan->comment_depth++;
        if (closes) {
            // A stray '}' outside any comment must not hide the rest of the game.
            if (scan->comment_depth > 0) scan->comment_depth--;
            continue;
        }
        if (scan->comment_depth > 0 || scan->variation_depth > 0) continue;
        *token = text + begin;
        *token_length = i - begin;
        *at = i;
        return 1;
    }
    *at = length;
    return 0;
}

int pgn_is_result_marker(const char *token, size_t length) {
    switch (length) {
    case 1: return token[0] == '*';
    case 3: return !memcmp(token, "1-0", 3) || !memcmp(token, "0-1", 3);
    case 7: return !memcmp(token, "1/2-1/2", 7);
    default: return 0;
    }
}

static int pgn_is_file(char c) { return c >= 'a' && c <= 'h'; }
static int pgn_is_rank(char c) { return c >= '1' && c <= '8'; }

static int pgn_is_piece_letter(char c) { return c == 'K' || c == 'Q' || c == 'R' || c == 'B' || c == 'N' || c == 'P'; }

// A token shaped like a move in SAN, LSAN or coordinates (e4, Nbd2, exd5,
// e8=Q, O-O, Ng1-f3, e7e8q), legal or not. Move numbers, annotations and the
// pieces of an "e.p." are not.
int pgn_looks_like_move(const char *t, size_t n) {
    if (n < 2 || n > 8) return 0;
    if (t[0] == 'O' || t[0] == '0')
        return (n == 3 && (!memcmp(t, "O-O", 3) || !memcmp(t, "0-0", 3))) ||
               (n == 5 && (!memcmp(t, "O-O-O", 5) || !memcmp(t, "0-0-0", 5)));
    size_t i = pgn_is_piece_letter(t[0]) ? 1 : 0;
    if (!i && !pgn_is_file(t[0])) return 0;
    char last = t[n - 1];
    if (n >= i + 3 && (pgn_is_piece_letter(last) || last == 'q' || last == 'r' || last == 'b' || last == 'n')) {
        n--;
        if (t[n - 1] == '=') n--;
    }
    if (n < i + 2 || !pgn_is_file(t[n - 2]) || !pgn_is_rank(t[n - 1])) return 0;
    n -= 2;
    if (i < n && pgn_is_file(t[i])) i++;
    if (i < n && pgn_is_rank(t[i])) i++;
    if (i < n && (t[i] == 'x' || t[i] == ':' || t[i] == '-')) i++;
    return i == n;
}

// 1 when the text holds a result marker as a main-line token. Tokens after
// the marker do not matter: the game ends with it. With `plies`, the tokens
// before it that look like moves are counted into it.
int pgn_scan_for_result(const char *text, size_t length, PGN_SCAN *scan, int32_t *plies) {
    size_t at = 0, token_length;
    const char *token;
    while (pgn_next_token(text, length, &at, scan, &token, &token_length)) {
        if (pgn_is_result_marker(token, token_length)) return 1;
        if (plies && pgn_looks_like_move(token, token_length)) ++*plies;
    }
    return 0;
}

// Blanks an "e.p." written after an en-passant capture (exd6 e.p., exd6e.p.):
// it names no move of its own.
void pgn_blank_en_passant_marks(char *text, size_t length) {
    for (char *p = text; (p = (char *)memmem(p, length - (size_t)(p - text), "e.p.", 4)) != nullptr; p += 4) {
        char before = p > text ? p[-1] : ' ';
        char after = p[4];
        int after_ok = !((after >= 'a' && after <= 'z') || (after >= 'A' && after <= 'Z') || (after >= '0' && after <= '9'));
        if ((before == '3' || before == '6' || before == ' ' || before == '\t') && after_ok) memset(p, ' ', 4);
    }
}

// The move a token names when it names exactly one legal move, else 0. PGN
// move text is SAN (LSAN reads through the same parser); coordinate moves, as
// `save` writes them in coordinate notation, are read too.
MOVE pgn_token_move(const char *token) {
    int kept = notation;
    notation = NOTATION_SAN;
    char copy[16];
    strcpy(copy, token);
    MOVE move = (MOVE)parse_move(copy, 0);
    if (!move) {
        notation = NOTATION_COORDINATE;
        strcpy(copy, token);
        move = (MOVE)parse_move(copy, 0);
    }
    notation = kept;
    return move;
}

// Whether a token that is no legal move here was meant as one (e4, Nxe9,
// Ke3, xyz), as against a move number, an annotation ($1, =, +-) or a
// lone letter (N for a novelty), and if so why it cannot be played.
int pgn_failed_move_reason(const char *token, size_t length) {
    char c = token[0];
    int letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!(letter && length >= 2) && !pgn_looks_like_move(token, length)) return 0;
    if (length > PGN_TOKEN_MAX) return PGN_MOVE_UNREADABLE;
    char text[PGN_TOKEN_MAX + 1];
    memcpy(text, token, length);
    text[length] = 0;
    // Read as the replay reads it: SAN first, then coordinates.
    int kept = notation;
    notation = NOTATION_SAN;
    int fits = parse_move_fits(text);
    notation = kept;
    if (fits < 0) return PGN_MOVE_UNREADABLE;
    if (fits == 0) return PGN_MOVE_ILLEGAL;
    if (fits > 1) return PGN_MOVE_AMBIGUOUS;
    return 0;  // one legal move that did not fit on the game stack
}
