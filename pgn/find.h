#pragma once
// Looking through the database: `list` shows games a page at a time, `find`
// selects games by their tags.
//
// A selection is a list of game numbers in file order. While one is in force,
// `list` numbers its entries 1..found and shows each game with its number in
// the database, which `load` takes. A `find` without conditions selects every
// game again, and every `open` starts without a selection.

void find_forget();  // drops the selection (the database changes)

void cmd_list();
void cmd_find();
