// Whether the tools' standard error is a terminal, on POSIX systems.
#include "tools/terminal.h"

#include <unistd.h>

namespace vesperine {

bool stderrIsTerminal() { return isatty(STDERR_FILENO) != 0; }

}  // namespace vesperine
