// First-order DC-blocking high-pass, corner near 20 Hz at any sample rate, in mono and stereo form.
#pragma once

namespace vesperine {

// y[n] = x[n] - x[n-1] + dcPole * y[n-1].
struct DcBlocker {
    void reset();
    // n samples; in and out may be the same buffer.
    void render(const float* in, float* out, int n);

    float lastInput = 0;
    float lastOutput = 0;
};

// Two independent blockers on interleaved frames, left first.
struct StereoDcBlocker {
    void reset();
    // n interleaved frames (2n floats); in and out may be the same buffer.
    void render(const float* in, float* out, int frames);

    DcBlocker left;
    DcBlocker right;
};

}  // namespace vesperine
