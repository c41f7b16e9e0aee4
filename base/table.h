#pragma once
// Memory for the big tables: the transposition tables, the evaluation cache
// and the pawn hash.

#include <cstdint>

// `count` zero-filled entries of `size` bytes, starting on a page. An entry
// whose size divides 64 then never straddles two cache lines, so a probe
// costs one line (an allocator's block would start 16 bytes into a line and
// split every other 32-byte bucket). nullptr, with errno set, when the memory
// cannot be had. Pages are only backed once touched, as calloc's would be.
void *table_alloc(uint64_t count, uint64_t size);
// Gives back what table_alloc returned for the same count and size; nullptr
// is ignored.
void table_free(void *table, uint64_t count, uint64_t size);
