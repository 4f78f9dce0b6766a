// The engine in a WebAssembly instance: instantiates vesperine.wasm (or vesperine-scalar.wasm)
// from its bytes and wraps the functions of web/wasm_api.cpp. Runs in a page, a worker, an
// AudioWorklet (which cannot fetch: the bytes are handed to it) and Node.

// A module whose one function uses a 128-bit SIMD instruction: valid where the engine runs
// vesperine.wasm, invalid where it needs the scalar module.
const kSimdProbe = new Uint8Array([0, 0x61, 0x73, 0x6d, 1, 0, 0, 0, 1, 5, 1, 0x60, 0, 1, 0x7b,
    3, 2, 1, 0, 0x0a, 8, 1, 6, 0, 0x41, 0, 0xfd, 0x11, 0x0b]);

export function simdSupported() {
    return WebAssembly.validate(kSimdProbe);
}

// The module's file for this engine.
export function moduleName() {
    return simdSupported() ? 'vesperine.wasm' : 'vesperine-scalar.wasm';
}

// The worklet's account of its process() calls while the page watches the playback, one float64
// each in a shared buffer (worklet.mjs keeps it): the calls and the frames they produced; the
// calls whose first frame (the global scope's currentFrame) was not where the one before ended;
// the longest call and all calls' time, in ms, and the calls longer than their frames last; and
// how far the frames produced ran ahead of the wall clock since the first call, least, most and
// at the last call, in ms (it moves with the device's buffers, and falls for good where the audio
// thread fell behind and the device skipped); the clock's resolution in ms (a worklet may have
// only Date.now()).
export const kWatchFields = ['calls', 'frames', 'gaps', 'worstMs', 'totalMs', 'late',
    'leadMinMs', 'leadMaxMs', 'leadMs', 'clockMs', 'startMs'];

export class Engine {
    constructor(exports) {
        this.x = exports;
    }

    heap(Type, pointer, length) {
        return new Type(this.x.memory.buffer, pointer, length);
    }

    // The song image the module carries.
    builtinSong() {
        return this.heap(Uint8Array, this.x.vsp_builtin_song(), this.x.vsp_builtin_song_size()).slice();
    }

    // Sets the render at the start of `image` (bytes); throws with the reason if it is no song.
    openRender(image, sampleRate = 44100) {
        const p = this.x.vsp_alloc(image.length);
        this.heap(Uint8Array, p, image.length).set(image);
        const ok = this.x.vsp_render_open(p, image.length, sampleRate);
        this.x.vsp_free(p);
        if (!ok) throw new Error(this.error());
        this.sampleRate = sampleRate;
    }

    // An ASCII string of the module's (a worklet has no TextDecoder).
    string(p) {
        const bytes = new Uint8Array(this.x.memory.buffer, p);
        return String.fromCharCode(...bytes.subarray(0, bytes.indexOf(0)));
    }

    error() {
        return this.string(this.x.vsp_error());
    }

    builtinLabel() {
        return this.string(this.x.vsp_builtin_label());
    }

    // The song's notes, in the order they start: {start, end} in frames at the render's rate,
    // channel (0..15), key and velocity.
    notes() {
        const count = this.x.vsp_notes_count();
        const view = new DataView(this.x.memory.buffer, this.x.vsp_notes(), 12 * count);
        const notes = new Array(count);
        for (let i = 0; i < count; ++i) {
            const at = 12 * i;
            notes[i] = {start: view.getUint32(at, true), end: view.getUint32(at + 4, true),
                channel: view.getUint8(at + 8), key: view.getUint8(at + 9), velocity: view.getUint8(at + 10)};
        }
        return notes;
    }

    // Frames from the song's first event to its last (the render's tail follows).
    lengthFrames() {
        return this.x.vsp_render_length_frames();
    }

    // The next `frames` interleaved stereo frames as floats; fewer at the song's end.
    renderFloats(frames) {
        const p = this.x.vsp_alloc(8 * frames);
        const n = this.x.vsp_render_floats(p, frames);
        const out = this.heap(Float32Array, p, 2 * n).slice();
        this.x.vsp_free(p);
        return out;
    }

    // The whole song from the start as the bytes of a 16-bit WAV file, what `songtool render`
    // writes. progress(fraction) after every chunk of `chunkFrames`.
    renderWave(progress = null, chunkFrames = 1 << 16) {
        const p = this.x.vsp_alloc(4 * chunkFrames);
        const chunks = [];
        let bytes = 0;
        const length = this.lengthFrames();
        while (!this.x.vsp_render_ended()) {
            const n = this.x.vsp_render_pcm16(p, chunkFrames);
            chunks.push(this.heap(Uint8Array, p, 4 * n).slice());
            bytes += 4 * n;
            if (progress) progress(length > 0 ? Math.min(1, bytes / 4 / length) : 1);
        }
        const wave = new Uint8Array(44 + bytes);
        this.x.vsp_wave_header(p, bytes);
        wave.set(this.heap(Uint8Array, p, 44), 0);
        this.x.vsp_free(p);
        let at = 44;
        for (const chunk of chunks) {
            wave.set(chunk, at);
            at += chunk.length;
        }
        return wave;
    }
}

// The transport of a worklet: one song, played from a position in real time.
export class Player {
    // The engine's own transport, at `sampleRate`, on the song `image` (bytes); throws with the
    // reason if it is no song. `blockFrames`: the most frames one render asks for.
    constructor(engine, image, sampleRate, blockFrames = 128) {
        const x = engine.x;
        this.x = x;
        const p = x.vsp_alloc(image.length);
        new Uint8Array(x.memory.buffer, p, image.length).set(image);
        const ok = x.vsp_player_open(p, image.length, sampleRate);
        x.vsp_free(p);
        if (!ok) throw new Error(engine.error());
        this.lengthMs = x.vsp_player_length_ms();
        this.blockFrames = blockFrames;
        this.frames = x.vsp_alloc(8 * blockFrames);
        this.levelPair = x.vsp_alloc(8);
        this.views();
    }

    // Views of the module's memory, taken again when it has grown (the old ones are then empty).
    views() {
        this.interleaved = new Float32Array(this.x.memory.buffer, this.frames, 2 * this.blockFrames);
        this.pair = new Float32Array(this.x.memory.buffer, this.levelPair, 2);
    }

    // Its buffers back to the module, before another song is opened.
    close() {
        this.x.vsp_free(this.frames);
        this.x.vsp_free(this.levelPair);
    }

    play(positionMs) {
        this.x.vsp_player_play(positionMs);
    }

    stop(fadeMs) {
        this.x.vsp_player_stop(fadeMs);
    }

    // 'stopped', 'ended' (the tail still sounds) or 'playing'.
    state() {
        return ['stopped', 'ended', 'playing'][this.x.vsp_player_state()];
    }

    // The next left.length frames into two channel buffers; allocates nothing.
    render(left, right) {
        const n = left.length;
        this.x.vsp_player_render(this.frames, n);
        if (this.interleaved.length === 0) this.views();
        const f = this.interleaved;
        for (let i = 0; i < n; ++i) {
            left[i] = f[2 * i];
            right[i] = f[2 * i + 1];
        }
    }

    // The levels of the last block into `out`: left and right of channels 1 to 16, then the
    // master's (34 values).
    levels(out) {
        if (this.pair.length === 0) this.views();
        for (let c = 0; c <= 16; ++c) {
            this.x.vsp_player_levels(c, this.levelPair);
            out[2 * c] = this.pair[0];
            out[2 * c + 1] = this.pair[1];
        }
    }
}

// An Engine on the module: its bytes, or the module compiled.
export async function instantiateEngine(bytes) {
    const imports = {
        env: {emscripten_notify_memory_growth: () => {}},
        wasi_snapshot_preview1: {
            proc_exit: (code) => {
                throw new Error(`the engine stopped with status ${code}`);
            },
            // Only the seeds of the random LFO shape read the clock: nanoseconds since 1970.
            clock_time_get: (id, precision, out) => {
                const view = new DataView(exports.memory.buffer);
                view.setBigUint64(out, BigInt(Date.now()) * 1000000n, true);
                return 0;
            },
        },
    };
    // Bytes give an instance and its module, a compiled module (as a worklet is sent) the instance.
    const result = await WebAssembly.instantiate(bytes, imports);
    const instance = result instanceof WebAssembly.Instance ? result : result.instance;
    const exports = instance.exports;
    exports._initialize();
    return new Engine(exports);
}
