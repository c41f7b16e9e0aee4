#pragma once
// How much memory this process can really have: the tables are sized against
// this, not against the machine's total, since a container's or a session's
// limit ends the process (the kernel's out-of-memory killer) long before the
// machine runs out.
//
// Read from the system on every call: MemAvailable (/proc/meminfo), the
// process's own use (/proc/self/status), the memory limit of its cgroup and
// every cgroup above it (version 1 or 2), and its address-space limit
// (RLIMIT_AS). Where VEK_SYSTEM_ROOT is set in the environment, the files are
// read under that folder instead (proc/meminfo, proc/self/status,
// proc/self/cgroup, proc/self/limits, sys/fs/cgroup/...), so that tests can
// give the limits of a machine they cannot be run on.

#include <cstdint>

enum : uint64_t { MEMORY_UNLIMITED = UINT64_MAX };

struct MEMORY_LIMITS {
    uint64_t can_have;       // bytes the process may hold resident in all
    const char *can_have_by;  // what sets it: "available memory", "cgroup limit", ...
    uint64_t map_more;       // bytes more the address-space limit lets it map
    uint64_t resident;       // bytes it holds now
};

// Every field MEMORY_UNLIMITED (resident 0) where the system does not say.
MEMORY_LIMITS memory_limits();
