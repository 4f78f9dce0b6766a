// Whether the tools' standard error is a terminal, on Windows.
#include "tools/terminal.h"

#include <io.h>

#include <cstdio>

namespace vesperine {

bool stderrIsTerminal() { return _isatty(_fileno(stderr)) != 0; }

}  // namespace vesperine
