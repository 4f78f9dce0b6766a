// `songtool play --watch`: plays a song source (or a MIDI file) and plays it anew, from where it
// was, whenever a file it was made from changes on disk.
#pragma once

#include <string>

namespace vesperine {

struct WatchRequest {
    std::string source;   // a song source, or a MIDI file
    std::string patches;  // with a MIDI file: the source of its sound (default bank when empty)
    std::string from;     // TIME to start from (and to go back to with `loop`); empty: the start
    bool loop = false;    // at the song's end, and after every change, play from `from` again
    bool nullDevice = false;  // play on a device without sound that keeps the clock's pace
};

// Runs until Ctrl-C, which fades out; returns 130 then, or 1 (one line on stderr) when the
// first compilation fails or there is no sound device.
int watchCommand(const WatchRequest& request);

}  // namespace vesperine
