// Runs command lines for the tool tests: exit status and standard output.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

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

// A program run as a child under guards: what it wrote to stderr, how it ended, its peak memory.
struct Guarded {
    int status = -1;      // exit status, or -1 when a signal ended it
    int signal = 0;       // the signal that ended it (SIGALRM: the watchdog)
    std::string err;      // standard error
    long maxRssKiB = 0;   // peak resident memory
};

// Runs `args` (program first) with standard output thrown away. A watchdog alarm ends it after
// `watchdogSeconds`; `addressSpaceMiB`, when not 0, limits its address space (not usable under
// AddressSanitizer, which reserves terabytes of shadow memory, so the caller leaves it 0 there).
inline Guarded runGuarded(const std::vector<std::string>& args, unsigned watchdogSeconds,
                          size_t addressSpaceMiB = 0) {
    Guarded g;
    int errPipe[2];
    if (pipe(errPipe) != 0) return g;
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(errPipe[1], 2);
        close(errPipe[0]);
        close(errPipe[1]);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        if (addressSpaceMiB) {
            const rlimit limit{addressSpaceMiB << 20, addressSpaceMiB << 20};
            setrlimit(RLIMIT_AS, &limit);
        }
        alarm(watchdogSeconds);  // survives exec; SIGALRM ends the program
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(errPipe[1]);
    std::array<char, 4096> buffer;
    ssize_t n;
    while ((n = read(errPipe[0], buffer.data(), buffer.size())) > 0) g.err.append(buffer.data(), n);
    close(errPipe[0]);
    int status = 0;
    rusage usage{};
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid) return g;
    g.maxRssKiB = usage.ru_maxrss;
    if (WIFEXITED(status)) g.status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) g.signal = WTERMSIG(status);
    return g;
}

}  // namespace vesperine::testing
