// The process's memory limits, from /proc and the cgroup file system.
#include "base/memory.h"

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

static std::string system_path(const char *path) {
    const char *root = getenv("VEK_SYSTEM_ROOT");
    return root && *root ? std::string(root) + "/" + path : std::string("/") + path;
}

static std::string read_small_file(const std::string &path) {
    FILE *f = fopen(path.c_str(), "r");
    if (!f) return "";
    std::string text;
    char buffer[4096];
    size_t n;
    while (text.size() < (1u << 20) && (n = fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
    fclose(f);
    return text;
}

// The number after "key" on its line of a /proc file, times `scale` when the
// line ends in "kB"; MEMORY_UNLIMITED when there is no such line.
static uint64_t proc_field(const std::string &text, const char *key) {
    size_t at = 0, n = strlen(key);
    while ((at = text.find(key, at)) != std::string::npos) {
        if (at == 0 || text[at - 1] == '\n') break;
        at += n;
    }
    if (at == std::string::npos) return MEMORY_UNLIMITED;
    const char *p = text.c_str() + at + n;
    while (*p == ' ' || *p == '\t') p++;
    char *end;
    unsigned long long v = strtoull(p, &end, 10);
    if (end == p) return MEMORY_UNLIMITED;
    while (*end == ' ' || *end == '\t') end++;
    if (strncmp(end, "kB", 2) == 0) v = v > UINT64_MAX / 1024 ? UINT64_MAX : v * 1024;
    return v;
}

// A cgroup limit file: "max" (version 2) or a number near 2^63 (version 1)
// is no limit.
static uint64_t limit_file(const std::string &path) {
    std::string text = read_small_file(path);
    if (text.empty() || text.compare(0, 3, "max") == 0) return MEMORY_UNLIMITED;
    char *end;
    unsigned long long v = strtoull(text.c_str(), &end, 10);
    if (end == text.c_str() || v >= (1ULL << 62)) return MEMORY_UNLIMITED;
    return v;
}

// The smallest limit of the cgroup at `path` (relative to the mount point) and
// of every cgroup above it.
static uint64_t cgroup_chain_limit(const std::string &mount, std::string path, const char *file) {
    uint64_t limit = MEMORY_UNLIMITED;
    for (;;) {
        while (path.size() > 1 && path.back() == '/') path.pop_back();
        uint64_t v = limit_file(system_path((mount + (path == "/" ? "" : path) + "/" + file).c_str()));
        if (v < limit) limit = v;
        if (path.empty() || path == "/") break;
        size_t slash = path.rfind('/');
        path = slash == std::string::npos || slash == 0 ? "/" : path.substr(0, slash);
    }
    return limit;
}

// The memory limit of the process's cgroups: the version 2 line "0::PATH", or
// the version 1 line "N:...memory...:PATH" of /proc/self/cgroup.
static uint64_t cgroup_limit() {
    std::string text = read_small_file(system_path("proc/self/cgroup"));
    uint64_t limit = MEMORY_UNLIMITED;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        size_t c1 = line.find(':'), c2 = c1 == std::string::npos ? c1 : line.find(':', c1 + 1);
        if (c2 == std::string::npos) continue;
        std::string controllers = line.substr(c1 + 1, c2 - c1 - 1), path = line.substr(c2 + 1);
        if (path.empty() || path[0] != '/') path = "/" + path;
        uint64_t v = MEMORY_UNLIMITED;
        if (line.compare(0, c1, "0") == 0 && controllers.empty())
            v = cgroup_chain_limit("sys/fs/cgroup", path, "memory.max");
        else if (("," + controllers + ",").find(",memory,") != std::string::npos)
            v = cgroup_chain_limit("sys/fs/cgroup/memory", path, "memory.limit_in_bytes");
        if (v < limit) limit = v;
    }
    return limit;
}

// The soft address-space limit, from the seam's limits file when there is one.
static uint64_t address_space_limit() {
    const char *root = getenv("VEK_SYSTEM_ROOT");
    if (root && *root) {
        std::string text = read_small_file(system_path("proc/self/limits"));
        size_t at = text.find("Max address space");
        if (at == std::string::npos) return MEMORY_UNLIMITED;
        const char *p = text.c_str() + at + strlen("Max address space");
        while (*p == ' ') p++;
        if (strncmp(p, "unlimited", 9) == 0) return MEMORY_UNLIMITED;
        return strtoull(p, nullptr, 10);
    }
    struct rlimit r;
    if (getrlimit(RLIMIT_AS, &r) != 0 || r.rlim_cur == RLIM_INFINITY) return MEMORY_UNLIMITED;
    return r.rlim_cur;
}

MEMORY_LIMITS memory_limits() {
    MEMORY_LIMITS m = {MEMORY_UNLIMITED, "no limit known", MEMORY_UNLIMITED, 0};
    std::string status = read_small_file(system_path("proc/self/status"));
    uint64_t resident = proc_field(status, "VmRSS:"), mapped = proc_field(status, "VmSize:");
    m.resident = resident == MEMORY_UNLIMITED ? 0 : resident;
    // What the process holds stays its own; what is available it may add.
    uint64_t available = proc_field(read_small_file(system_path("proc/meminfo")), "MemAvailable:");
    if (available != MEMORY_UNLIMITED) {
        m.can_have = available + m.resident;
        m.can_have_by = "the memory available";
    }
    uint64_t cgroup = cgroup_limit();
    if (cgroup < m.can_have) {
        m.can_have = cgroup;
        m.can_have_by = "the cgroup's memory limit";
    }
    uint64_t space = address_space_limit();
    if (space != MEMORY_UNLIMITED) {
        uint64_t used = mapped == MEMORY_UNLIMITED ? 0 : mapped;
        m.map_more = space > used ? space - used : 0;
    }
    return m;
}
