// The tag section of a PGN game: tag lines and the record's tags.
#include "pgn/tags.h"

#include <cctype>
#include <cstddef>
#include <cstring>

// Splits tag lines into names and values and copies the values into game records.
// pgn_read_tag_line hands its callback slices of the caller's text, not zero-terminated and with
// escapes intact, so they last only as long as that text. pgn_store_tag matches such a slice
// against this table and has pgn_tag_value unescape it into the field at the given offset.
static const struct {
    const char *name;
    size_t field;
    size_t size;
} PGN_TAG_FIELDS[] = {
    {"Event", offsetof(GAME_RECORD, Event), 128}, {"Site", offsetof(GAME_RECORD, Site), 128},
    {"Date", offsetof(GAME_RECORD, Date), 128},   {"Round", offsetof(GAME_RECORD, Round), 128},
    {"White", offsetof(GAME_RECORD, White), 128}, {"Black", offsetof(GAME_RECORD, Black), 128},
    {"Result", offsetof(GAME_RECORD, Result), 128}, {"FEN", offsetof(GAME_RECORD, FEN), 128},
    {"ECO", offsetof(GAME_RECORD, ECO), sizeof(GAME_RECORD::ECO)},
    {"Variant", offsetof(GAME_RECORD, Variant), sizeof(GAME_RECORD::Variant)},
};

static int pgn_is_blank(char c) { return c == ' ' || c == '\t'; }
// The cast is needed because isalnum is undefined for negative char values, which bytes above 127
// can be.
static int pgn_is_name_char(char c) { return isalnum((unsigned char)c) || c == '_'; }

int pgn_read_tag_line(const char *text, size_t length, PGN_TAG_EACH each, void *context, int *tags) {
    size_t i = 0;
    int dummy;
    // The count is needed even when the caller wants none: the return value at the line's end
    // depends on it.
    if (!tags) tags = &dummy;
    *tags = 0;
    for (;;) {
        while (i < length && pgn_is_blank(text[i])) i++;
        if (i == length) return *tags > 0;
        if (text[i++] != '[') return 0;
        while (i < length && pgn_is_blank(text[i])) i++;
        size_t name = i;
        while (i < length && pgn_is_name_char(text[i])) i++;
        size_t name_end = i;
        while (i < length && (pgn_is_blank(text[i]) || text[i] == '=')) i++;
        if (name_end == name || i == length || text[i] != '"') return 0;
        size_t value = ++i;
        for (; i < length && text[i] != '"'; i++) {
            if (text[i] == 0) return 0;
            // Steps over an escaped quote so that it does not end the value; a backslash before
            // any other character stands for itself.
            if (text[i] == '\\' && i + 1 < length && (text[i + 1] == '"' || text[i + 1] == '\\')) i++;
        }
        if (i == length) return 0;  // the value runs to the line's end: no telling where it was meant to stop
        size_t value_end = i++;
        while (i < length && pgn_is_blank(text[i])) i++;
        if (i == length || text[i] != ']') return 0;
        i++;
        PGN_TAG tag = {text + name, name_end - name, text + value, value_end - value};
        if (each) each(context, &tag);
        ++*tags;
    }
}

size_t pgn_tag_value(const PGN_TAG *tag, char *out, size_t size) {
    size_t n = 0;
    for (size_t i = 0; i < tag->value_length; i++) {
        char c = tag->value[i];
        if (c == '\\' && i + 1 < tag->value_length && (tag->value[i + 1] == '"' || tag->value[i + 1] == '\\'))
            c = tag->value[++i];
        // n keeps counting past the cut: "abcdef" with size 4 stores "abc", puts the zero at
        // out[3] and returns 6.
        if (n + 1 < size) out[n] = c;
        n++;
    }
    if (size) out[n < size ? n : size - 1] = 0;
    return n;
}

int pgn_tag_is(const PGN_TAG *tag, const char *name) {
    // Comparing lengths first keeps memcmp inside both names and stops "White" from matching
    // "WhiteElo".
    return strlen(name) == tag->name_length && !memcmp(name, tag->name, tag->name_length);
}

char *pgn_store_tag(GAME_RECORD *record, const PGN_TAG *tag) {
    for (const auto &t : PGN_TAG_FIELDS) {
        if (!pgn_tag_is(tag, t.name)) continue;
        char *field = (char *)record + t.field;
        pgn_tag_value(tag, field, t.size);
        return field;
    }
    return nullptr;
}
