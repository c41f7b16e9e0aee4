// Move text in the three notations and the move parser.
#include "board/notation.h"

#include <cstring>

#include "base/print.h"
#include "base/session.h"
#include "base/tokens.h"
#include "board/gameend.h"
#include "board/makemove.h"
#include "board/movegen.h"

int notation = NOTATION_SAN;

MOVE (*notation_continuation)() = nullptr;

static const char PIECE_LETTERS[] = "PNBRQK";

enum { MOVE_TEXT_SIZE = 32, LIST_TEXT_SIZE = 1024, PIECE_TEXT_SIZE = 32 };

// Longest text the parser messages echo, so that the message stays one line
// within the print limit whatever was typed.
enum { ECHO_MAX = 400 };

// The parser's legal moves, kept while the position (its hashkey) stays the same.
static struct {
    int valid;
    HASHKEY hashkey;
    int count;
    MOVE moves[MAX_MOVES];
} notation_parse_cache;

static char *notation_square(char *p, SQUARE s) {
    *p++ = (char)('a' + (s & 7));
    *p++ = (char)('1' + ((s >> 3) & 7));
    return p;
}

static char notation_promotion_letter(int promotion) {
    return promotion >= KNIGHT && promotion <= QUEEN ? PIECE_LETTERS[promotion] : 0;
}

// A move on top of the game needs a free game entry; the stack keeps a reserve
// for the search, so this only fails on a board already at its limit.
static int notation_stack_room(int plies) {
    return board.game_top + plies < board.game_stack + GAME_STACK_SIZE;
}

// Castling is written as the king's move in standard chess and as the king
// taking its own rook in Chess960, whichever of the two the move word holds.
// An xboard GUI in Chess960 reads and sends castling as O-O and O-O-O.
static void notation_coordinate(char *p, MOVE m) {
    if (chess960 && (shell.mode == MODE_XBOARD || shell.mode == MODE_XBOARD_ANALYZE) && move_is_castle(m)) {
        strcpy(p, move_to(m) > move_from(m) ? "O-O" : "O-O-O");
        return;
    }
    p = notation_square(p, move_from(m));
    if (move_is_castle(m))
        p = notation_square(p, chess960 ? castle_rook_from(m) : castle_king_to(m));
    else
        p = notation_square(p, move_to(m));
    char promotion = notation_promotion_letter(move_promotion(m));
    if (promotion) *p++ = promotion;
    *p = 0;
}

static void notation_lsan(char *p, MOVE m) {
    SQUARE from = move_from(m), to = move_to(m);
    int kind = board.piece[from];
    // The king onto its own rook reads as no move in this form.
    if (kind == KING && board.color[to] == board.color[from]) {
        strcpy(p, to > from ? "O-O" : "O-O-O");
        return;
    }
    if (kind != PAWN && kind < EMPTY) *p++ = PIECE_LETTERS[kind];
    p = notation_square(p, from);
    int capture = board.piece[to] != EMPTY || (kind == PAWN && to == board.ep_square);
    *p++ = capture ? 'x' : '-';
    p = notation_square(p, to);
    char promotion = notation_promotion_letter(move_promotion(m));
    if (promotion) *p++ = promotion;
    *p = 0;
}

// '#' or '+' for the side now to move, or nothing when it is not in check.
// Evasions other than king moves are pseudo-legal, so they are filtered first:
// a pinned piece that could take the checker does not save the king.
static char notation_check_mark() {
    if (!in_check()) return 0;
    MOVE list[MAX_MOVES];
    BITBOARD checkers = attackers(board.king_square[(int)board.side_to_move], board.opponent);
    MOVE *end = gen_evasions(list, checkers);
    legal_moves(list, &end);
    return end == list ? '#' : '+';
}

static void notation_san_piece(char *text, MOVE m) {
    SQUARE from = move_from(m), to = move_to(m);
    MOVE word = m & MOVE_MASK;
    int kind = board.piece[from];
    if (kind >= EMPTY || board.color[from] != board.side_to_move || !is_valid_move(word)) {
        sprint(text, MOVE_TEXT_SIZE, "ILL(%S%S,%i)", from, to, (int)(m >> 15));
        return;
    }

    // Step 1-2: the legal moves of the same kind to the same square.
    MOVE list[MAX_MOVES];
    MOVE *end = gen_moves(list);
    int n = 0, same_rank = 0, same_file = 0;
    for (MOVE *l = list; l < end; l++) {
        SQUARE f = move_from(*l);
        if (move_to(*l) != to || board.piece[f] != kind || !is_legal(*l)) continue;
        n++;
        if ((f >> 3) == (from >> 3)) same_rank++;
        if ((f & 7) == (from & 7)) same_file++;
    }

    // Step 3-4: the file is preferred, the rank when the file does not tell.
    char *p = text;
    *p++ = PIECE_LETTERS[kind];
    if (n > 1) {
        if (same_rank >= 2 || same_file == 1) *p++ = (char)('a' + (from & 7));
        if (same_file >= 2) *p++ = (char)('1' + (from >> 3));
    }
    if (board.piece[to] != EMPTY) *p++ = 'x';
    p = notation_square(p, to);
    *p = 0;

    // Step 5-7: legality and the check mark come from playing the move.
    if (!notation_stack_room(1)) {
        if (!is_legal(word)) sprint(text, MOVE_TEXT_SIZE, "ILL(%S%S,%i)", from, to, (int)(m >> 15));
        return;
    }
    if (!make_move(word)) {
        sprint(text, MOVE_TEXT_SIZE, "ILL(%S%S,%i)", from, to, (int)(m >> 15));
        return;
    }
    char mark = notation_check_mark();
    unmake_move();
    if (mark) {
        *p++ = mark;
        *p = 0;
    }
}

static void notation_san(char *text, MOVE m) {
    SQUARE from = move_from(m), to = move_to(m);
    int kind = board.piece[from];
    if (move_is_castle(m)) {
        strcpy(text, to > from ? "O-O" : "O-O-O");
        return;
    }
    if (kind != PAWN) {
        notation_san_piece(text, m);
        return;
    }
    char *p = text;
    if (board.piece[to] != EMPTY || to == board.ep_square) {
        *p++ = (char)('a' + (from & 7));
        *p++ = 'x';
    }
    p = notation_square(p, to);
    char promotion = notation_promotion_letter(move_promotion(m));
    if (promotion) {
        *p++ = '=';
        *p++ = promotion;
    }
    *p = 0;
}

const char *move_text(MOVE m) {
    static char text[MOVE_TEXT_SIZE];
    if ((m & MOVE_MASK) == 0) {
        strcpy(text, "NULL");
        return text;
    }
    switch (notation) {
    case NOTATION_COORDINATE: notation_coordinate(text, m); break;
    case NOTATION_LSAN: notation_lsan(text, m); break;
    default: notation_san(text, m); break;
    }
    return text;
}

// Appends one piece to the list text; a piece that does not fit is dropped, and
// the caller stops there, so a long list is cut after its last whole move.
static int notation_append(char *text, size_t *len, const char *piece) {
    size_t n = strlen(piece);
    if (*len + n >= LIST_TEXT_SIZE) return 0;
    memcpy(text + *len, piece, n + 1);
    *len += n;
    return 1;
}

// Appends the move number when White is to move (with a blank before it
// unless it starts the text), then the move.
static int notation_append_move(char *text, size_t *len, MOVE m, int blank) {
    char piece[PIECE_TEXT_SIZE * 2];
    size_t k = 0;
    if (blank) piece[k++] = ' ';
    piece[k] = 0;
    if (board.side_to_move == WHITE) sprint(piece + k, PIECE_TEXT_SIZE, "%i. ", board.move_count);
    k = strlen(piece);
    sprint(piece + k, PIECE_TEXT_SIZE, "%s", move_text(m));
    return notation_append(text, len, piece);
}

const char *move_list_text(const MOVE *list) {
    static char text[LIST_TEXT_SIZE];
    size_t len = 0;
    text[0] = 0;

    // Step 1: coordinate lists are the moves alone.
    if (notation == NOTATION_COORDINATE) {
        for (const MOVE *m = list; *m; m++) {
            char piece[PIECE_TEXT_SIZE];
            sprint(piece, sizeof piece, len ? " %s" : "%s", move_text(*m));
            if (!notation_append(text, &len, piece)) break;
        }
        return text;
    }

    int saved_result = game_result, saved_over = shell.game_over;
    int played = 0;

    // Step 2: the list itself, with move numbers.
    if (board.side_to_move == BLACK) {
        char piece[PIECE_TEXT_SIZE];
        sprint(piece, sizeof piece, "%i... ", board.move_count);
        notation_append(text, &len, piece);
    }
    int complete = 1;
    for (const MOVE *m = list; *m; m++) {
        MOVE word = *m & MOVE_MASK;
        if (!is_valid_move(word) || !notation_stack_room(2) ||
            !notation_append_move(text, &len, *m, m != list)) {
            complete = 0;
            break;
        }
        if (!make_move(word)) {
            complete = 0;
            break;
        }
        played++;
    }

    // Step 3: the continuation from the transposition table.
    if (complete && notation_continuation) {
        MOVE m = notation_continuation();
        while (m && is_valid_move(m) && is_legal(m) && notation_stack_room(2)) {
            if (!notation_append_move(text, &len, m, len > 0 && text[len - 1] != ' ')) break;
            make_move(m);
            played++;
            m = notation_continuation();
            if (gameend_occurrences() >= 2) break;
            game_result = RESULT_NONE;
            if (game_end(0)) break;
        }
    }

    // Step 4: the board and the game's result as they were.
    while (played-- > 0) unmake_move();
    game_result = saved_result;
    shell.game_over = saved_over;
    return text;
}

// The pattern a typed move is matched against; -1 means "any" (for the
// destination: none, so nothing matches).
struct NOTATION_PATTERN {
    int piece, from, to, promotion, file, rank;
    int castle;      // 1 king side, 2 queen side (O-O, O-O-O)
    int coordinate;  // read as coordinates: castling by either of its squares
};

static int notation_promotion_piece(char c) {
    switch (c) {
    case 'n': case 'N': return KNIGHT;
    case 'b': case 'B': return BISHOP;
    case 'r': case 'R': return ROOK;
    case 'q': case 'Q': return QUEEN;
    default: return -1;
    }
}

static int notation_is_file(char c) { return c >= 'a' && c <= 'h'; }
static int notation_is_rank(char c) { return c >= '1' && c <= '8'; }

static void notation_parse_coordinate(const char *text, NOTATION_PATTERN *pat) {
    size_t n = strlen(text);
    if (n != 4 && n != 5) return;
    if (!notation_is_file(text[0]) || !notation_is_rank(text[1]) || !notation_is_file(text[2]) ||
        !notation_is_rank(text[3]))
        return;
    pat->from = (text[0] - 'a') + 8 * (text[1] - '1');
    pat->to = (text[2] - 'a') + 8 * (text[3] - '1');
    pat->coordinate = 1;
    if (n == 5) pat->promotion = notation_promotion_piece(text[4]);
}

// SAN and LSAN, read from the end of the text backwards.
static void notation_parse_algebraic(const char *text, NOTATION_PATTERN *pat) {
    char copy[8];
    size_t n = strlen(text);
    if (n > 7) return;
    memcpy(copy, text, n + 1);
    char *mark = strchr(copy, '+');
    if (!mark) mark = strchr(copy, '#');
    if (mark) *mark = 0;

    // Castling, from wherever king and rook start.
    if (!strcmp(copy, "o-o") || !strcmp(copy, "O-O") || !strcmp(copy, "0-0")) {
        pat->piece = KING;
        pat->castle = 1;
        pat->to = 0;
        return;
    }
    if (!strcmp(copy, "o-o-o") || !strcmp(copy, "O-O-O") || !strcmp(copy, "0-0-0")) {
        pat->piece = KING;
        pat->castle = 2;
        pat->to = 0;
        return;
    }
    pat->piece = PAWN;

    n = strlen(copy);
    if (n < 2) return;
    char *equals = strchr(copy, '=');
    if (equals) {
        memmove(equals, equals + 1, strlen(equals));
        n--;
    }
    if (n > 0 && notation_promotion_piece(copy[n - 1]) >= 0) {
        pat->promotion = notation_promotion_piece(copy[n - 1]);
        copy[--n] = 0;
    }
    if (n < 2 || !notation_is_file(copy[n - 2]) || !notation_is_rank(copy[n - 1])) return;
    int to = (copy[n - 2] - 'a') + 8 * (copy[n - 1] - '1');
    n -= 2;
    if (n > 0 && (copy[n - 1] == 'x' || copy[n - 1] == '-')) n--;
    if (n > 0 && notation_is_rank(copy[n - 1])) pat->rank = copy[--n] - '1';
    if (n > 0 && notation_is_file(copy[n - 1])) pat->file = copy[--n] - 'a';
    if (n > 0) {
        const char *kind = strchr("PNBRQK", copy[n - 1]);
        const char *lower = strchr("pnbrqk", copy[n - 1]);
        if (copy[n - 1] && (kind || lower)) {
            pat->piece = (int)(kind ? kind - "PNBRQK" : lower - "pnbrqk");
            n--;
        }
    }
    // Anything left over is no part of a move: the text is unrecognizable.
    if (n > 0) return;
    pat->to = to;
}

static void notation_fill_cache() {
    if (notation_parse_cache.valid && notation_parse_cache.hashkey == board.hashkey) return;
    MOVE *end = gen_moves(notation_parse_cache.moves);
    legal_moves(notation_parse_cache.moves, &end);
    notation_parse_cache.count = (int)(end - notation_parse_cache.moves);
    notation_parse_cache.hashkey = board.hashkey;
    notation_parse_cache.valid = 1;
}

// The other square a castling move is written with in coordinates: the rook's
// for the king's move, the king's destination for the king onto its rook.
static int notation_castle_other_square(MOVE m) {
    return move_to(m) == castle_king_to(m) ? castle_rook_from(m) : castle_king_to(m);
}

// Counts the legal moves that fit the pattern and keeps the last of them.
// Coordinates name a castling move by the square its word holds or, when no
// move fits so, by the other way of writing it.
static int notation_count_fits(const NOTATION_PATTERN *pat, MOVE *found, int other_square = 0) {
    int fits = 0;
    if (pat->to < 0) return 0;
    notation_fill_cache();
    for (int i = 0; i < notation_parse_cache.count; i++) {
        MOVE m = notation_parse_cache.moves[i];
        SQUARE from = move_from(m);
        if (pat->castle) {
            if (!move_is_castle(m) || (move_to(m) > from ? 1 : 2) != pat->castle) continue;
            fits++;
            *found = m;
            continue;
        }
        if (other_square) {
            if (!move_is_castle(m) || notation_castle_other_square(m) != pat->to) continue;
        } else if (move_to(m) != pat->to) {
            continue;
        }
        if (pat->piece >= 0 && board.piece[from] != pat->piece) continue;
        if (pat->promotion >= 0 && move_promotion(m) != pat->promotion) continue;
        if (pat->from >= 0 && from != pat->from) continue;
        if (pat->file >= 0 && (from & 7) != pat->file) continue;
        if (pat->rank >= 0 && (from >> 3) != pat->rank) continue;
        fits++;
        *found = m;
    }
    if (fits == 0 && pat->coordinate && !other_square) return notation_count_fits(pat, found, 1);
    return fits;
}

// The text read in the current notation's way first; when that finds no move,
// in the other way (coordinates for SAN and LSAN, algebraic for coordinates),
// so that a move written in any notation is understood when it names exactly
// one legal move.
static int notation_match(const char *text, MOVE *found, int *shaped) {
    NOTATION_PATTERN own = {-1, -1, -1, -1, -1, -1, 0, 0}, other = {-1, -1, -1, -1, -1, -1, 0, 0};
    int coordinate = notation == NOTATION_COORDINATE;
    if (coordinate)
        notation_parse_coordinate(text, &own);
    else
        notation_parse_algebraic(text, &own);
    int fits = notation_count_fits(&own, found);
    if (fits == 0) {
        if (coordinate)
            notation_parse_algebraic(text, &other);
        else
            notation_parse_coordinate(text, &other);
        fits = notation_count_fits(&other, found);
    }
    if (shaped) *shaped = own.to >= 0 || other.to >= 0;
    return fits;
}

int move_text_shaped(const char *text) {
    char word[8];
    size_t n = strcspn(text, " ");
    if (n >= sizeof word) return 0;
    memcpy(word, text, n);
    word[n] = 0;
    MOVE found;
    int shaped;
    notation_match(word, &found, &shaped);
    return shaped;
}

MOVE parse_move_word(const char *word) {
    char text[16];
    size_t n = strlen(word);
    if (n >= sizeof text) return 0;
    memcpy(text, word, n + 1);
    return (MOVE)parse_move(text, 0) & MOVE_MASK;
}

int parse_move_fits(const char *text) {
    MOVE found;
    int shaped;
    int fits = notation_match(text, &found, &shaped);
    return shaped ? fits : -1;
}

int parse_move(char *text, int mode) {
    // Step 1.
    char *blank = strchr(text, ' ');
    if (blank) *blank = 0;

    // Steps 2-5.
    MOVE found = 0;
    int fits = notation_match(text, &found, nullptr);

    // Step 6.
    if (fits != 1) {
        if (mode == 1) {
            if (fits == 0)
                print("Illegal move (unrecognizable): %.*s\n", ECHO_MAX, text);
            else
                print("Illegal move (ambiguous): %.*s\n", ECHO_MAX, text);
        }
        return 0;
    }
    if (mode == 0) return (int)found;
    if (mode == 2) return 1;
    if (game_moves_made() >= GAME_MOVES_MAX) {
        print("Game too long: no room for more moves.\n");
        return 0;
    }
    return make_move(found);
}

void cmd_notation() {
    if (token_count != 2) {
        print("Usage: notation coord[inate]|san|lsan\n");
        return;
    }
    const char *word = tokens[1];
    if (!strcmp(word, "coordinate") || !strcmp(word, "coord"))
        notation = NOTATION_COORDINATE;
    else if (!strcmp(word, "san") || !strcmp(word, "SAN"))
        notation = NOTATION_SAN;
    else if (!strcmp(word, "lsan") || !strcmp(word, "LSAN"))
        notation = NOTATION_LSAN;
}

const char *board_text(const BOARD *b) {
    static char text[512];
    static const char letters[2][7] = {"PNBRQK", "pnbrqk"};
    size_t k = 0;
    k += (size_t)snprintf(text + k, sizeof text - k, "  +-----------------+%s\n", b->side_to_move == BLACK ? " <-" : "");
    for (int rank = 7; rank >= 0; rank--) {
        k += (size_t)snprintf(text + k, sizeof text - k, "%i |", rank + 1);
        for (int file = 0; file < 8; file++) {
            int s = rank * 8 + file;
            char c;
            if (b->piece[s] < EMPTY && (b->color[s] == WHITE || b->color[s] == BLACK))
                c = letters[(int)b->color[s]][b->piece[s]];
            else
                c = (file & 1) == (rank & 1) ? '.' : ' ';
            k += (size_t)snprintf(text + k, sizeof text - k, " %c", c);
        }
        k += (size_t)snprintf(text + k, sizeof text - k, " |\n");
    }
    snprintf(text + k, sizeof text - k, "  +-----------------+%s\n    a b c d e f g h\n",
             b->side_to_move == WHITE ? " <-" : "");
    return text;
}
