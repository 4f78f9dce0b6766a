// A song's title and author: what a player shows in its window and names its WAV file after.
#include "player/song_names.h"

#include <array>
#include <cctype>

namespace vesperine {

namespace {

// Names Windows keeps for devices, alone or before an extension ("nul.txt"), in any case.
bool reservedOnWindows(std::string_view name) {
    constexpr std::array<std::string_view, 22> kDevices = {
        "CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7",
        "COM8", "COM9", "LPT1", "LPT2", "LPT3", "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9"};
    const std::string_view base = name.substr(0, name.find('.'));
    for (std::string_view device : kDevices) {
        if (base.size() != device.size()) continue;
        bool same = true;
        for (size_t i = 0; i < base.size(); ++i)
            same = same && std::toupper(static_cast<unsigned char>(base[i])) == device[i];
        if (same) return true;
    }
    return false;
}

}  // namespace

std::string songNameProblem(std::string_view name) {
    if (name.empty()) return "is empty";
    if (name.size() > kMaxSongNameLength) return "is longer than 64 characters";
    for (const char c : name) {
        if (c < 0x20 || c > 0x7E)
            return "holds a control character or one outside printable ASCII";
        if (std::string_view("/\\:*?\"<>|").find(c) != std::string_view::npos)
            return std::string("holds '") + c + "', which no file name may hold on Windows";
    }
    if (name.front() == ' ' || name.front() == '.' || name.back() == ' ' || name.back() == '.')
        return "begins or ends with a space or a dot";
    if (reservedOnWindows(name))
        return "is a device name on Windows (CON, PRN, AUX, NUL, COM1 to COM9, LPT1 to LPT9)";
    return {};
}

std::string songLabel(const SongNames& names) { return names.title + " - " + names.author; }

}  // namespace vesperine
