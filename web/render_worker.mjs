// Renders a whole song into the bytes of a WAV file, off the page's thread: what `songtool render`
// writes, byte for byte. Posts its progress, then the file.
import {instantiateEngine} from './engine.mjs';

onmessage = async (e) => {
    const {module, image, id} = e.data;
    try {
        const engine = await instantiateEngine(module);
        engine.openRender(image);
        let reported = 0;
        const wave = engine.renderWave((fraction) => {
            if (fraction - reported < 0.01 && fraction < 1) return;
            reported = fraction;
            postMessage({type: 'progress', fraction, id});
        });
        postMessage({type: 'wave', wave, id}, [wave.buffer]);
    } catch (error) {
        postMessage({type: 'error', message: String(error.message ?? error), id});
    }
};
