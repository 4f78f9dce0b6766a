// The running program's own file, read at offsets: where a player carries its song (Windows).
#pragma once

#include "player/attachment.h"

#include <windows.h>

namespace vesperine {

class OwnFile final : public FileReader {
public:
    OwnFile() = default;
    ~OwnFile();
    OwnFile(const OwnFile&) = delete;
    OwnFile& operator=(const OwnFile&) = delete;

    // Opens the program's file (its module's path); false when it cannot.
    bool open();
    uint64_t size() const override { return size_; }
    bool read(uint64_t offset, void* bytes, size_t count) override;

private:
    HANDLE file_ = INVALID_HANDLE_VALUE;
    uint64_t size_ = 0;
};

}  // namespace vesperine
