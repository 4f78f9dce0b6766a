// The song a window program plays and the names it shows: the song attached to the program's
// own file, or the built-in song.
#include "app/window_song.h"

#include "app/window_controls.h"

namespace vesperine {

// songtool player looks for these bytes to know a window program. A volatile read below keeps
// them in the program, whatever the linker drops.
extern const volatile char kWindowProgramMark[];
const volatile char kWindowProgramMark[] = VESPERINE_WINDOW_PROGRAM_MARK;

bool loadWindowSong(FileReader* ownFile, const uint8_t* builtin, size_t builtinSize,
                    WindowSong& song, std::string& problem) {
    (void)kWindowProgramMark[0];
    if (!ownFile) {
        problem = "cannot read its own file, which may carry its song";
        return false;
    }
    Attachment attachment;
    std::string why;
    switch (readAttachment(*ownFile, attachment, why)) {
        case AttachmentStatus::Damaged:
            problem = "the song attached to this program is damaged: " + why;
            return false;
        case AttachmentStatus::Attached:
            song.attached = std::move(attachment.image);
            song.image = song.attached.data();
            song.size = song.attached.size();
            song.title = song.label = songLabel(attachment.names);
            break;
        case AttachmentStatus::None:
            song.image = builtin;
            song.size = builtinSize;
            song.title = songLabel(kBuiltinSongNames);
            song.label = kMakersAddress;
            break;
    }
    song.waveFile = song.title + ".wav";
    return true;
}

}  // namespace vesperine
