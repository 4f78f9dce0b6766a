// The AudioWorklet processor: the synthesizer runs here, block by block, at the context's rate;
// nothing is rendered ahead. The page sends the module and the song; the processor reports the
// position, the state and the levels about thirty times a second. On request it copies the
// frames of the next play from its start into a shared buffer, for a check against the song's
// render.
import {Player, instantiateEngine} from './engine.mjs';

const kReportsPerSecond = 30;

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
        return true;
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
