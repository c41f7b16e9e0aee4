#pragma once
// One row of a command table. A table is a fixed array ended by a row whose
// name is nullptr; the table in force follows `shell.mode`.

struct COMMAND {
    const char *name;
    const char *help;  // nullptr: not listed by `help`
    int busy;          // 0 any time; 1 refused unless idle; 2 refused while pondering
    void (*handler)();
};

enum { COMMAND_HASH_SIZE = 1024 };

const COMMAND *command_table_for_mode(int mode);
const COMMAND *command_lookup(const char *name);

void cmd_nothing();  // rows that only acknowledge a word
void cmd_source();
void cmd_exit();
void cmd_display();
