#pragma once
// Static evaluation of `board` from the side to move's point of view.

#include "board/board.h"

VALUE evaluate();
