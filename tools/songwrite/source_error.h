// The one error of the tools' readers: a fault in a song source, a MIDI file or a song image.
#pragma once

#include <stdexcept>

namespace vesperine::songwrite {

// The message names the file (and the line where there is one), as in
// "song.yaml:12: unknown patch parameter 'cutof'".
struct SourceError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

}  // namespace vesperine::songwrite
