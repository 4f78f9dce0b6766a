// The page: the program's window for the browser. Plays the song in an AudioWorklet, seeks,
// renders the WAV file in a worker, opens other song images, and draws each channel's level as
// a lane that scrolls.
import {instantiateEngine, moduleName} from './engine.mjs';

const $ = (id) => document.getElementById(id);
const kRate = 44100;  // the rate the window plays at; the context is asked for it

let moduleBytes = null;  // the engine's module; worklet and worker each instantiate their own
let engine = null;       // the page's: checks songs and measures them
let song = null;         // {image, label, lengthMs}
let context = null;
let node = null;
let playing = false;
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
    song = {image, label, lengthMs};
    $('title').textContent = label;
    document.title = `${label} · Vesperine`;
    $('length').textContent = `${clock(lengthMs)}`;
    $('position').max = lengthMs;
    $('position').value = 0;
    $('time').textContent = clock(0);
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
        if (playing && m.state !== 'playing') playing = false;
        if (playing && !seeking) {
            $('position').value = m.positionMs;
            $('time').textContent = clock(m.positionMs);
        }
        drawLevels(m.levels);
    }
}

async function play(positionMs) {
    await startAudio();
    await context.resume();
    node.port.postMessage({type: 'play', positionMs});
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

$('play').onclick = () => play(Number($('position').value));
$('stop').onclick = () => {
    node?.port.postMessage({type: 'stop', fadeMs: 0});
    playing = false;
};
$('position').oninput = () => {
    seeking = true;
    $('time').textContent = clock(Number($('position').value));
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

// Another song: a song image, from the file button or dropped on the page.
async function openFile(file) {
    const bytes = new Uint8Array(await file.arrayBuffer());
    const name = file.name.replace(/\.[^.]*$/, '');
    const isMidi = bytes.length >= 4 && String.fromCharCode(...bytes.subarray(0, 4)) === 'MThd';
    if (isMidi || /\.(ya?ml|mid|midi)$/i.test(file.name)) {
        show(`${file.name}: song sources and MIDI files are compiled by songtool (songtool compile, ` +
             'songtool import-midi); this page opens song images.', true);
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

// The picture: sixteen lanes, one per channel, scrolling to the left; each column is one report
// of the levels, brighter as the channel is louder (a 60 dB range).
const picture = $('picture').getContext('2d');
function drawLevels(levels) {
    const {width, height} = picture.canvas;
    const step = 3;
    picture.drawImage(picture.canvas, step, 0, width - step, height, 0, 0, width - step, height);
    const lane = height / 16;
    for (let c = 0; c < 16; ++c) {
        const level = Math.max(levels[2 * c], levels[2 * c + 1]);
        const db = level > 0 ? 20 * Math.log10(level) : -120;
        const x = Math.max(0, Math.min(1, (db + 60) / 60));
        picture.fillStyle = `hsl(${(c * 360) / 16}, 70%, ${6 + 54 * x}%)`;
        picture.fillRect(width - step, c * lane, step, lane - 1);
    }
}

async function start() {
    const response = await fetch(moduleName());
    if (!response.ok) throw new Error(`${moduleName()}: ${response.status} ${response.statusText}`);
    moduleBytes = new Uint8Array(await response.arrayBuffer());
    engine = await instantiateEngine(moduleBytes);
    useSong(engine.builtinSong(), engine.builtinLabel());
}
start().catch((e) => show(`The engine did not start: ${e.message}`, true));
