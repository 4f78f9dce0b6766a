// The sound of a song source, compiled from its text: what the instrument plays after a Load.
#pragma once

#include "synth/sound_set.h"

#include <optional>
#include <string>

namespace vesperine {

// Compiles the sound of a song source (or of a patches file of the default bank's form): its
// patches, global effects and speech texts; the events it may hold are left out. `fileName`
// names it in messages. Nothing on failure, with the compiler's message (file and line) in
// `message`; a source's warnings land there too on success.
std::optional<SoundSet> compileSourceSound(const std::string& text, const std::string& fileName,
                                           std::string& message);

}  // namespace vesperine
