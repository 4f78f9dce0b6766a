// The file calls of readFileBytes in the page's song compiler. A page has no files: it compiles
// the one file it is given, as bytes, so a file that the song names beside it (a source's
// `midi:`) cannot be read, and the message says so instead of the system's word for a failed open.
#include "tools/songwrite/file_bytes_os.h"
#include "tools/songwrite/source_error.h"

#include <cerrno>

namespace vesperine::songwrite::os {

// Throws rather than fail with an errno: no errno tells the user what to do about it.
int openForReading(const std::string& path) {
    throw SourceError("the source refers to another file, " + path +
                      ", and the page compiles only the file it opens; open " + path +
                      " itself (it plays with the default General MIDI bank), or compile the source "
                      "with songtool beside it");
}

bool isFolder(const std::string&) { return false; }

bool statusOf(int, bool&, uint64_t&) {
    errno = EBADF;
    return false;
}

long readSome(int, uint8_t*, size_t) {
    errno = EBADF;
    return -1;
}

void closeFile(int) {}

bool makeRunnable(const std::string&) {
    errno = EPERM;
    return false;
}

bool replaceFile(const std::string&, const std::string&) {
    errno = EPERM;
    return false;
}

}  // namespace vesperine::songwrite::os
