// The system's file calls that readFileBytes reads through: file_bytes_posix.cpp or
// file_bytes_win32.cpp, whichever the platform builds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vesperine::songwrite::os {

// A descriptor for reading, not inherited by child processes; negative, with errno, on failure.
int openForReading(const std::string& path);
// Whether `path` is a folder, asked only after openForReading failed.
bool isFolder(const std::string& path);
// Whether the open file is a regular one, and its size; false, with errno, on failure.
bool statusOf(int fd, bool& regular, uint64_t& size);
// Up to `count` bytes; 0 at the end, negative with errno on failure.
long readSome(int fd, uint8_t* to, size_t count);
void closeFile(int fd);

// Gives a file the run bits (those the process's umask allows); true where there are none.
bool makeRunnable(const std::string& path);
// Puts `from` in the place of `to`, replacing it at once; false, with errno, on failure.
bool replaceFile(const std::string& from, const std::string& to);

}  // namespace vesperine::songwrite::os
