// `testeval`: the evaluation symmetry test over an EPD file.
#include "eval/testeval.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/print.h"
#include "base/session.h"
#include "base/tokens.h"
#include "board/gameend.h"
#include "board/perft.h"
#include "eval/eval.h"

enum { TESTEVAL_LINE_CHARS = 511, TESTEVAL_TEXT_CHARS = 255 };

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

// One line of at most TESTEVAL_LINE_CHARS characters with its line feed; the
// rest of a longer line is skipped so that one line stays one record.
static bool testeval_read_line(FILE *f, char *line) {
    if (!fgets(line, TESTEVAL_LINE_CHARS + 1, f)) return false;
    size_t n = strlen(line);
    if (n == TESTEVAL_LINE_CHARS && line[n - 1] != '\n') {
        int c;
        while ((c = fgetc(f)) != EOF && c != '\n') {
        }
        if (c == '\n') line[n - 1] = '\n';
    }
    return true;
}

void cmd_testeval() {
    if (token_count != 2) {
        print("Usage: test file_name\n");
        return;
    }
    FILE *f = fopen(tokens[1], "r");
    if (!f) {
        fprintf(stderr, "%s: %s\n", tokens[1], strerror(errno));
        return;
    }
    shell.input_line[0] = 0;
    shell.engine_state = ENGINE_TESTING;
    int passed = 0, position = 0;
    char line[TESTEVAL_LINE_CHARS + 1], fen[TESTEVAL_TEXT_CHARS + 1], id[TESTEVAL_TEXT_CHARS + 1];
    while (testeval_read_line(f, line)) {
        position++;
        strcpy(command_text, line);
        tokenize(" \t\n");
        if (token_count < 6) {
            print("Bad epd record at position %i: %s", position, line);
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
    // Nothing read: 0 of 0 shows as 0.0%.
    print("score=%i/%i %.1f%%\n", passed, position, position ? 100.0 * passed / position : 0.0);
    fclose(f);
    shell.engine_state = ENGINE_IDLE;
}
