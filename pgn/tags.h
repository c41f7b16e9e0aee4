#pragma once
// The tag section of a PGN game: its tag lines, [Name "value"], and the tags
// a game record keeps (pgn/pgn.h: the seven-tag roster, FEN and ECO).

#include <cstddef>

#include "pgn/pgn.h"

// One tag of a tag line as the file writes it: its value still holds the
// escapes \" and \\ for a double quote and a backslash.
struct PGN_TAG {
    const char *name;
    size_t name_length;
    const char *value;
    size_t value_length;
};
typedef void (*PGN_TAG_EACH)(void *context, const PGN_TAG *tag);
// Reads a tag line: one or more tags [Name "value"] with blanks around them,
// the name of letters, digits and '_', then blanks or '=' before the quote.
// Hands each tag to `each` (which may be nullptr) in order, counting them in
// *tags (when not nullptr), and returns 1 when the whole line is such tags; 0
// when part of it is not (a quote or the bracket missing, a zero byte, other
// text): the tags before that part are handed out, the rest is left out.
int pgn_read_tag_line(const char *text, size_t length, PGN_TAG_EACH each, void *context, int *tags);
// The value with its escapes read, cut to size - 1 characters and
// zero-terminated; returns its whole length.
size_t pgn_tag_value(const PGN_TAG *tag, char *out, size_t size);
// 1 when the tag's name is `name`.
int pgn_tag_is(const PGN_TAG *tag, const char *name);
// Stores the tag's value in its field of `record` (cut to the field's size)
// and returns the field; nullptr when the record keeps no tag of that name
// (names are matched with their case).
char *pgn_store_tag(GAME_RECORD *record, const PGN_TAG *tag);
