// The AudioWorklet processor: the synthesizer runs here, block by block, at the context's rate;
// nothing is rendered ahead. The page sends the module and the song; the processor reports the
// position, the state and the levels about thirty times a second. On request it copies the
// frames of the next play from its start into a shared buffer, for a check against the song's
// render, and keeps an account of its calls in another, for a check that it keeps pace.
import {Player, instantiateEngine, kWatchFields} from './engine.mjs';

const kReportsPerSecond = 30;
const W = Object.fromEntries(kWatchFields.map((name, i) => [name, i]));
// Chromium's worklet scope has no performance object in some versions: then whole milliseconds.
const hasPerformance = typeof globalThis.performance?.now === 'function';
const now = hasPerformance ? () => performance.now() : () => Date.now();

class VesperineProcessor extends AudioWorkletProcessor {
    constructor() {
        super();
        this.player = null;
        this.levels = new Float32Array(34);
        this.framesPlayed = 0;  // since the position the song was last played from
        this.startMs = 0;
        this.play = 0;  // the page's number of the last play, which the reports carry
        this.framesToReport = 0;
        this.capture = null;  // {frames: Float32Array, count: Int32Array, armed}
        this.watch = null;    // Float64Array of kWatchFields
        this.nextFrame = 0;   // where the next call's frames should start
        // Commands run in order, each after the one before has finished (instantiating is async).
        this.queue = Promise.resolve();
        this.port.onmessage = (e) => {
            this.queue = this.queue.then(() => this.command(e.data)).catch((error) => {
                this.port.postMessage({type: 'error', message: String(error.message ?? error)});
            });
        };
    }

    async command(m) {
        switch (m.type) {
        case 'module':
            this.engine = await instantiateEngine(m.module);
            break;
        case 'open': {
            const player = new Player(this.engine, m.image, sampleRate);
            if (this.player) this.player.close();
            this.player = player;
            this.port.postMessage({type: 'opened', lengthMs: player.lengthMs, id: m.id});
            break;
        }
        case 'capture':
            // The buffer: the frames written (an Int32), then interleaved stereo floats.
            this.capture = {
                count: new Int32Array(m.buffer, 0, 1),
                frames: new Float32Array(m.buffer, 4),
                armed: false,
            };
            break;
        case 'watch':
            this.watch = new Float64Array(m.buffer);
            this.watch.fill(0);
            this.watch[W.clockMs] = hasPerformance ? 0.001 : 1;
            break;
        case 'play':
            this.player?.play(m.positionMs);
            this.play = m.play;
            if (this.capture) this.capture.armed = true;
            this.startMs = m.positionMs;
            this.framesPlayed = 0;
            break;
        case 'stop':
            this.player?.stop(m.fadeMs);
            break;
        }
    }

    process(inputs, outputs) {
        const out = outputs[0];
        if (!this.player || out.length === 0) return true;
        const start = this.watch ? now() : 0;
        this.player.render(out[0], out[1] ?? out[0]);
        const state = this.player.state();
        if (state === 'playing') this.framesPlayed += out[0].length;
        if (this.capture?.armed) this.keep(out[0], out[1] ?? out[0]);
        this.framesToReport -= out[0].length;
        if (this.framesToReport <= 0) {
            this.framesToReport += sampleRate / kReportsPerSecond;
            this.player.levels(this.levels);
            this.port.postMessage({
                type: 'tick', play: this.play, state, levels: this.levels,
                positionMs: this.startMs + (1000 * this.framesPlayed) / sampleRate,
            });
        }
        if (this.watch) this.account(start, out[0].length);
        return true;
    }

    // Adds the call that started at `start` (ms) and produced `frames` to the watch.
    account(start, frames) {
        const end = now();
        const w = this.watch;
        if (w[W.calls] === 0) w[W.startMs] = start;
        else if (currentFrame !== this.nextFrame) w[W.gaps] += 1;
        this.nextFrame = currentFrame + frames;
        w[W.calls] += 1;
        w[W.frames] += frames;
        const ms = end - start;
        w[W.totalMs] += ms;
        if (ms > w[W.worstMs]) w[W.worstMs] = ms;
        if (ms > (1000 * frames) / sampleRate) w[W.late] += 1;
        const lead = (1000 * w[W.frames]) / sampleRate - (end - w[W.startMs]);
        if (w[W.calls] === 1 || lead < w[W.leadMinMs]) w[W.leadMinMs] = lead;
        if (w[W.calls] === 1 || lead > w[W.leadMaxMs]) w[W.leadMaxMs] = lead;
        w[W.leadMs] = lead;
    }

    // Appends a block to the capture; once it is full, the capture ends and the page hears of it.
    keep(left, right) {
        const {frames, count} = this.capture;
        const at = Atomics.load(count, 0);
        const n = Math.min(left.length, frames.length / 2 - at);
        for (let i = 0; i < n; ++i) {
            frames[2 * (at + i)] = left[i];
            frames[2 * (at + i) + 1] = right[i];
        }
        Atomics.store(count, 0, at + n);
        if (at + n === frames.length / 2) {
            this.capture = null;
            this.port.postMessage({type: 'captured'});
        }
    }
}

registerProcessor('vesperine', VesperineProcessor);
