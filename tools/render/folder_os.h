// The folder that `render --stems DIR` writes into, made by the system's own calls:
// folder_posix.cpp or folder_win32.cpp, whichever the platform builds.
#pragma once

#include <string>

namespace vesperine::os {

// Makes the folder `path` (its parent must be there); true when it is made or was a folder
// already, otherwise false with errno.
bool makeFolder(const std::string& path);
// Whether `c` separates the folders of a path: '/', and on Windows '\' too.
bool isPathSeparator(char c);

}  // namespace vesperine::os
