// The process clock, from the steady clock so that it never runs backwards.
#include "base/clock.h"

#include <chrono>

int clock_ms() {
    static const auto start = std::chrono::steady_clock::now();
    return (int)std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
        .count();
}
