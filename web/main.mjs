// The page: the program's window for the browser. Plays the song in an AudioWorklet, seeks,
// renders the WAV file in a worker, opens other song images, song sources and MIDI files, and
// draws each channel's notes and level as a lane that scrolls.
import {instantiateEngine, kWatchFields, moduleName} from './engine.mjs';

const $ = (id) => document.getElementById(id);
const kRate = 44100;  // the rate the window plays at; the context is asked for it

let moduleBytes = null;  // the engine's module; worklet and worker each instantiate their own
let engine = null;       // the page's: checks songs and measures them
let song = null;         // {image, label, lengthMs}
let context = null;
let node = null;
let playing = false;
let plays = 0;  // the plays asked of the worklet, which names the one its reports follow
let seeking = false;

function show(text, isError = false) {
    $('message').textContent = text;
    $('message').className = isError ? 'error' : '';
}
// Whatever goes wrong is said on the page, which stays usable.
window.addEventListener('error', (e) => show(`Error: ${e.message}`, true));
window.addEventListener('unhandledrejection', (e) => show(`Error: ${e.reason?.message ?? e.reason}`, true));

const clock = (ms) => {
    const s = Math.floor(ms / 1000);
    return `${Math.floor(s / 60)}:${String(s % 60).padStart(2, '0')}`;
};

// Makes `image` the song of the page; throws with the reason if it is no song image.
function useSong(image, label) {
    engine.openRender(image, kRate);
    const lengthMs = Math.floor(engine.lengthFrames() / kRate) * 1000;
    song = {image, label, lengthMs, ...lanesOf(engine.notes())};
    reports.length = 0;
    $('title').textContent = label;
    document.title = `${label} · Vesperine`;
    $('length').textContent = `${clock(lengthMs)}`;
    $('position').max = lengthMs;
    $('position').value = 0;
    $('time').textContent = clock(0);
    draw(0);
    $('download').hidden = true;
    for (const id of ['play', 'stop', 'position', 'render']) $(id).disabled = false;
    playing = false;
    if (node) node.port.postMessage({type: 'open', image});
}

let audioStarted = null;
// The context and the worklet, once; every caller waits for the same start.
function startAudio() {
    audioStarted ??= (async () => {
        // The synthesizer runs at the context's rate; browsers give the 44100 Hz asked for, and
        // at any other rate (8000 to 96000 Hz) the song keeps its pitch and tempo.
        context = new AudioContext({sampleRate: kRate, latencyHint: 'playback'});
        await context.audioWorklet.addModule('worklet.mjs');
        node = new AudioWorkletNode(context, 'vesperine', {numberOfInputs: 0, outputChannelCount: [2]});
        node.connect(context.destination);
        node.port.onmessage = (e) => fromWorklet(e.data);
        node.port.postMessage({type: 'module', module: moduleBytes});
        node.port.postMessage({type: 'open', image: song.image});
        if (context.sampleRate !== kRate) show(`The browser plays at ${context.sampleRate} Hz; the synthesizer runs at that rate.`);
    })();
    return audioStarted;
}

let captured = null;  // resolves the capture that the worklet has filled

function fromWorklet(m) {
    if (m.type === 'captured') {
        captured?.();
    } else if (m.type === 'error') {
        show(`Error: ${m.message}`, true);
    } else if (m.type === 'tick') {
        // A report from before the last play says nothing of it.
        if (m.play !== plays) return;
        if (playing && m.state !== 'playing') playing = false;
        if (playing && !seeking) {
            $('position').value = m.positionMs;
            $('time').textContent = clock(m.positionMs);
        }
        if (m.state !== 'stopped') {
            // Once the song has ended its position stands still; the tail is not drawn.
            if (m.positionMs > (reports.at(-1)?.ms ?? -1)) reports.push({ms: m.positionMs, levels: m.levels});
            while (reports.length > 0 && reports[0].ms < m.positionMs - kPastMs) reports.shift();
            draw(m.positionMs);
        }
    }
}

async function play(positionMs) {
    reports.length = 0;
    draw(positionMs);
    await startAudio();
    await context.resume();
    node.port.postMessage({type: 'play', positionMs, play: ++plays});
    playing = true;
}

// For checks of the playback against the song's render: the first `frames` frames of the next
// play, interleaved stereo, as the worklet rendered them, and the context's rate. The worklet
// writes them into a shared buffer, which needs a cross-origin isolated page.
window.captureNextPlay = async (frames) => {
    if (!crossOriginIsolated) throw new Error('the page is not cross-origin isolated');
    await startAudio();
    const buffer = new SharedArrayBuffer(4 + 8 * frames);
    const done = new Promise((resolve) => { captured = resolve; });
    node.port.postMessage({type: 'capture', buffer});
    await done;
    return {rate: context.sampleRate, frames: new Float32Array(buffer, 4)};
};

// For checks that playback keeps pace: from now on the worklet keeps an account of its calls
// (kWatchFields) in a shared buffer; playbackWatch() reads it, with the frames the context has
// played by its currentTime.
let watch = null;
window.watchPlayback = async () => {
    if (!crossOriginIsolated) throw new Error('the page is not cross-origin isolated');
    await startAudio();
    watch = new Float64Array(new SharedArrayBuffer(8 * kWatchFields.length));
    node.port.postMessage({type: 'watch', buffer: watch.buffer});
};
window.playbackWatch = () => ({
    ...Object.fromEntries(kWatchFields.map((name, i) => [name, watch[i]])),
    rate: context.sampleRate,
    contextFrames: Math.round(context.currentTime * context.sampleRate),
});

$('play').onclick = () => play(Number($('position').value));
$('stop').onclick = () => {
    node?.port.postMessage({type: 'stop', fadeMs: 0});
    playing = false;
};
$('position').oninput = () => {
    seeking = true;
    $('time').textContent = clock(Number($('position').value));
    if (!playing) draw(Number($('position').value));
};
$('position').onchange = () => {
    seeking = false;
    if (playing) play(Number($('position').value));
};

$('render').onclick = () => {
    const worker = new Worker('render_worker.mjs', {type: 'module'});
    const label = song.label;
    $('render').disabled = true;
    $('progress').hidden = false;
    $('progress').value = 0;
    show(`Rendering ${label}.wav…`);
    worker.onmessage = (e) => {
        const m = e.data;
        if (m.type === 'progress') {
            $('progress').value = m.fraction;
            return;
        }
        worker.terminate();
        $('render').disabled = false;
        $('progress').hidden = true;
        if (m.type === 'error') {
            show(`The render failed: ${m.message}`, true);
            return;
        }
        const link = $('download');
        if (link.href) URL.revokeObjectURL(link.href);
        link.href = URL.createObjectURL(new Blob([m.wave], {type: 'audio/wav'}));
        link.download = `${label}.wav`;
        link.textContent = `${label}.wav (${(m.wave.byteLength / 1048576).toFixed(1)} MiB)`;
        link.hidden = false;
        link.click();
        show(`Rendered ${label}.wav.`);
    };
    worker.onerror = (e) => {
        worker.terminate();
        $('render').disabled = false;
        $('progress').hidden = true;
        show(`The render failed: ${e.message}`, true);
    };
    worker.postMessage({module: moduleBytes, image: song.image});
};

// Song sources and MIDI files are compiled in a worker of their own, which keeps the compiler's
// module between files; the worker answers each file by its number.
let compileWorker = null;
let compiles = 0;
function compile(bytes, name, midi) {
    compileWorker ??= new Worker('compile_worker.mjs', {type: 'module'});
    const id = ++compiles;
    return new Promise((resolve, reject) => {
        const answer = (e) => {
            if (e.data.id !== id) return;
            compileWorker.removeEventListener('message', answer);
            if (e.data.type === 'error') reject(new Error(e.data.message));
            else resolve(e.data);
        };
        compileWorker.addEventListener('message', answer);
        compileWorker.onerror = (e) => {
            compileWorker.terminate();
            compileWorker = null;
            reject(new Error(e.message || 'the compiler did not start'));
        };
        compileWorker.postMessage({bytes, name, midi, id});
    });
}

// Another song: a song image, a song source or a MIDI file (played with the default General
// MIDI bank), from the file button or dropped on the page.
async function openFile(file) {
    const bytes = new Uint8Array(await file.arrayBuffer());
    const name = file.name.replace(/\.[^.]*$/, '');
    const isMidi = (bytes.length >= 4 && String.fromCharCode(...bytes.subarray(0, 4)) === 'MThd') ||
        /\.(mid|midi)$/i.test(file.name);
    if (isMidi || /\.ya?ml$/i.test(file.name)) {
        show(`Compiling ${file.name}…`);
        let compiled;
        try {
            compiled = await compile(bytes, file.name, isMidi);
        } catch (e) {
            show(e.message, true);  // the compiler's own: the file, the line and what is wrong
            return;
        }
        const {title, author} = compiled;
        try {
            useSong(compiled.image, title && author ? `${title} - ${author}` : title || name);
        } catch (e) {
            show(`${file.name} compiled into no song image: ${e.message}.`, true);
            return;
        }
        const warnings = compiled.warnings.length ? ` Warnings: ${compiled.warnings.join('; ')}` : '';
        show(`Opened ${file.name}${isMidi ? ' with the default General MIDI bank' : ''}.${warnings}`);
        return;
    }
    try {
        useSong(bytes, name);
        show(`Opened ${file.name}.`);
    } catch (e) {
        show(`${file.name} is not a song image: ${e.message}.`, true);
    }
}
$('open').onchange = () => {
    if ($('open').files[0]) openFile($('open').files[0]);
    $('open').value = '';
};
document.addEventListener('dragover', (e) => {
    e.preventDefault();
    document.body.classList.add('dragging');
});
document.addEventListener('dragleave', () => document.body.classList.remove('dragging'));
document.addEventListener('drop', (e) => {
    e.preventDefault();
    document.body.classList.remove('dragging');
    if (e.dataTransfer.files[0]) openFile(e.dataTransfer.files[0]);
});

// The picture: a lane for each channel that has notes, scrolling to the left past a line that
// marks the position. In its lane a channel's notes are bars at the height of their keys, brighter
// as they are louder and brightest while they sound; behind the notes that have played, the
// channel's level as the worklet measures it (the meters of `songtool sync --levels`) shades
// the lane, brighter as it is louder.
const picture = $('picture').getContext('2d');
const kPastMs = 6000, kFutureMs = 3000;  // what the picture shows either side of the line
const reports = [];  // the worklet's levels of the last kPastMs: {ms, levels}

// The song's notes in milliseconds, the channels that have any, and each one's range of keys.
function lanesOf(notes) {
    const range = new Map();
    for (const n of notes) {
        n.startMs = (1000 * n.start) / kRate;
        n.endMs = (1000 * n.end) / kRate;
        const [low, high] = range.get(n.channel) ?? [n.key, n.key];
        range.set(n.channel, [Math.min(low, n.key), Math.max(high, n.key)]);
    }
    const lanes = [...range.keys()].sort((a, b) => a - b);
    return {notes, lanes, keys: range};
}

function draw(positionMs) {
    const {width, height} = picture.canvas;
    const line = Math.round((width * kPastMs) / (kPastMs + kFutureMs));
    const perMs = width / (kPastMs + kFutureMs);
    const x = (ms) => line + (ms - positionMs) * perMs;
    picture.fillStyle = '#0c0d10';
    picture.fillRect(0, 0, width, height);
    const lanes = song?.lanes ?? [];
    const laneHeight = height / Math.max(1, lanes.length);
    const hue = (channel) => (channel * 360) / 16 + 200;
    lanes.forEach((channel, i) => {
        const top = i * laneHeight;
        // The level behind the past, one column per report of the worklet's.
        for (let r = 0; r < reports.length; ++r) {
            const meanSquare = Math.max(reports[r].levels[2 * channel], reports[r].levels[2 * channel + 1]);
            const db = meanSquare > 0 ? 10 * Math.log10(meanSquare) : -120;
            const level = Math.max(0, Math.min(1, (db + 48) / 48));
            if (level === 0) continue;
            const left = x(reports[r].ms), right = r + 1 < reports.length ? x(reports[r + 1].ms) : line;
            picture.fillStyle = `hsl(${hue(channel)}, 60%, ${4 + 26 * level}%)`;
            picture.fillRect(Math.floor(left), top, Math.ceil(right) - Math.floor(left), laneHeight - 1);
        }
        picture.fillStyle = '#1d1e24';
        picture.fillRect(0, top + laneHeight - 1, width, 1);
    });
    // The notes, in their lanes: the lowest key of the channel at the bottom, the highest at the top.
    const lane = new Map(lanes.map((channel, i) => [channel, i]));
    for (const n of song?.notes ?? []) {
        if (n.endMs < positionMs - kPastMs || n.startMs > positionMs + kFutureMs) continue;
        const [low, high] = song.keys.get(n.channel);
        // A key's height: the lane shared out among the channel's keys, at most 5 pixels.
        const step = Math.min(5, (laneHeight - 4) / (high - low + 1));
        const span = step * (high - low + 1);
        const top = lane.get(n.channel) * laneHeight + (laneHeight - span) / 2 + (high - n.key) * step;
        const sounding = n.startMs <= positionMs && positionMs < n.endMs;
        const light = sounding ? 80 : 35 + (20 * n.velocity) / 127;
        picture.fillStyle = `hsl(${hue(n.channel)}, 80%, ${light}%)`;
        picture.fillRect(x(n.startMs), top, Math.max(2, (n.endMs - n.startMs) * perMs), Math.max(2, step - 1));
    }
    picture.fillStyle = 'rgba(255, 255, 255, 0.6)';
    picture.fillRect(line, 0, 1, height);
    // The channels' numbers, over everything.
    picture.font = '10px system-ui, sans-serif';
    lanes.forEach((channel, i) => {
        picture.fillStyle = 'rgba(12, 13, 16, 0.7)';
        picture.fillRect(0, i * laneHeight, 18, 12);
        picture.fillStyle = '#a09c96';
        picture.fillText(`${channel + 1}`, 3, i * laneHeight + 10);
    });
}

async function start() {
    const response = await fetch(moduleName());
    if (!response.ok) throw new Error(`${moduleName()}: ${response.status} ${response.statusText}`);
    moduleBytes = new Uint8Array(await response.arrayBuffer());
    engine = await instantiateEngine(moduleBytes);
    useSong(engine.builtinSong(), engine.builtinLabel());
}
start().catch((e) => show(`The engine did not start: ${e.message}`, true));
