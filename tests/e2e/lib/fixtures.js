// Small fixtures the end-to-end tests share.

import { createGlwBytes } from '../../../frontend/src/core/glwFile.js';
import { createInitialState } from '../../../frontend/src/core/StateManager.js';

/** A seeded random generator (mulberry32): the same seed, the same numbers in [0, 1). */
export { seededRandom as mulberry32 } from '../../../frontend/src/core/showDraft.js';

/**
 * Run in a page (page.evaluate(defineWavMaker)): defines
 * window.makeWavFile({name, seconds, rate, frequency, amplitude, garbage, type}),
 * a mono 16-bit WAV of a sine tone as a File (or eight bytes of garbage).
 */
export function defineWavMaker() {
    window.makeWavFile = ({ name = 'tone.wav', seconds = 0.5, rate = 8000, frequency = 440, amplitude = 12000, garbage = false, type = 'audio/wav' } = {}) => {
        if (garbage) return new File([new Uint8Array([1, 2, 3, 4, 5, 6, 7, 8])], name, { type });
        const samples = new Int16Array(Math.round(rate * seconds));
        for (let i = 0; i < samples.length; i++) samples[i] = Math.round(Math.sin((2 * Math.PI * frequency * i) / rate) * amplitude);
        const header = new DataView(new ArrayBuffer(44));
        const text = (o, s) => [...s].forEach((ch, i) => header.setUint8(o + i, ch.charCodeAt(0)));
        text(0, 'RIFF'); header.setUint32(4, 36 + samples.byteLength, true); text(8, 'WAVEfmt ');
        header.setUint32(16, 16, true); header.setUint16(20, 1, true); header.setUint16(22, 1, true);
        header.setUint32(24, rate, true); header.setUint32(28, rate * 2, true); header.setUint16(32, 2, true);
        header.setUint16(34, 16, true); text(36, 'data'); header.setUint32(40, samples.byteLength, true);
        return new File([header.buffer, samples.buffer], name, { type });
    };
}

// A stereo 16-bit 44.1 kHz WAV of `bytes` bytes of samples: a slow sweep, so
// that nothing compresses it away.
export function sweepWav(bytes) {
    const frames = Math.floor(bytes / 4);
    const out = Buffer.alloc(44 + frames * 4);
    out.write('RIFF', 0);
    out.writeUInt32LE(36 + frames * 4, 4);
    out.write('WAVEfmt ', 8);
    out.writeUInt32LE(16, 16);
    out.writeUInt16LE(1, 20);
    out.writeUInt16LE(2, 22);
    out.writeUInt32LE(44100, 24);
    out.writeUInt32LE(44100 * 4, 28);
    out.writeUInt16LE(4, 32);
    out.writeUInt16LE(16, 34);
    out.write('data', 36);
    out.writeUInt32LE(frames * 4, 40);
    let phase = 0;
    for (let i = 0; i < frames; i++) {
        phase += (2 * Math.PI * (200 + (i % 441000) / 1000)) / 44100;
        const v = Math.round(Math.sin(phase) * 12000);
        out.writeInt16LE(v, 44 + 4 * i);
        out.writeInt16LE(-v, 46 + 4 * i);
    }
    return out;
}

/**
 * A project archive (.glw bytes) named "Song" holding one audio clip "song.wav"
 * (buffer id "song") of `mib` MiB of WAV; yields {bytes, seconds}.
 */
export async function songArchive({ mib }) {
    const wav = sweepWav(mib * 1024 * 1024);
    const seconds = (wav.length - 44) / (44100 * 4);
    const project = createInitialState().project;
    project.name = 'Song';
    project.tracks[0].clips.push({
        id: 'c_song', type: 'audio', startTime: 0, duration: Math.round(seconds * 1000), bufferId: 'song',
        props: { name: 'song.wav', volume: 1, audioSrcPath: 'audio/song.bin' },
    });
    const bytes = await createGlwBytes(JSON.stringify(project), { song: `data:audio/wav;base64,${wav.toString('base64')}` });
    return { bytes, seconds };
}
