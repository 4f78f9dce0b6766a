// The running program's own file, read at offsets: where a player carries its song. Each
// system's window program has its own definition (app/x11/own_file.cpp, app/win32/own_file.cpp).
#pragma once

#include "player/attachment.h"

#include <cstdint>

namespace vesperine {

class OwnFile final : public FileReader {
public:
    OwnFile() = default;
    ~OwnFile();
    OwnFile(const OwnFile&) = delete;
    OwnFile& operator=(const OwnFile&) = delete;

    // Opens the program's file (/proc/self/exe; on Windows its module's path); false when it
    // cannot.
    bool open();
    uint64_t size() const override { return size_; }
    bool read(uint64_t offset, void* bytes, size_t count) override;

private:
#ifdef _WIN32
    void* file_ = reinterpret_cast<void*>(intptr_t{-1});  // a HANDLE; INVALID_HANDLE_VALUE when closed
#else
    int fd_ = -1;
#endif
    uint64_t size_ = 0;
};

}  // namespace vesperine
