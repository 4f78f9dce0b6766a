// Compiles a song source or a MIDI file (onto the default General MIDI bank) into a song image,
// off the page's thread, with the song compiler's own module (vesperine-compiler.wasm, fetched
// at the first file and kept). Posts the image, or the compiler's message naming the file and
// the line.
import {instantiateCompiler} from './compiler.mjs';

let compiler = null;

onmessage = async (e) => {
    const {bytes, name, midi, id} = e.data;
    try {
        if (!compiler) {
            const response = await fetch('vesperine-compiler.wasm');
            if (!response.ok) throw new Error(`vesperine-compiler.wasm: ${response.status} ${response.statusText}`);
            compiler = await instantiateCompiler(await response.arrayBuffer());
        }
        const compiled = compiler.compile(bytes, name, midi);
        postMessage({type: 'image', ...compiled, id}, [compiled.image.buffer]);
    } catch (error) {
        postMessage({type: 'error', message: String(error.message ?? error), id});
    }
};
