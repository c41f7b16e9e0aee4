#pragma once
// Looking through the database: `list` shows games a page at a time, `find`
// selects games by their tags.
//
// A selection is a list of game numbers in file order. While one is in force,
// `list` numbers its entries 1..found and shows each game with its number in
// the database, which `load` takes. A `find` without conditions selects every
// game again, and every `open` starts without a selection.

void find_forget();  // drops the selection (the database changes)
// For `load next` and `load prev`: the game after (step 1) or before (step
// -1) the one `load` loaded last, among those selected or in the database;
// 0 after saying there is none.
int find_neighbour(int step);
void find_loaded(int number);  // `load` loaded this game

void cmd_list();
void cmd_find();
