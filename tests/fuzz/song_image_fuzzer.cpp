// libFuzzer target: song image input through fuzz::songImage.
#include "tests/fuzz/fuzz_entries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vesperine::fuzz::songImage(data, size);
    return 0;
}
