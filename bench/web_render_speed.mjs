// The real-time factor of the WebAssembly render in Node beside the native one: the built-in
// song rendered whole, in turn by the native songtool (one thread) and by each module, PAIRS
// times; prints each one's median and its ratio to the native.
// Usage: node bench/web_render_speed.mjs SONGTOOL PAIRS MODULE.wasm...
import {execFileSync} from 'node:child_process';
import {mkdtempSync, readFileSync, rmSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join} from 'node:path';
import {instantiateEngine} from '../web/engine.mjs';

const [songtool, pairs, ...modules] = process.argv.slice(2);
const dir = mkdtempSync(join(tmpdir(), 'vesperine-speed-'));
const engines = await Promise.all(modules.map((m) => instantiateEngine(readFileSync(m))));
const song = engines[0].builtinSong();
const times = [[], ...modules.map(() => [])];
let seconds = 0;
try {
    execFileSync(songtool, ['builtin', join(dir, 'b.song')]);
    for (let i = 0; i < Number(pairs); ++i) {
        let start = performance.now();
        execFileSync(songtool, ['render', join(dir, 'b.song'), join(dir, 'b.wav'), '--threads', '1']);
        times[0].push((performance.now() - start) / 1000);
        engines.forEach((engine, k) => {
            start = performance.now();
            engine.openRender(song);
            seconds = (engine.renderWave().length - 44) / 4 / 44100;
            times[k + 1].push((performance.now() - start) / 1000);
        });
    }
} finally {
    rmSync(dir, {recursive: true, force: true});
}
const median = (v) => [...v].sort((a, b) => a - b)[Math.floor(v.length / 2)];
const native = median(times[0]);
['native songtool render --threads 1', ...modules].forEach((name, k) => {
    const t = median(times[k]);
    console.log(`${name}: ${t.toFixed(2)} s, ${(seconds / t).toFixed(1)}x real time, ` +
        `${(t / native).toFixed(2)}x the native time`);
});
