// The page in a real browser (Debian's Chromium, headless, driven by puppeteer-core): it opens,
// renders the built-in song through its own Render WAV path to the pinned digest, plays for a
// few seconds with the worklet's frames those of the render, seeks, shows the picture moving (a
// screenshot is kept), and names the fault of a broken file while staying usable. It opens a
// MIDI file (the example song's, which songtool exports) and a song source (the example), and
// renders each to the bytes of the native `songtool render`; a broken source shows the
// compiler's message.
// Usage: node browser_test.mjs URL DIGESTS SCREENSHOT.png SONGTOOL SOURCE_DIR
//   (NODE_MODULES: where puppeteer-core is)
import {execFileSync} from 'node:child_process';
import {createHash} from 'node:crypto';
import {mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync} from 'node:fs';
import {createRequire} from 'node:module';
import {tmpdir} from 'node:os';
import {join} from 'node:path';

const [url, digestFile, screenshot, songtool, sourceDir] = process.argv.slice(2);
const require = createRequire(join(process.env.NODE_MODULES ?? process.cwd(), 'x.js'));
const puppeteer = require('puppeteer-core');

const sha256 = (bytes) => createHash('sha256').update(bytes).digest('hex');
const pinned = new Map(readFileSync(digestFile, 'utf8').split('\n')
    .filter((line) => line && !line.startsWith('#')).map((line) => line.split(/\s+/)));
let failures = 0;
// A float sample as the WAV file holds it: scaled by 32767 in single precision, clamped, rounded
// to nearest even; NaN is 0.
function pcm16(x) {
    const v = Math.min(32767, Math.max(-32767, Math.fround(x * 32767)));
    if (Number.isNaN(v)) return 0;
    const r = Math.round(v);
    return r - v === 0.5 && r % 2 !== 0 ? r - 1 : r;
}
const check = (ok, what) => {
    console.log(`${ok ? 'ok  ' : 'FAIL'} ${what}`);
    if (!ok) failures += 1;
};

const downloads = mkdtempSync(join(tmpdir(), 'vesperine-browser-'));
const browser = await puppeteer.launch({
    executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium',
    headless: true,
    args: ['--no-sandbox', '--autoplay-policy=no-user-gesture-required'],
});
try {
    const page = await browser.newPage();
    const logs = [];
    page.on('console', (m) => logs.push(m.text()));
    page.on('pageerror', (e) => logs.push(String(e)));
    const cdp = await page.createCDPSession();
    await cdp.send('Browser.setDownloadBehavior', {behavior: 'allow', downloadPath: downloads});
    await page.goto(url);
    await page.waitForFunction(() => !document.getElementById('render').disabled, {timeout: 30000});
    const title = await page.$eval('#title', (e) => e.textContent);
    check(title.length > 0, `the page shows the song: ${title}, ${await page.$eval('#length', (e) => e.textContent)}`);

    // Render WAV of the page's song: the bytes of the download named after it, or null.
    const renderWave = async (label) => {
        const start = Date.now();
        await page.click('#render');
        await page.waitForFunction(() => !document.getElementById('download').hidden, {timeout: 600000});
        const name = `${label}.wav`;
        let files = [];
        for (let i = 0; i < 100 && !(files = readdirSync(downloads)).includes(name); ++i) await new Promise((r) => setTimeout(r, 100));
        check(files.includes(name), `Render WAV offers ${name} (${((Date.now() - start) / 1000).toFixed(1)} s)`);
        return files.includes(name) ? readFileSync(join(downloads, name)) : null;
    };
    // Opens a file as a person picks it with the file button; the page's message then.
    const openFile = async (file) => {
        await page.$eval('#message', (e) => { e.textContent = ''; });
        await (await page.$('#open')).uploadFile(file);
        await page.waitForFunction(() => {
            const said = document.getElementById('message').textContent;
            return said && !said.startsWith('Compiling');
        }, {timeout: 30000});
        return page.$eval('#message', (e) => ({text: e.textContent, error: e.className === 'error'}));
    };

    // Render WAV: the download, named after the song, has the pinned bytes.
    const wave = await renderWave(title);
    if (wave) check(sha256(wave) === pinned.get('builtin'), `its digest is the pinned one (${sha256(wave).slice(0, 16)}…)`);

    // Play: the position moves, and so does the picture; the worklet's first seconds are the
    // render's first seconds.
    const seconds = 3;
    const capture = page.evaluate(async (frames) => {
        const {rate, frames: floats} = await window.captureNextPlay(frames);
        const bytes = new Uint8Array(floats.buffer, floats.byteOffset, floats.byteLength);
        let text = '';
        for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
        return {rate, floats: btoa(text)};
    }, seconds * 44100);
    await page.click('#play');
    await new Promise((r) => setTimeout(r, 3000));
    const played = await Promise.race([capture, new Promise((r) => setTimeout(r, 20000, null))]);
    if (!played) {
        check(false, `the worklet captured ${seconds} s of playing`);
    } else if (wave) {
        const bytes = Buffer.from(played.floats, 'base64');
        const floats = new Float32Array(bytes.buffer, bytes.byteOffset, bytes.length / 4);
        let differ = -1, sounding = 0;
        for (let i = 0; i < floats.length && differ < 0; ++i) {
            const sample = pcm16(floats[i]);
            if (sample !== wave.readInt16LE(44 + 2 * i)) differ = i;
            if (sample !== 0) sounding += 1;
        }
        check(played.rate === 44100 && differ < 0 && sounding > floats.length / 4,
            `the worklet's first ${seconds} s at ${played.rate} Hz are the render's frames` +
            (differ < 0 ? ` (${sounding} of ${floats.length} samples not 0)` : `, not from frame ${differ >> 1}`));
    }
    const position = Number(await page.$eval('#position', (e) => e.value));
    check(position >= 1000, `after 3 s of playing the position is ${position} ms`);
    const rate = await page.evaluate(() => document.querySelector('#message').textContent);
    if (rate) console.log(`     the page says: ${rate}`);

    // Playback keeps pace while the page's main thread is busy: two seconds as it is, then four
    // of a busy loop and DOM work (elements made, laid out and removed). Every call of the
    // worklet's follows the one before, with no frames missed; the calls take a small part of
    // their budget of 128 frames; the frames produced keep up with the wall clock. A single call
    // and the wall clock also depend on the machine giving the audio thread its turn: on two
    // cores shared with builds, one call of 1,400 once took 7 ms (the buffers absorbed it), and
    // once the frames fell 100 ms behind with every call under a millisecond. So a few calls may
    // overrun and only a stall of a quarter of a second fails; the figures are printed.
    const watched = async (what, busyMs) => {
        await page.evaluate(() => window.watchPlayback());
        if (busyMs) {
            await page.evaluate((ms) => {
                const end = performance.now() + ms;
                let x = 0;
                while (performance.now() < end) {
                    const box = document.createElement('div');
                    for (let i = 0; i < 400; ++i) {
                        const e = box.appendChild(document.createElement('span'));
                        e.textContent = `${i} `;
                        e.style.padding = `${i % 7}px`;
                    }
                    document.body.appendChild(box);
                    x += box.offsetHeight;
                    box.remove();
                    for (let i = 0; i < 200000; ++i) x += Math.sqrt(i);
                }
                return x;
            }, busyMs);
        } else {
            await new Promise((r) => setTimeout(r, 2000));
        }
        const w = await page.evaluate(() => window.playbackWatch());
        const seconds = w.frames / w.rate;
        const budgetMs = (1000 * 128) / w.rate;
        const wavers = w.leadMaxMs - w.leadMinMs;
        console.log(`     ${what}: ${w.calls} calls, ${seconds.toFixed(2)} s of frames, ${w.gaps} gaps; ` +
            `worst call ${w.worstMs.toFixed(3)} ms, mean ${(w.totalMs / w.calls).toFixed(3)} ms of ` +
            `${budgetMs.toFixed(2)} ms, ${w.late} over it (clock ${w.clockMs} ms); frames ahead of ` +
            `the wall clock ${w.leadMinMs.toFixed(1)} to ${w.leadMaxMs.toFixed(1)} ms, at the end ` +
            `${w.leadMs.toFixed(1)} ms`);
        check(w.calls > 0 && w.gaps === 0 && w.totalMs / w.calls < budgetMs / 4 &&
              w.late <= w.calls / 100 && wavers < 250,
            `${what}, playback keeps pace: no gap, ${w.late} calls over budget, the frames within ` +
            `${wavers.toFixed(1)} ms of the wall clock`);
    };
    await watched('the page idle', 0);
    await watched('the main thread busy', 4000);

    // Seeking while it plays: the song goes on from there (where most channels play, for the
    // screenshot).
    await page.$eval('#position', (e) => {
        e.value = 160000;
        e.dispatchEvent(new Event('change'));
    });
    await new Promise((r) => setTimeout(r, 2000));
    const after = Number(await page.$eval('#position', (e) => e.value));
    check(after >= 161000 && after < 165000, `2 s after seeking to 2:40 the position is ${after} ms`);
    if (screenshot) await page.screenshot({path: screenshot});
    await page.click('#stop');

    // A broken file: its fault on the page, and the page still plays.
    const broken = join(downloads, 'broken.song');
    writeFileSync(broken, 'not a song at all');
    const input = await page.$('#open');
    await input.uploadFile(broken);
    await page.waitForFunction(() => document.getElementById('message').className === 'error', {timeout: 10000});
    const message = await page.$eval('#message', (e) => e.textContent);
    check(/broken\.song is not a song image: ./.test(message), `a broken file: "${message}"`);
    check(!(await page.$eval('#play', (e) => e.disabled)), 'the page stays usable');

    // A MIDI file and a song source, compiled on the page, render what songtool renders of them.
    const tool = (...args) => execFileSync(songtool, args, {cwd: downloads, stdio: ['ignore', 'ignore', 'pipe']});
    const source = join(downloads, 'example.yaml');
    writeFileSync(source, readFileSync(join(sourceDir, 'docs/song-example.yaml')));
    tool('compile', 'example.yaml', 'example.song');
    tool('export-midi', 'example.song', 'example-midi.mid');
    tool('import-midi', 'example-midi.mid', 'example-midi.song');
    for (const [file, song, label] of [['example-midi.mid', 'example-midi.song', 'example-midi'],
                                       ['example.yaml', 'example.yaml', 'Example']]) {
        tool('render', song, `native-${file}.wav`);
        const native = readFileSync(join(downloads, `native-${file}.wav`));
        const opened = await openFile(join(downloads, file));
        check(!opened.error && opened.text.startsWith(`Opened ${file}`), `${file}: "${opened.text}"`);
        const own = await renderWave(label);
        if (own) check(sha256(own) === sha256(native), `its digest is songtool render's (${sha256(native).slice(0, 16)}…)`);
    }

    // A broken source: the compiler's message, with the line; the song before it stays.
    writeFileSync(join(downloads, 'broken.yaml'), 'title: Broken\ntracks:\n  - channel: [1\n');
    const said = await openFile(join(downloads, 'broken.yaml'));
    check(said.error && /^broken\.yaml:4: ./.test(said.text), `a broken source: "${said.text}"`);
    check(await page.$eval('#title', (e) => e.textContent) === 'Example' &&
          !(await page.$eval('#render', (e) => e.disabled)), 'the song before it stays, and the page usable');
    if (failures) console.log(logs.join('\n'));
} finally {
    await browser.close();
    rmSync(downloads, {recursive: true, force: true});
}
process.exit(failures === 0 ? 0 : 1);
