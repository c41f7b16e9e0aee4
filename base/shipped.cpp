#include "base/shipped.h"

#include <unistd.h>

#include <climits>
#include <cstring>

#ifndef VEK_SHIPPED_LOOKUP
#define VEK_SHIPPED_LOOKUP 0
#endif
#ifndef VEK_DATA_DIRECTORY
#define VEK_DATA_DIRECTORY ""
#endif
#ifndef VEK_BUILD_TREE
#define VEK_BUILD_TREE ""
#endif
#ifndef VEK_SOURCE_TREE
#define VEK_SOURCE_TREE ""
#endif

// The executable's folder with its '/', from the kernel's link: a copy
// started through another name or path still finds its own place.
static std::string executable_directory() {
    char exe[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) return "";
    exe[n] = 0;
    char *slash = strrchr(exe, '/');
    if (!slash) return "";
    slash[1] = 0;
    return exe;
}

static void add_folder(std::vector<std::string> &out, std::string dir) {
    if (dir.empty()) return;
    if (dir.back() != '/') dir += '/';
    for (const std::string &d : out)
        if (d == dir) return;
    out.push_back(dir);
}

std::vector<std::string> shipped_directories(const char *subfolder) {
    std::vector<std::string> out;
    std::string sub = subfolder ? subfolder : "";
    // A test build looks in the subfolder of its working directory alone,
    // as it finds the table library in egbb/ there.
    if (!VEK_SHIPPED_LOOKUP) {
        if (!sub.empty()) add_folder(out, sub);
        return out;
    }
    std::string exe = executable_directory();
    if (!exe.empty()) {
        add_folder(out, exe);
        if (!sub.empty()) add_folder(out, exe + sub);
    }
    add_folder(out, VEK_DATA_DIRECTORY);
    if (*VEK_BUILD_TREE && !sub.empty()) add_folder(out, std::string(VEK_BUILD_TREE) + "/" + sub);
    if (*VEK_SOURCE_TREE && !sub.empty()) add_folder(out, std::string(VEK_SOURCE_TREE) + "/" + sub);
    return out;
}

std::string shipped_file(const char *name, const char *subfolder) {
    if (!name || !*name || strchr(name, '/')) return "";
    for (const std::string &dir : shipped_directories(subfolder)) {
        std::string path = dir + name;
        if (access(path.c_str(), R_OK) == 0) return path;
    }
    return "";
}
