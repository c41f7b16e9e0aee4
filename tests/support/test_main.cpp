// Unit tests share one engine state: the tables are built once before any test.
#include <gtest/gtest.h>

#include "board/board.h"
#include "shell/shell.h"

int main(int argc, char **argv) {
    testing::InitGoogleTest(&argc, argv);
    engine_init_tables();
    set_position(nullptr);
    return RUN_ALL_TESTS();
}
