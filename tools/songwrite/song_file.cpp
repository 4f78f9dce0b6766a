// A song image read from a file: an image as it stands, or the song a player carries.
#include "tools/songwrite/song_file.h"

#include "player/attachment.h"
#include "tools/songwrite/file_bytes.h"
#include "tools/songwrite/source_error.h"

#include <cstring>

namespace vesperine::songwrite {

std::vector<uint8_t> readSongImageFile(const std::string& path, SongNames* names) {
    // Read within a program's limit: a player is larger than most images.
    std::vector<uint8_t> bytes = readFileBytes(path, FileKind::Program);
    BytesReader file(bytes);
    if (programEnd(file) == 0) {
        if (bytes.size() > kMaxSongImageBytes)
            throw SourceError(path + ": larger than " + std::to_string(kMaxSongImageBytes >> 20) +
                              " MiB, the most a song image may hold");
        return bytes;
    }
    Attachment attachment;
    std::string problem;
    switch (readAttachment(file, attachment, problem)) {
        case AttachmentStatus::None: throw SourceError(path + ": a program that carries no song");
        case AttachmentStatus::Damaged: throw SourceError(path + ": a player whose song is damaged: " + problem);
        case AttachmentStatus::Attached: break;
    }
    if (names) *names = attachment.names;
    return std::move(attachment.image);
}

}  // namespace vesperine::songwrite
