// The folder calls of render --stems on Windows.
#include "tools/render/folder_os.h"

#include <direct.h>
#include <sys/stat.h>

#include <cerrno>

namespace vesperine::os {

bool makeFolder(const std::string& path) {
    if (::_mkdir(path.c_str()) == 0) return true;
    if (errno != EEXIST) return false;
    struct _stat64 info {};
    if (::_stat64(path.c_str(), &info) == 0 && (info.st_mode & _S_IFMT) == _S_IFDIR) return true;
    errno = EEXIST;
    return false;
}

bool isPathSeparator(char c) { return c == '/' || c == '\\'; }

}  // namespace vesperine::os
