// The WebAssembly modules render what the native build renders: the built-in song to the pinned
// digest of tests/player/render_digests.txt, and a song imported from a MIDI file (the built-in
// song's own, onto the default bank) to the very bytes of the native `songtool render`; each
// module, SIMD and scalar, in turn. The notes the page draws are the note-ons and note-offs of
// `songtool sync`. A song that does not parse gives its reason.
// Usage: node wasm_render_test.mjs SONGTOOL DIGESTS MODULE.wasm...
import {execFileSync} from 'node:child_process';
import {createHash} from 'node:crypto';
import {mkdtempSync, readFileSync, rmSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join} from 'node:path';
import {instantiateEngine} from '../../web/engine.mjs';

const [songtool, digestFile, ...modules] = process.argv.slice(2);
if (!songtool || !digestFile || modules.length === 0) {
    console.error('usage: node wasm_render_test.mjs SONGTOOL DIGESTS MODULE.wasm...');
    process.exit(2);
}

const sha256 = (bytes) => createHash('sha256').update(bytes).digest('hex');
const pinned = new Map(readFileSync(digestFile, 'utf8').split('\n')
    .filter((line) => line && !line.startsWith('#')).map((line) => line.split(/\s+/)));

// The MIDI song and its native render, made once.
const dir = mkdtempSync(join(tmpdir(), 'vesperine-wasm-'));
let failures = 0;
try {
    const path = (name) => join(dir, name);
    const tool = (...args) => execFileSync(songtool, args);  // its output shown only if it fails
    tool('builtin', path('builtin.song'));
    tool('export-midi', path('builtin.song'), path('builtin.mid'));
    tool('import-midi', path('builtin.mid'), path('midi.song'));
    tool('render', path('midi.song'), path('midi.wav'));
    const midiSong = readFileSync(path('midi.song'));
    // The notes of `songtool sync`'s rows: frame, channel (from 1) and key at the note-on, and
    // the frame of the note-off or next note-on of that key.
    tool('sync', path('builtin.song'), path('builtin.csv'));
    const syncNotes = [], down = new Map();
    for (const row of readFileSync(path('builtin.csv'), 'utf8').split('\n').slice(1)) {
        const [frame, , , , channel, event, key, velocity] = row.split(',');
        if (event !== 'note-on' && event !== 'note-off') continue;
        const id = `${channel}/${key}`;
        if (down.has(id)) down.get(id).end = Number(frame);
        down.delete(id);
        if (event === 'note-on') {
            const note = {start: Number(frame), end: -1, channel: channel - 1, key: Number(key), velocity: Number(velocity)};
            syncNotes.push(note);
            down.set(id, note);
        }
    }
    const sameNotes = (notes) => notes.length === syncNotes.length && notes.every((n, i) =>
        Object.keys(n).every((k) => n[k] === syncNotes[i][k] || (k === 'end' && syncNotes[i].end < 0)));
    const songs = [
        {name: 'built-in song', image: null, digest: pinned.get('builtin')},
        {name: 'MIDI import', image: midiSong, digest: sha256(readFileSync(path('midi.wav')))},
    ];

    for (const file of modules) {
        const engine = await instantiateEngine(readFileSync(file));
        for (const song of songs) {
            const start = performance.now();
            engine.openRender(song.image ?? engine.builtinSong());
            const wave = engine.renderWave();
            const seconds = (wave.length - 44) / 4 / 44100;
            const took = (performance.now() - start) / 1000;
            const ok = sha256(wave) === song.digest;
            failures += ok ? 0 : 1;
            console.log(`${ok ? 'ok  ' : 'FAIL'} ${file.split('/').pop()}: ${song.name}, ` +
                `${seconds.toFixed(1)} s of sound in ${took.toFixed(1)} s` +
                (ok ? '' : `: ${sha256(wave)}, expected ${song.digest}`));
        }
        engine.openRender(engine.builtinSong());
        const notes = engine.notes();
        const ok = notes.length > 0 && sameNotes(notes);
        failures += ok ? 0 : 1;
        console.log(`${ok ? 'ok  ' : 'FAIL'} ${file.split('/').pop()}: the ${notes.length} notes of the ` +
            `built-in song are those of songtool sync (${syncNotes.length})`);
        // A cut image names what is wrong, and the engine renders nothing of it.
        try {
            engine.openRender(midiSong.subarray(0, 100));
            failures += 1;
            console.log('FAIL a cut image opened');
        } catch (e) {
            console.log(`ok   a cut image: ${e.message}`);
            if (!e.message || engine.renderFloats(16).length !== 0) failures += 1;
        }
    }
} finally {
    rmSync(dir, {recursive: true, force: true});
}
process.exit(failures === 0 ? 0 : 1);
