#pragma once
// The xboard protocol (version 2) and the commands it shares with the console:
// pondering on/off, search output on/off, which side the engine plays.

void cmd_xboard();
void cmd_protover();
void cmd_ping();
// Queues the answer to a ping (UCI: isready); the main loop gives the queued
// answers in order at the top of its next pass.
void queue_ping(int n);
void answer_pings();
void cmd_remove();
void cmd_hint();
void cmd_bk();
void cmd_variant();  // console and xboard
void cmd_force();
void cmd_go_xboard();  // `go` of the console and xboard tables
void cmd_hard();
void cmd_easy();
void cmd_post();
void cmd_nopost();
void cmd_result();
void cmd_ics();
void cmd_analyze();
void cmd_exit_analysis();
void cmd_status();  // `.`
void ponder();
void cmd_exclude();  // exclude MOVE | all
void cmd_include();  // include MOVE | all
