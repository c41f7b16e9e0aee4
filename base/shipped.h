#pragma once
// Where the files VEK ships (the table library and tables, parameter sets,
// the network) are looked for, so that an engine runs the same whether it is
// installed, run from its build tree, or a copy of the binary alone that a
// match runner made.

#include <string>
#include <vector>

// The folders to look in, each ending in '/', in order: beside the executable
// and its `subfolder` there, the installed data directory, then the
// `subfolder` of the build tree and of the source tree the binary was built
// from. A test build, which must not reach anything installed, has only the
// `subfolder` of its working directory.
std::vector<std::string> shipped_directories(const char *subfolder);
// The first of those folders holding `name`, joined to it; "" when none does.
std::string shipped_file(const char *name, const char *subfolder);
