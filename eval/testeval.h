#pragma once
// The evaluation symmetry test: every position of an EPD file is evaluated,
// flipped (ranks mirrored, colors exchanged) and evaluated again; a
// color-symmetric evaluation gives the same value both times.

void cmd_testeval();
