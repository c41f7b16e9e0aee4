#pragma once
// The console's own commands, several of them shared with the xboard, UCI
// and analysis tables (new, undo, setboard, quit).

void cmd_help();
void cmd_moves();
void cmd_history();
void cmd_new();  // also the UCI `ucinewgame`
void cmd_undo();
void cmd_setboard();
void cmd_setfen();
void cmd_omin();
void cmd_quit();
void cmd_bench_without_book();  // the console's `bench`
