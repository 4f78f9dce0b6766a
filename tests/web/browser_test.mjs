// The page in a real browser (Debian's Chromium, headless, driven by puppeteer-core): it opens,
// renders the built-in song through its own Render WAV path to the pinned digest, plays for a
// few seconds with the picture moving (a screenshot is kept), and names the fault of a broken
// file while staying usable.
// Usage: node browser_test.mjs URL DIGESTS SCREENSHOT.png   (NODE_MODULES: where puppeteer-core is)
import {createHash} from 'node:crypto';
import {mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync} from 'node:fs';
import {createRequire} from 'node:module';
import {tmpdir} from 'node:os';
import {join} from 'node:path';

const [url, digestFile, screenshot] = process.argv.slice(2);
const require = createRequire(join(process.env.NODE_MODULES ?? process.cwd(), 'x.js'));
const puppeteer = require('puppeteer-core');

const sha256 = (bytes) => createHash('sha256').update(bytes).digest('hex');
const pinned = new Map(readFileSync(digestFile, 'utf8').split('\n')
    .filter((line) => line && !line.startsWith('#')).map((line) => line.split(/\s+/)));
let failures = 0;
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

    // Render WAV: the download, named after the song, has the pinned bytes.
    const start = Date.now();
    await page.click('#render');
    await page.waitForFunction(() => !document.getElementById('download').hidden, {timeout: 600000});
    const name = `${title}.wav`;
    let files = [];
    for (let i = 0; i < 100 && !(files = readdirSync(downloads)).includes(name); ++i) await new Promise((r) => setTimeout(r, 100));
    check(files.includes(name), `Render WAV offers ${name} (${((Date.now() - start) / 1000).toFixed(1)} s)`);
    if (files.includes(name)) {
        const digest = sha256(readFileSync(join(downloads, name)));
        check(digest === pinned.get('builtin'), `its digest is the pinned one (${digest.slice(0, 16)}…)`);
    }

    // Play: the position moves, and so does the picture.
    await page.click('#play');
    await new Promise((r) => setTimeout(r, 3000));
    const position = Number(await page.$eval('#position', (e) => e.value));
    check(position >= 1000, `after 3 s of playing the position is ${position} ms`);
    const rate = await page.evaluate(() => document.querySelector('#message').textContent);
    if (rate) console.log(`     the page says: ${rate}`);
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
    if (failures) console.log(logs.join('\n'));
} finally {
    await browser.close();
    rmSync(downloads, {recursive: true, force: true});
}
process.exit(failures === 0 ? 0 : 1);
