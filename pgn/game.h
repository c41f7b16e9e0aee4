#pragma once
// The game on the board as a game of the database.
//
// `load` leaves two things behind: the tags the game was read with, every one
// of them in file order, for the header of `save`; and the whole of its moves,
// the game line, through which `first`, `next`, `prev`, `last` and `goto` move
// the board. The line is checked against the board's game history whenever it
// is used: while the history is a beginning of the line the rest of the line
// is still ahead, and once a move typed or played by the engine leaves it, the
// line becomes the history (the loaded continuation is cut) and the game counts
// as changed. `new`, `setboard` and `setfen` forget the loaded game.

// The `load` command: replays a game, prints its header and, when a move
// cannot be played, where the load stopped and why.
void game_load(int number);
// The board no longer plays the loaded game: its tags are cleared.
void game_forget();

// 1 while the tags of the last loaded game belong to the game on the board.
int game_is_loaded();
// 1 once the moves are no longer those loaded (cut, extended, or the load
// stopped early), so that tags describing the moves no longer hold.
int game_is_changed();
// The tags read with the loaded game, in file order, each name once: a name
// repeated in the header keeps its first place and its last value.
enum { GAME_TAGS_MAX = 256 };
int game_tag_count();
int game_tags_left_out();  // tags of the header that did not fit
const char *game_tag_name(int i);
const char *game_tag_value(int i);
// The value of the first tag of that name, nullptr when there is none.
const char *game_tag(const char *name);

// For `save` of a loaded game the board is browsing: plays the rest of the
// unchanged line and returns how many moves that took, which
// game_line_return takes back again.
int game_line_to_end();
void game_line_return(int moves);
// `undo` takes a move out of the game: the line ends where the board stands.
void game_line_cut();

void cmd_first();
void cmd_next();
void cmd_prev();
void cmd_last();
void cmd_goto();
