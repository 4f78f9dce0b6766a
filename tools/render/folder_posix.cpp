// The folder calls of render --stems on POSIX systems.
#include "tools/render/folder_os.h"

#include <sys/stat.h>

#include <cerrno>

namespace vesperine::os {

bool makeFolder(const std::string& path) {
    if (::mkdir(path.c_str(), 0777) == 0) return true;
    if (errno != EEXIST) return false;
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return true;
    errno = EEXIST;
    return false;
}

bool isPathSeparator(char c) { return c == '/'; }

}  // namespace vesperine::os
