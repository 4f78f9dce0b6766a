// The path of the running program (Linux: /proc/self/exe).
#include "tools/player/program_path.h"

#include <limits.h>
#include <unistd.h>

namespace vesperine {

std::string runningProgramPath() {
    char path[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path);
    if (length <= 0 || static_cast<size_t>(length) >= sizeof path) return {};
    return std::string(path, static_cast<size_t>(length));
}

}  // namespace vesperine
