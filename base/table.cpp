// Tables straight from the system's pages.
#include "base/table.h"

#include <sys/mman.h>

#include <cerrno>
#include <cstddef>

void *table_alloc(uint64_t count, uint64_t size) {
    // Dividing finds an overflow before the product is formed; a wrapped product would map too
    // little memory.
    if (count == 0 || size == 0 || count > SIZE_MAX / size) {
        errno = ENOMEM;
        return nullptr;
    }
    void *p = mmap(nullptr, (size_t)(count * size), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    // MAP_FAILED is not null, so it is turned into the nullptr callers test for.
    return p == MAP_FAILED ? nullptr : p;
}

void table_free(void *table, uint64_t count, uint64_t size) {
    if (table) munmap(table, (size_t)(count * size));
}
