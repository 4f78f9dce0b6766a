// Runs command lines for the tool tests: exit status and standard output.
#pragma once

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>

namespace vesperine::testing {

struct Result {
    int status;
    std::string out;
};

inline Result run(const std::string& command) {
    Result r{-1, {}};
    FILE* p = popen(command.c_str(), "r");
    if (!p) return r;
    std::array<char, 4096> buffer;
    size_t n;
    while ((n = fread(buffer.data(), 1, buffer.size(), p)) > 0) r.out.append(buffer.data(), n);
    const int status = pclose(p);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// Single quotes for the shell (paths here never hold a quote themselves).
inline std::string shellQuote(const std::string& s) { return "'" + s + "'"; }

}  // namespace vesperine::testing
