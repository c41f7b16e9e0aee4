#pragma once
// The process clock.

// Milliseconds since start-up (the first call).
int clock_ms();
