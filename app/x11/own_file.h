// The running program's own file, read at offsets: where a player carries its song.
#pragma once

#include "player/attachment.h"

namespace vesperine {

class OwnFile final : public FileReader {
public:
    OwnFile() = default;
    ~OwnFile();
    OwnFile(const OwnFile&) = delete;
    OwnFile& operator=(const OwnFile&) = delete;

    // Opens the program's file (through /proc/self/exe); false when it cannot.
    bool open();
    uint64_t size() const override { return size_; }
    bool read(uint64_t offset, void* bytes, size_t count) override;

private:
    int fd_ = -1;
    uint64_t size_ = 0;
};

}  // namespace vesperine
