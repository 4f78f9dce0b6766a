// The real-time factor of the WebAssembly render in Node and in Chromium beside the native one:
// the built-in song rendered whole by the native songtool (one thread), by each module in Node,
// and in the page served at URL (DIST's files) by its own engine, on its thread with each module
// and through its Render WAV worker (instantiating included); in turn, PAIRS times. Prints each
// one's median and its ratio to the native.
// Usage: node web_render_speed.mjs URL DIST SONGTOOL PAIRS   (NODE_MODULES: where puppeteer-core is)
import {execFileSync} from 'node:child_process';
import {mkdtempSync, readFileSync, rmSync} from 'node:fs';
import {createRequire} from 'node:module';
import {tmpdir} from 'node:os';
import {join} from 'node:path';
import {instantiateEngine} from '../web/engine.mjs';

const [url, dist, songtool, pairs] = process.argv.slice(2);
const require = createRequire(join(process.env.NODE_MODULES ?? process.cwd(), 'x.js'));
const puppeteer = require('puppeteer-core');

const dir = mkdtempSync(join(tmpdir(), 'vesperine-speed-'));
const browser = await puppeteer.launch({
    executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium',
    headless: true,
    args: ['--no-sandbox'],
});
const modules = ['vesperine.wasm', 'vesperine-scalar.wasm'];
const engines = await Promise.all(modules.map((m) => instantiateEngine(readFileSync(join(dist, m)))));
const song = engines[0].builtinSong();
const ways = ['native songtool render --threads 1', 'Node, vesperine.wasm', 'Node, vesperine-scalar.wasm',
    'Chromium, the page, vesperine.wasm',
    'Chromium, the page, vesperine-scalar.wasm', 'Chromium, the Render WAV worker, vesperine.wasm'];
const times = ways.map(() => []);
let seconds = 0;
try {
    const page = await browser.newPage();
    await page.goto(url);
    await page.waitForFunction(() => !document.getElementById('render').disabled, {timeout: 30000});
    // The page's own engine module, each module's bytes and an engine on each, kept for the runs.
    await page.evaluate(async () => {
        const {instantiateEngine} = await import('./engine.mjs');
        window.bench = {};
        for (const name of ['vesperine.wasm', 'vesperine-scalar.wasm']) {
            const bytes = new Uint8Array(await (await fetch(name)).arrayBuffer());
            window.bench[name] = {bytes, engine: await instantiateEngine(bytes)};
        }
        window.bench.song = window.bench['vesperine.wasm'].engine.builtinSong();
    });
    execFileSync(songtool, ['builtin', join(dir, 'b.song')]);
    for (let i = 0; i < Number(pairs); ++i) {
        const start = performance.now();
        execFileSync(songtool, ['render', join(dir, 'b.song'), join(dir, 'b.wav'), '--threads', '1']);
        times[0].push((performance.now() - start) / 1000);
        engines.forEach((engine, k) => {
            const start = performance.now();
            engine.openRender(song);
            engine.renderWave();
            times[1 + k].push((performance.now() - start) / 1000);
        });
        for (const [k, name] of [[3, 'vesperine.wasm'], [4, 'vesperine-scalar.wasm']]) {
            const run = await page.evaluate((name) => {
                const {engine} = window.bench[name];
                const start = performance.now();
                engine.openRender(window.bench.song);
                const bytes = engine.renderWave().length;
                return {ms: performance.now() - start, bytes};
            }, name);
            times[k].push(run.ms / 1000);
            seconds = (run.bytes - 44) / 4 / 44100;
        }
        const ms = await page.evaluate(() => new Promise((resolve, reject) => {
            const worker = new Worker('render_worker.mjs', {type: 'module'});
            const start = performance.now();
            worker.onmessage = (e) => {
                if (e.data.type === 'progress') return;
                worker.terminate();
                if (e.data.type === 'wave') resolve(performance.now() - start);
                else reject(new Error(e.data.message));
            };
            worker.postMessage({module: window.bench['vesperine.wasm'].bytes, image: window.bench.song});
        }));
        times[5].push(ms / 1000);
    }
} finally {
    await browser.close();
    rmSync(dir, {recursive: true, force: true});
}
const median = (v) => [...v].sort((a, b) => a - b)[Math.floor(v.length / 2)];
const native = median(times[0]);
console.log(`the built-in song, ${seconds.toFixed(1)} s, rendered whole; medians of ${pairs} runs each`);
ways.forEach((name, k) => {
    const t = median(times[k]);
    console.log(`${name}: ${t.toFixed(2)} s, ${(seconds / t).toFixed(1)}x real time, ` +
        `${(t / native).toFixed(2)}x the native time`);
});
