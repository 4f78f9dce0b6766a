// The schedule of a block: its set-up and plan, then what runs on the caller, as jobs on the
// threads a runner lends, or beside the next block; and the delivery of the frames.
#include "synth/synth.h"

#include "synth/fp_mode.h"

#include <algorithm>
#include <cstring>

namespace vesperine {

namespace {

// A block's voice groups go to the runner's threads from this many on. Each group is one pass
// of the lane loop, a few microseconds of a block; fewer are done before a worker that sleeps
// could be woken to take one.
constexpr int kMinSharedGroups = 3;
// The independent channel chains go out four to a job, each job several chains' worth.
constexpr int kMinSharedChannelJobs = 2;

}  // namespace

void Synth::render(float* outA, int frameCount, float* outB, int add) {
    if (frameCount <= 0 || !outA) return;
    ScopedSynthFpMode fpMode;
    const int blockLen = rate.blockLength;
    // With a second worker, the channels and the master chain of each block that this call
    // takes whole run beside the next block's set-up and voices, and write the block's frames
    // themselves. A block with aux-reading voices runs here: those render at their channel's
    // turn. So does a block without voices, whose master chain alone is not worth a hand-over.
    BlockRunner* runner = sharingRunner();
    const bool mayGoBeside = runner && !outB && !add;
    bool stageBeside = false;
    ChannelStageJob stage;
    stage.synth = this;
    while (frameCount > 0) {
        if (framesLeft == 0) {
            computeBlock();
            renderVoices(blockLen);
            // The channels, the buses and the master chain are the stage's until it finishes.
            if (stageBeside) {
                runner->finishBeside();
                stageBeside = false;
            }
            const BlockPlan& plan = slots[planSlot].plan;
            if (mayGoBeside && frameCount >= blockLen && plan.voiceCount > 0 && !plan.hasLateGroups()) {
                stage.slot = planSlot;
                stage.n = blockLen;
                stage.out = outA;
                stageBeside = runner->startBeside(stage);
                if (!stageBeside) stage.run(0, 0);
                framesLeft = 0;
                outA += 2 * blockLen;
                frameCount -= blockLen;
                continue;
            }
            renderChannels(planSlot, blockLen, 0, true);
            renderMaster(blockLen);
        }
        const int n = std::min(frameCount, framesLeft);
        const float* src = mainMix + 2 * (blockLen - framesLeft);
        if (!outB) {
            if (add) for (int i = 0; i < 2 * n; ++i) outA[i] += src[i];
            else std::memcpy(outA, src, sizeof(float) * 2 * n);
            outA += 2 * n;
        } else {
            for (int i = 0; i < n; ++i) {
                if (add) {
                    outA[i] += src[2 * i];
                    outB[i] += src[2 * i + 1];
                } else {
                    outA[i] = src[2 * i];
                    outB[i] = src[2 * i + 1];
                }
            }
            outA += n;
            outB += n;
        }
        frameCount -= n;
        framesLeft -= n;
    }
    if (stageBeside) runner->finishBeside();
}

// Each job opens the synthesizer's floating-point mode itself: a runner's threads may be in
// any mode (a host's pool in flush-to-zero, say).
void Synth::GroupJobs::run(int job, int worker) {
    ScopedSynthFpMode fpMode;
    BlockSlot& block = synth->slots[slot];
    synth->renderGroup(block, block.plan.groups[job], worker, n);
}

void Synth::ChannelJobs::run(int job, int worker) {
    ScopedSynthFpMode fpMode;
    synth->processChannelJob(job, slot, worker, n);
}

void Synth::ChannelStageJob::run(int, int worker) {
    ScopedSynthFpMode fpMode;
    synth->renderChannels(slot, n, worker, false);
    synth->renderMaster(n);
    std::copy(synth->mainMix, synth->mainMix + 2 * n, out);
}

void Synth::computeBlock() {
    planSlot ^= 1;
    BlockSlot& block = slots[planSlot];
    uint32_t laneKeys[kVoiceCount];
    bool readsAux[kVoiceCount];
    for (int v = 0; v < kVoiceCount; ++v) {
        if (allocator.isFree(v)) continue;
        buildVoiceParams(v);
        voices[v].setParams(voiceParams[v], rate);
        voices[v].tick();
        if (voices[v].ended()) {
            allocator.release(v);
            continue;
        }
        laneKeys[v] = voices[v].laneKey();
        readsAux[v] = voices[v].readsAux();
    }
    bool receivesAux[kChannelCount];
    for (int c = 0; c < kChannelCount; ++c) {
        buildChannelParams(c);
        receivesAux[c] = SynthChannel::receivesAux(block.params[c]);
    }
    framesLeft = rate.blockLength;
    planBlock({allocator.owner, laneKeys, readsAux, receivesAux, setup.voiceLanes}, block.plan);
}

// Voices that read no aux bus do not depend on any channel: they may render at once, in any
// order.
void Synth::renderVoices(int n) {
    GroupJobs groupJobs;
    groupJobs.synth = this;
    groupJobs.slot = planSlot;
    groupJobs.n = n;
    runJobs(groupJobs, slots[planSlot].plan.earlyGroups, kMinSharedGroups);
}

void Synth::renderChannels(int slot, int n, int worker, bool onCaller) {
    BlockSlot& block = slots[slot];
    const BlockPlan& plan = block.plan;
    setUpChannels(block, n);

    // The chains of channels that read no aux bus and have no aux-reading voice do not depend
    // on any other channel: they may run at once, in any order.
    const int channelJobCount = (plan.independentCount + kDcBlockersSideBySide - 1) / kDcBlockersSideBySide;
    if (onCaller) {
        ChannelJobs channelJobs;
        channelJobs.synth = this;
        channelJobs.slot = slot;
        channelJobs.n = n;
        runJobs(channelJobs, channelJobCount, kMinSharedChannelJobs);
    } else {
        for (int job = 0; job < channelJobCount; ++job) processChannelJob(job, slot, worker, n);
    }

    // In channel order: the rest, and every channel's sends. A channel's receives and its
    // aux-reading voices hear what the lower channels sent in this block. The aux readers are
    // the groups past the early ones, in channel order; a block beside the next has none.
    for (int c = 0, next = 0, late = plan.earlyGroups; c < kChannelCount; ++c) {
        if (plan.channelVoiceCount[c] == 0) {
            channelLevels[c][0] = channelLevels[c][1] = 0.0f;
            continue;
        }
        if (next < plan.independentCount && plan.independentChannels[next] == c) {
            ++next;
        } else {
            for (; late < plan.groupCount && plan.groups[late].channel == c; ++late)
                renderGroup(block, plan.groups[late], worker, n);
            processChannel(block, c, worker, n);
        }
        sendChannel(c, n);
    }
}

void Synth::processChannelJob(int job, int slot, int worker, int n) {
    const int first = job * kDcBlockersSideBySide;
    const BlockSlot& block = slots[slot];
    const int count = std::min(kDcBlockersSideBySide, block.plan.independentCount - first);
    processChannels(block, block.plan.independentChannels + first, count, worker, n);
}

BlockRunner* Synth::sharingRunner() const {
    BlockRunner* runner = setup.runner;
    return runner && runner->workers() > 1 && runner->workers() <= kMaxWorkers ? runner : nullptr;
}

void Synth::runJobs(BlockJobs& jobs, int count, int minShared) {
    BlockRunner* runner = sharingRunner();
    if (runner && count >= minShared) {
        runner->run(jobs, count);
        return;
    }
    for (int j = 0; j < count; ++j) jobs.run(j, 0);
}

}  // namespace vesperine
