// Texts of a search block (%E) and of its return points (%R).
#include "base/print.h"
#include "search/search.h"

// Formats a block into one static buffer that the next call overwrites, so a caller must use or
// copy the text before asking for another.
const char *search_block_text(const void *search_block) {
    static char text[256];
    const SEARCH_BLOCK *sb = (const SEARCH_BLOCK *)search_block;
    // Depth is stored in quarter plies, so 6 prints as 1.50; the count after the slash is the list
    // entries from list_next on, not the whole list.
    sprint(text, sizeof text, "sb(id=%i ply=%i depth=%.2f moves=%i/%i alpha=%V beta=%V rp=%R)", sb->id, sb->ply,
           sb->depth * 0.25, sb->moves, sb->list_end - sb->list_next, sb->alpha, sb->beta, sb->rp);
    return text;
}

const char *return_point_name(int rp) {
    // Indexed by rp, so the order must follow the enum's values: 8 gives QSEARCH_START.
    static const char *names[] = {"SEARCH_START",  "SEARCH_NULL_1",      "SEARCH_IID",  "SEARCH_JOIN",
                                  "SEARCH_1",      "SEARCH_2",           "SEARCH_3",    "SEARCH_4",
                                  "QSEARCH_START", "QSEARCH_1",          "SEARCH_STOP", "SEARCH_WAIT",
                                  "SEARCH_CHILD_RETURN", "SEARCH_PARK", "SEARCH_RETURN"};
    if (rp < 0 || rp >= (int)(sizeof names / sizeof names[0])) return "";
    return names[rp];
}
