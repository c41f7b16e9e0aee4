// `testeval`: the evaluation symmetry test over an EPD file.
#include "eval/testeval.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/files.h"
#include "base/input.h"
#include "base/print.h"
#include "base/session.h"
#include "base/tokens.h"
#include "board/gameend.h"
#include "board/perft.h"
#include "eval/eval.h"

enum { TESTEVAL_TEXT_CHARS = 255 };

// Appends `word` and a space to `text` (capacity TESTEVAL_TEXT_CHARS + 1),
// dropping what does not fit.
static void testeval_append(char *text, const char *word) {
    size_t n = strlen(text);
    snprintf(text + n, TESTEVAL_TEXT_CHARS + 1 - n, "%s ", word);
}

// The FEN of a record: its leading tokens up to the first of "bm", "am" or
// "id", at most five of them and never the last token.
static void testeval_fen(char *fen) {
    fen[0] = 0;
    if (strcmp(tokens[0], "id") == 0) return;
    for (int i = 0; i < 5 && i < token_count - 1; i++) {
        if (!strcmp(tokens[i], "bm") || !strcmp(tokens[i], "am") || !strcmp(tokens[i], "id")) break;
        testeval_append(fen, tokens[i]);
    }
}

// The token after the record's last "id", or empty (also when "id" ends the record).
static void testeval_id(char *id) {
    id[0] = 0;
    for (int i = token_count - 1; i >= 0; i--)
        if (strcmp(tokens[i], "id") == 0) {
            if (i + 1 < token_count) snprintf(id, TESTEVAL_TEXT_CHARS + 1, "%s", tokens[i + 1]);
            return;
        }
}

// Blank lines and comment lines ('#' first) hold no position.
static int testeval_no_record(const char *line) {
    while (*line == ' ' || *line == '\t') line++;
    return *line == 0 || *line == '#';
}

void cmd_testeval() {
    if (token_count != 2) {
        print("Usage: test file_name\n");
        return;
    }
    FILE_LINES lines = {open_regular_file(tokens[1], "r"), tokens[1], 0};
    if (!lines.file) {
        fprintf(stderr, "%s: %s\n", tokens[1], file_system_error_text(errno));
        return;
    }
    // The positions replace the game on the board only while the test runs.
    GAME_SNAPSHOT *game = game_snapshot_take();
    shell.input_line[0] = 0;
    shell.engine_state = ENGINE_TESTING;
    int passed = 0, position = 0, stopped = 0;
    char fen[TESTEVAL_TEXT_CHARS + 1], id[TESTEVAL_TEXT_CHARS + 1];
    static char line[LINE_MAX_CHARS + 1];
    int r;
    while ((r = file_read_line(&lines, line, sizeof line)) != INPUT_EOF) {
        if (long_command_stopped()) {
            stopped = 1;
            break;
        }
        if (r != INPUT_LINE || testeval_no_record(line)) continue;
        position++;
        strcpy(command_text, line);
        tokenize(" \t\n");
        if (token_count < 6) {
            print("Bad epd record at position %i: %s\n", position, line);
            continue;
        }
        testeval_fen(fen);
        testeval_id(id);
        set_position(fen);
        game_end(1);
        VALUE a = evaluate();
        flip_position();
        VALUE b = evaluate();
        if (a == b)
            passed++;
        else
            print("id %s failed, old=%V new=%V\nfen=%s\n%B", id, a, b, fen, &board);
    }
    if (stopped) print("Stopped after %i positions.\n", position);
    // Nothing read: 0 of 0 shows as 0.0%.
    print("score=%i/%i %.1f%%\n", passed, position, position ? 100.0 * passed / position : 0.0);
    fclose(lines.file);
    game_snapshot_restore(game);
    shell.engine_state = ENGINE_IDLE;
}
