/*
 * Any thread reads 0 here until it stores its own index.
 */
#include "base/thread.h"

thread_local int thread_index = 0;
