// libFuzzer target: song source input through fuzz::songSource.
#include "tests/fuzz/fuzz_entries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vesperine::fuzz::songSource(data, size);
    return 0;
}
