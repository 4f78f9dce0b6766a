// The path of the running program (Windows: its module's file).
#include "tools/player/program_path.h"

#include <windows.h>

namespace vesperine {

std::string runningProgramPath() {
    char path[MAX_PATH * 4];
    const DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
    if (length == 0 || length >= sizeof path) return {};
    return std::string(path, length);
}

}  // namespace vesperine
