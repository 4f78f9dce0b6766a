// libFuzzer target: midi file input through fuzz::midiFile.
#include "tests/fuzz/fuzz_entries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vesperine::fuzz::midiFile(data, size);
    return 0;
}
