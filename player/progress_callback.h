// How a file render reports its progress, to the window's progress bar or songtool's.
#pragma once

namespace vesperine {

// Receives the fraction of the song written so far (slightly above 1.0 near the end).
using ProgressCallback = void (*)(float fraction, void* context);

}  // namespace vesperine
