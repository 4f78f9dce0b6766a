// The three readers of outside data as the fuzzers drive them; the regression test runs the
// same entries over every input kept in tests/fuzz/regressions/.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vesperine::fuzz {

// A song image: parsed from an exact-size copy, opened in the player, read as `songtool info`
// reads it, stepped as `songtool events` steps it (capped), a few blocks rendered when it is
// small, sought into and faded out, then decoded and exported as a MIDI file.
void songImage(const uint8_t* data, size_t size);

// A MIDI file imported onto the default bank; the image written from it must parse again.
void midiFile(const uint8_t* data, size_t size);

// A song source compiled in memory, named in a folder that does not exist so that `midi:` keys
// reach no real file; the image written from it must parse again.
void songSource(const uint8_t* data, size_t size);

}  // namespace vesperine::fuzz
