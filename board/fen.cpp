// Setting up a position from FEN, and recomputing the derived board fields.
#include <cstring>

#include "base/print.h"
#include "base/session.h"
#include "board/board.h"
#include "board/gameend.h"
#include "board/movegen.h"

// Turns a FEN into the global board. The text is parsed into a scratch record, copied to the
// board, and the bitboards and keys are derived from it; only then is the position checked for
// legality, since that check reads the bitboards and king squares. A refusal at either stage sets
// up the start position by a nested set_position call and returns 0. The one-bit table and Zobrist
// keys must exist before the first call.
static const char START_FEN[] = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// Derives everything from the piece and color arrays alone, so those must be right first.
void rebuild_bitboards() {
    memset(board.piece_bb, 0, sizeof board.piece_bb);
    memset(board.color_bb, 0, sizeof board.color_bb);
    board.occupied_bb = 0;
    board.piece_count[WHITE] = board.piece_count[BLACK] = 0;
    for (int s = 0; s < 64; s++) {
        if (board.color[s] == NO_SIDE) continue;
        board.occupied_bb |= square_bb[s];
        board.color_bb[(int)board.color[s]] |= square_bb[s];
        board.piece_bb[board.piece[s]] |= square_bb[s];
        // Counts the king but not the pawns, so the start position gives 8 per side.
        if (board.piece[s] != PAWN) board.piece_count[(int)board.color[s]]++;
    }
    // A missing king yields 63, a real square, so king_square means nothing until the kings have
    // been counted.
    board.king_square[WHITE] = first_bit(board.piece_bb[KING] & board.color_bb[WHITE]);
    board.king_square[BLACK] = first_bit(board.piece_bb[KING] & board.color_bb[BLACK]);
}

void rebuild_hashkeys() {
    HASHKEY key = 0, pawn_key = 0;
    for (int s = 0; s < 64; s++) {
        if (board.color[s] == NO_SIDE) continue;
        HASHKEY z = zobrist_piece[(int)board.color[s]][board.piece[s]][s];
        key ^= z;
        if (board.piece[s] == PAWN) pawn_key ^= z;
    }
    if (board.side_to_move == BLACK) key ^= zobrist_side;
    key ^= board.castle.key[board.castle_status];
    key ^= zobrist_ep[board.ep_square];
    board.hashkey = key;
    board.pawn_hashkey = pawn_key;
}

// The parsed fields of a FEN, filled completely before any of it reaches the board.
struct FEN_SCRATCH {
    PIECE piece[64];
    COLOR color[64];
    COLOR side_to_move;
    SQUARE ep_square;
    int castle_status;
    SQUARE castle_rook[CASTLE_RIGHTS];
    char castle_text[16];  // the castling field's letters, read once the pieces stand
    int castle_letters;
    int fifty_move_count;
    int move_count;
};

enum { FEN_OK = 0 };

// Reads the leading digits of a counter field; the rest of the field is skipped.
static int read_counter(const char *text, size_t *i) {
    long value = 0;
    while (text[*i] >= '0' && text[*i] <= '9') {
        value = value * 10 + (text[*i] - '0');
        if (value > 1000000000L) value = 1000000000L;  // huge counters saturate
        (*i)++;
    }
    while (text[*i] && text[*i] != ' ') (*i)++;
    // The clamp after each digit keeps the value within int. A field without digits, such as "-",
    // gives 0.
    return (int)value;
}

static SQUARE default_castle_rook(int r) { return (r & 1 ? 56 : 0) + (r < 2 ? 7 : 0); }

// The castling field, read against the pieces. Each letter is one right of one
// rook: a file letter (Shredder-FEN, and X-FEN where K or Q would not tell)
// names the rook's file, and the rook's side of the king tells which right;
// K and Q (k and q) name the outermost rook of that side. A file letter naming
// no rook of its colour on the back rank, or a king off its back rank, is
// refused: the right could not be kept. K and Q with no rook on that side, or
// with the king away, are dropped, as many a plain FEN carries KQkq regardless.
static int parse_castling(FEN_SCRATCH *fs, char *error, size_t error_size) {
    for (int i = 0; i < fs->castle_letters; i++) {
        const char c = fs->castle_text[i];
        const int color = (c >= 'a' && c <= 'z') ? BLACK : WHITE, back = color == WHITE ? 0 : 56;
        const char upper = color == BLACK ? (char)(c - 'a' + 'A') : c;
        int king = -1;
        for (int f = 0; f < 8; f++)
            if (fs->piece[back + f] == KING && fs->color[back + f] == color) king = back + f;
        const int file_letter = upper >= 'A' && upper <= 'H';
        if (king < 0) {
            if (!file_letter) continue;
            sprint(error, error_size, "FEN parse error: castle right '%c' without its king on the back rank\n", c);
            return 1;
        }
        int rook = -1, king_side;
        if (file_letter) {
            const int s = back + (upper - 'A');
            if (fs->piece[s] != ROOK || fs->color[s] != color) {
                sprint(error, error_size, "FEN parse error: castle right '%c' without its rook\n", c);
                return 1;
            }
            rook = s;
            king_side = s > king;
        } else {
            king_side = upper == 'K';
            for (int s = king_side ? back + 7 : back; s != king; s += king_side ? -1 : 1)
                if (fs->piece[s] == ROOK && fs->color[s] == color) {
                    rook = s;
                    break;
                }
            if (rook < 0) continue;
        }
        const int r = color + (king_side ? 0 : 2);
        if ((fs->castle_status & (1 << r)) && fs->castle_rook[r] != rook) {
            sprint(error, error_size, "FEN parse error: two castle rights on one side '%c'\n", c);
            return 1;
        }
        fs->castle_status |= 1 << r;
        fs->castle_rook[r] = rook;
    }
    return FEN_OK;
}

// Returns 0 on success, or prints nothing and returns an error code with the
// message text in `error`.
static int parse_fen(const char *text, FEN_SCRATCH *fs, char *error, size_t error_size) {
    for (int s = 0; s < 64; s++) {
        fs->piece[s] = EMPTY;
        fs->color[s] = NO_SIDE;
    }
    fs->side_to_move = WHITE;
    fs->ep_square = OFF_BOARD;
    fs->castle_status = 0;
    fs->castle_letters = 0;
    for (int r = 0; r < CASTLE_RIGHTS; r++) fs->castle_rook[r] = default_castle_rook(r);
    fs->fifty_move_count = 0;
    fs->move_count = 1;

    int field = 0, blanks = 0, rank = 7, file = 0;
    static const char white_letters[] = "PNBRQK", black_letters[] = "pnbrqk";
    for (size_t i = 0; text[i];) {
        char c = text[i];
        if (c == ' ') {
            field++;
            blanks++;
            i++;
            continue;
        }
        switch (field) {
        case 0: {
            if (c == '/') {
                rank--;
                file = 0;
            }
            if (rank < 0 || file > 7) {
                sprint(error, error_size, "FEN parse error: square off board\n");
                return 1;
            }
            const char *w = c ? strchr(white_letters, c) : nullptr;
            const char *b = c ? strchr(black_letters, c) : nullptr;
            if (w || b) {
                int s = file + 8 * rank;
                fs->piece[s] = (PIECE)(w ? w - white_letters : b - black_letters);
                fs->color[s] = w ? WHITE : BLACK;
                file++;
            } else if (c >= '1' && c <= '8') {
                file += c - '0';
            }
            i++;
            break;
        }
        case 1:
            if (c == 'w' || c == 'W')
                fs->side_to_move = WHITE;
            else if (c == 'b' || c == 'B')
                fs->side_to_move = BLACK;
            else {
                sprint(error, error_size, "FEN parse error: bad side to move char '%c'\n", c);
                return 1;
            }
            i++;
            break;
        case 2:
            if (strchr("KQkq", c) || (c >= 'A' && c <= 'H') || (c >= 'a' && c <= 'h')) {
                if (fs->castle_letters < (int)sizeof fs->castle_text) fs->castle_text[fs->castle_letters++] = c;
            } else if (c != '-') {
                sprint(error, error_size, "FEN parse error: bad castle status char '%c'\n", c);
                return 1;
            }
            i++;
            break;
        case 3:
            if (c == '-') {
                i++;
            } else if (c >= 'a' && c <= 'h' && text[i + 1] >= '1' && text[i + 1] <= '8') {
                fs->ep_square = (c - 'a') + 8 * (text[i + 1] - '1');
                i += 2;
            } else {
                sprint(error, error_size, "FEN parse error: bad ep square '%c%c'\n", c, text[i + 1] ? text[i + 1] : ' ');
                return 1;
            }
            break;
        case 4:
            fs->fifty_move_count = read_counter(text, &i);
            break;
        case 5:
            fs->move_count = read_counter(text, &i);
            break;
        default:
            i++;
            break;
        }
    }
    if (blanks < 2) {
        sprint(error, error_size, "FEN parse error: not enough information\n");
        return 1;
    }
    return parse_castling(fs, error, error_size);
}

void (*new_position_hook)(int start_position) = nullptr;

// A new position has no result yet; what the floors above keep of the game
// goes with it too.
static void reset_for_new_position(int start_position) {
    shell.game_over = 0;
    game_result = RESULT_NONE;
    // The test lets positions be set up before a hook is installed.
    if (new_position_hook) new_position_hook(start_position);
}

// Positions no game can reach break the move generator and the search (two
// kings of a colour, a king that can be taken), so they are refused. Returns
// the reason, or nullptr for a position the engine can play from.
static const char *illegal_position_reason() {
    static const char *const names[2] = {"white", "black"};
    // Static because callers get a pointer to it; the next refusal with a formatted message
    // overwrites it.
    static char reason[64];
    // Kings are counted first, as the check test at the end relies on king_square.
    for (int c = WHITE; c <= BLACK; c++) {
        int kings = bit_count(board.piece_bb[KING] & board.color_bb[c]);
        if (kings == 0) {
            sprint(reason, sizeof reason, "%s has no king", names[c]);
            return reason;
        }
        if (kings > 1) {
            sprint(reason, sizeof reason, "%s has %i kings", names[c], kings);
            return reason;
        }
    }
    // The mask is the lowest and the highest byte, squares 0-7 and 56-63.
    if (board.piece_bb[PAWN] & 0xFF000000000000FFULL) return "pawn on the first or last rank";
    for (int c = WHITE; c <= BLACK; c++) {
        if (bit_count(board.color_bb[c]) > 16) {
            sprint(reason, sizeof reason, "%s has more than 16 pieces", names[c]);
            return reason;
        }
        if (bit_count(board.piece_bb[PAWN] & board.color_bb[c]) > 8) {
            sprint(reason, sizeof reason, "%s has more than 8 pawns", names[c]);
            return reason;
        }
    }
    // The side to move could capture this king at once.
    if (is_attacked(board.king_square[(int)board.opponent], board.side_to_move))
        return "the side not to move is in check";
    return nullptr;
}

int set_position(const char *fen) {
    FEN_SCRATCH fs;
    char error[128];
    reset_for_new_position(fen == nullptr);
    if (parse_fen(fen ? fen : START_FEN, &fs, error, sizeof error) != FEN_OK) {
        set_position(nullptr);
        print("%s", error);
        return 0;
    }
    memcpy(board.piece, fs.piece, sizeof board.piece);
    memcpy(board.color, fs.color, sizeof board.color);
    board.side_to_move = fs.side_to_move;
    board.opponent = fs.side_to_move ^ 1;
    board.ep_square = fs.ep_square;
    board.castle_status = fs.castle_status;
    memcpy(board.castle_rook, fs.castle_rook, sizeof board.castle_rook);
    board.fifty_move_count = fs.fifty_move_count;
    board.move_count = fs.move_count;
    rebuild_bitboards();
    castle_setup();
    rebuild_hashkeys();
    board.game_top = board.game_stack;
    if (const char *reason = illegal_position_reason()) {
        set_position(nullptr);
        print("FEN parse error: illegal position: %s\n", reason);
        return 0;
    }
    return 1;
}
