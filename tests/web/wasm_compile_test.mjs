// The page's song compiler (vesperine-compiler.wasm) compiles what the native songtool compiles:
// song sources into the very image of `songtool compile`, a MIDI file into that of `songtool
// import-midi` (onto the default bank), and a faulty source into songtool's own message, with
// the file and the line.
// Usage: node wasm_compile_test.mjs SONGTOOL SOURCE_DIR vesperine-compiler.wasm
import {spawnSync} from 'node:child_process';
import {mkdtempSync, readFileSync, rmSync, writeFileSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {basename, join, resolve} from 'node:path';
import {instantiateCompiler} from '../../web/compiler.mjs';

const [songtoolPath, sourceDir, module] = process.argv.slice(2);
const songtool = songtoolPath && resolve(songtoolPath);
if (!module) {
    console.error('usage: node wasm_compile_test.mjs SONGTOOL SOURCE_DIR vesperine-compiler.wasm');
    process.exit(2);
}

const dir = mkdtempSync(join(tmpdir(), 'vesperine-compile-'));
let failures = 0;
const check = (ok, what) => {
    console.log(`${ok ? 'ok  ' : 'FAIL'} ${what}`);
    if (!ok) failures += 1;
};
try {
    const path = (name) => join(dir, name);
    // songtool in the folder of the files, so that its messages name them as the page does.
    const tool = (...args) => spawnSync(songtool, args, {cwd: dir});
    tool('builtin', 'builtin.song');
    tool('export-midi', 'builtin.song', 'builtin.mid');
    writeFileSync(path('cut.mid'), readFileSync(path('builtin.mid')).subarray(0, 20));
    writeFileSync(path('unclosed.yaml'), 'title: x\ntracks:\n  - channel: [1\n');
    writeFileSync(path('unknown-key.yaml'), 'title: x\n\ntempi: 120\n');
    writeFileSync(path('midi-beside.yaml'), 'midi: song.mid\n');
    for (const source of ['data/vesperine.yaml', 'docs/song-example.yaml'])
        writeFileSync(path(basename(source)), readFileSync(join(sourceDir, source)));

    const compiler = await instantiateCompiler(readFileSync(module));
    // FILE, whether it is a MIDI file, and what the page must say where songtool fails (songtool
    // says it too); the page has no files, so a source's `midi:` fails there alone.
    const cases = [
        {file: 'vesperine.yaml'},
        {file: 'song-example.yaml'},
        {file: 'builtin.mid', midi: true},
        {file: 'cut.mid', midi: true, error: /^cut\.mid: ./},
        {file: 'unclosed.yaml', error: /^unclosed\.yaml:4: ./},
        {file: 'unknown-key.yaml', error: /^unknown-key\.yaml:3: ./},
        {file: 'midi-beside.yaml', pageOnly: true,
         error: /^midi-beside\.yaml:1: the source refers to another file, song\.mid, and the page compiles only the file it opens; ./},
    ];
    for (const c of cases) {
        const native = c.pageOnly ? null
            : tool(c.midi ? 'import-midi' : 'compile', c.file, `${c.file}.song`);
        const said = native ? String(native.stderr).split('\n').filter((l) => !l.includes('warning:'))
            .join('\n').replace(/^songtool: /, '').trim() : '';
        let compiled = null, message = '';
        try {
            compiled = compiler.compile(readFileSync(path(c.file)), c.file, c.midi);
        } catch (e) {
            message = e.message;
        }
        if (c.error) {
            check(!compiled && c.error.test(message) && (c.pageOnly || message === said),
                `${c.file}: "${message}"${c.pageOnly || message === said ? '' : `, songtool says "${said}"`}`);
        } else {
            const image = native.status === 0 ? readFileSync(path(`${c.file}.song`)) : null;
            check(compiled && image && Buffer.compare(Buffer.from(compiled.image), image) === 0,
                `${c.file}: ${compiled ? `${compiled.image.length} bytes` : message}, as songtool's ` +
                `${image ? `${image.length} bytes` : `failure: ${said}`}`);
        }
    }
    // The compiler goes on after a failure, and its names are the source's.
    const again = compiler.compile(readFileSync(path('vesperine.yaml')), 'vesperine.yaml');
    check(again.title === 'Vesperine' && again.author === 'Dorvalin', `after the failures: "${again.title}" by "${again.author}"`);
} finally {
    rmSync(dir, {recursive: true, force: true});
}
process.exit(failures === 0 ? 0 : 1);
