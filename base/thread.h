#pragma once
// Which search thread the code runs on: 0 for the main thread, which alone
// reads input, keeps the clock and prints; 1.. for the helpers that search
// beside it (search/threads.h). Every floor may ask, so that a helper never
// prints or touches what only the main thread owns.

extern thread_local int thread_index;
