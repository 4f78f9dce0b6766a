// The running program's own file, read at offsets: where a player carries its song (Windows).
#include "app/own_file.h"

#include <windows.h>

namespace vesperine {

// Opens the running module's file once, records its size, then serves reads at absolute offsets
// until destruction closes the handle.
OwnFile::~OwnFile() {
    if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
}

bool OwnFile::open() {
    wchar_t path[32768];
    const DWORD length = GetModuleFileNameW(nullptr, path, sizeof path / sizeof path[0]);
    // A truncated path returns the full buffer size, so equality is a failure too.
    if (length == 0 || length >= sizeof path / sizeof path[0]) return false;
    file_ = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    LARGE_INTEGER size{};
    if (file_ == INVALID_HANDLE_VALUE || !GetFileSizeEx(file_, &size)) return false;
    size_ = static_cast<uint64_t>(size.QuadPart);
    return true;
}

bool OwnFile::read(uint64_t offset, void* bytes, size_t count) {
    auto* to = static_cast<char*>(bytes);
    while (count != 0) {
        // Each pass carries its own position, so no seek is needed: offset 0x100000010 splits into
        // Offset 0x10, OffsetHigh 1.
        OVERLAPPED at{};
        at.Offset = static_cast<DWORD>(offset);
        at.OffsetHigh = static_cast<DWORD>(offset >> 32);
        const DWORD want = count < 0x40000000 ? static_cast<DWORD>(count) : 0x40000000;
        DWORD got = 0;
        // Zero bytes means end of file; without this test a read past it would loop forever.
        if (!ReadFile(file_, to, want, &got, &at) || got == 0) return false;
        to += got;
        offset += got;
        count -= got;
    }
    return true;
}

}  // namespace vesperine
