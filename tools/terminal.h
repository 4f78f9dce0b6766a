// Whether the tools' standard error is a terminal, where progress lines are drawn:
// terminal_posix.cpp or terminal_win32.cpp, whichever the platform builds.
#pragma once

namespace vesperine {

bool stderrIsTerminal();

}  // namespace vesperine
