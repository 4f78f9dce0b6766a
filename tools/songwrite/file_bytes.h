// Whole files in and out, as the tools read and write them: a file read is a regular file within
// the size limit of its kind, and a file written is complete or not there at all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vesperine::songwrite {

// What a file read by the tools holds; each kind has its own size limit.
enum class FileKind { SongImage, Midi, Source, Program };
inline constexpr size_t kMaxSongImageBytes = 32u << 20;  // 4,000,000 events take about 20 MiB
inline constexpr size_t kMaxMidiBytes = 16u << 20;
inline constexpr size_t kMaxSourceBytes = 4u << 20;
inline constexpr size_t kMaxProgramBytes = 96u << 20;  // a window program with a song attached

// Reads a whole regular file of at most the kind's size limit; anything else (a device, a FIFO,
// a folder, a larger file) is refused before it is read. Throws SourceError naming the file.
std::vector<uint8_t> readFileBytes(const std::string& path, FileKind kind);

// Creates or replaces the file with `bytes`; false, with errno telling why and no file left
// behind, when it cannot be written whole.
bool writeFileBytes(const std::string& path, const std::vector<uint8_t>& bytes);

// The same, but a file already at `path` is replaced only once the new one is complete (it is
// written beside it first); `program` gives it the run bits where the system has them.
bool replaceFileBytes(const std::string& path, const std::vector<uint8_t>& bytes, bool program);

}  // namespace vesperine::songwrite
