// The top floor may include every floor below it, but nothing outside them.
#include "search/root.h"
#include "tests/transcript.h"
