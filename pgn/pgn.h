#pragma once
// The game database: the games of one PGN file, and their replay on the board.
//
// `open_pgn` reads the file twice: a counting pass finds how many games end in
// a result marker, and a recording pass stores for each of them where it
// starts and its tags (the seven-tag roster and FEN). The file stays open, so
// `load_game` seeks straight to a game and replays its move text through the
// move parser: moves are played onto the board's game history, brace and `;`
// comments, variations and `%` lines are skipped, and every other token (move
// numbers, annotations, moves that are not legal here) is a point where the
// caller's callback may look at the game and stop the replay. The opening book
// builder and the tuner walk the database through that callback.
//
// Both passes and the replay read lines whole, however long; a move-text line
// of more than a mebibyte is handed out in pieces cut between two tokens.
//
// Tags are read by one routine everywhere: a tag line that is not made of
// [Name "value"] tags keeps the tags before its fault, and a name repeated in
// one header keeps its last value. The counting pass counts what it leaves
// out (zero bytes, tag lines that do not read, repeated names), and `open`
// says it once a file.
//
// Where it lives: the database, `load` and the loaded game in pgn/pgn.cpp,
// `open` in pgn/scan.cpp, over the lines of the file (pgn/lines.h), the tag
// section (pgn/tags.h) and the move text (pgn/movetext.h).

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "board/board.h"

struct GAME_RECORD {
    int64_t offset;  // file position from which load starts reading the game (wide: files over 2 GiB)
    int32_t reserved;
    char Event[128], Site[128], Date[128], Round[128], White[128], Black[128], Result[128], FEN[128];
    int32_t plies;    // moves of the move text as open counts them; exact once the game has loaded whole
    int32_t partial;  // 1 once a load stopped at a move it could not play
    char ECO[16];
    char Variant[32];  // "Chess960" (or another name of it) for a Chess960 game
};

// Whether a Variant tag's value names Chess960.
int pgn_variant_is_chess960(const char *name);

extern GAME_RECORD *game_db;  // game_count records, replaced by every successful open
extern int game_count;
extern GAME_RECORD game_tags;  // tags of the game last loaded
extern FILE *pgn_file;         // the file of the last open; nullptr when that failed

// Called by the replay at the points of the move text described for load_game
// (before each move number, and at each other token that is not a legal move);
// a non-zero return stops the replay at once.
typedef int (*REPLAY_CALLBACK)(void *context, GAME_RECORD *tags);

// Game count, or -1 when the file is not opened (it cannot be read, or it is
// binary data without a game): the database before it then stays.
int open_pgn(const char *name);
// 1 when the last open_pgn set the board from a FEN tag of the file.
int pgn_open_set_board();

// Replays game `number` (1-based) from its start position; the callback may be
// nullptr. Returns 0, with the board unchanged, when the game is not replayed:
// a bad number, no database, or a FEN tag that no position can be set from.
int load_game(int number, REPLAY_CALLBACK callback, void *context);
// 1 while the board holds the game last loaded, intact, and that game was cut
// at the game stack's size: it goes on past what was loaded.
int pgn_loaded_game_cut();

// Why a load stopped before the end of the move text.
enum { PGN_MOVE_ILLEGAL = 1, PGN_MOVE_AMBIGUOUS = 2, PGN_MOVE_UNREADABLE = 3 };

// What the `load` command asks of a replay beyond load_game: the game's tag
// lines, in file order, and a stop at the first move that cannot be played
// (where load_game skips it), with the reason and the move's text. The board
// then stands at the last position reached.
struct PGN_LOAD_CHECK {
    void (*tag_line)(const char *line, size_t length);  // the whole line, valid during the call
    int reason;                          // 0, or one of PGN_MOVE_*
    char move_text[16];
};
int load_game_checked(int number, PGN_LOAD_CHECK *check);  // 0 when no game was loaded

// 1 while the board still holds the game last loaded, as its replay left it
// (no move played or taken back since): its Result tag is then still its result.
int pgn_loaded_game_intact();
// The result the loaded game ended with: its Result tag when that is one of
// the four result markers, else the marker its move text ended at; nullptr
// when it has neither.
const char *pgn_loaded_result();
// The board no longer holds the game last loaded.
void pgn_loaded_game_forget();

// The tags and load state of the game on the board. Commands that replay
// other games (bookc, tune) keep them and put them back with the board, so a
// later `save` still writes the game being played under its own tags.
struct PGN_LOADED_GAME {
    GAME_RECORD tags;
    int64_t plies;
    HASHKEY start_key, final_key;
    char marker[8];
    int cut;
};
void pgn_loaded_game_take(PGN_LOADED_GAME *saved);
void pgn_loaded_game_restore(const PGN_LOADED_GAME *saved);

void cmd_open();
void cmd_load();
void cmd_save();
