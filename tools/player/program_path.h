// The path of the running program, to find what is installed beside it.
#pragma once

#include <string>

namespace vesperine {

// Empty when the system cannot tell.
std::string runningProgramPath();

}  // namespace vesperine
