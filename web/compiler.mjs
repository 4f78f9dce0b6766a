// The song compiler in a WebAssembly instance: instantiates vesperine-compiler.wasm from its bytes
// and wraps the functions of web/compiler_api.cpp. Runs in the page's compile worker and Node.

export class Compiler {
    constructor(exports) {
        this.x = exports;
    }

    string(p) {
        const bytes = new Uint8Array(this.x.memory.buffer, p);
        return new TextDecoder().decode(bytes.subarray(0, bytes.indexOf(0)));
    }

    // A song source, or a MIDI file where `midi` (onto the default General MIDI bank), compiled:
    // {image, title, author, warnings}. Throws the compiler's message, which names `name` and, in
    // a source, the line.
    compile(bytes, name, midi) {
        const x = this.x;
        const nameBytes = new TextEncoder().encode(name);
        const file = x.vsc_alloc(bytes.length);
        const namePointer = x.vsc_alloc(nameBytes.length + 1);
        new Uint8Array(x.memory.buffer, file, bytes.length).set(bytes);
        const nameView = new Uint8Array(x.memory.buffer, namePointer, nameBytes.length + 1);
        nameView.set(nameBytes);
        nameView[nameBytes.length] = 0;
        const ok = x.vsc_compile(file, bytes.length, namePointer, midi ? 1 : 0);
        x.vsc_free(file);
        x.vsc_free(namePointer);
        if (!ok) throw new Error(this.string(x.vsc_error()));
        return {
            image: new Uint8Array(x.memory.buffer, x.vsc_image(), x.vsc_image_size()).slice(),
            title: this.string(x.vsc_title()),
            author: this.string(x.vsc_author()),
            warnings: this.string(x.vsc_warnings()).split('\n').filter((w) => w),
        };
    }
}

// A Compiler on the module's bytes. The module makes no file calls (a page has no files: a
// source's `midi:` is refused with its own message).
export async function instantiateCompiler(bytes) {
    const imports = {
        env: {emscripten_notify_memory_growth: () => {}},
        wasi_snapshot_preview1: {
            proc_exit: (code) => {
                throw new Error(`the compiler stopped with status ${code}`);
            },
            // No environment: no variables.
            environ_sizes_get: (count, size) => {
                const view = new DataView(exports.memory.buffer);
                view.setUint32(count, 0, true);
                view.setUint32(size, 0, true);
                return 0;
            },
            environ_get: () => 0,
        },
    };
    const {instance} = await WebAssembly.instantiate(bytes, imports);
    const exports = instance.exports;
    exports._initialize();
    return new Compiler(exports);
}
