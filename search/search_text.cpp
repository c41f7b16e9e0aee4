// Text of a search block for %E.
#include "search/search.h"
#include "shell/print.h"

const char *search_block_text(const void *search_block) {
    static char text[256];
    const SEARCH_BLOCK *sb = (const SEARCH_BLOCK *)search_block;
    sprint(text, sizeof text, "sb(id=%i ply=%i depth=%.2f moves=%i/%i alpha=%V beta=%V rp=%R)", sb->id, sb->ply,
           sb->depth * 0.25, sb->moves, sb->list_end - sb->list_next, sb->alpha, sb->beta, sb->rp);
    return text;
}
