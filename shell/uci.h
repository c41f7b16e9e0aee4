#pragma once
// The UCI protocol: identification, position, go and its limits, isready,
// ponderhit and stop. Moves travel in coordinate notation both ways.

void cmd_uci();
void cmd_isready();
void cmd_ponderhit();
void cmd_stop();
void cmd_position();
void cmd_go_uci();
// The last go was `go ponder`: its search may become the game's move (ponderhit).
extern int uci_go_ponder;
