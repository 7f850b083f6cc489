// Small fixtures the end-to-end tests share.

/** A seeded random generator (mulberry32): the same seed, the same numbers in [0, 1). */
export function mulberry32(seed) {
    let a = seed >>> 0;
    return () => {
        a = (a + 0x6d2b79f5) >>> 0;
        let t = a;
        t = Math.imul(t ^ (t >>> 15), t | 1);
        t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
        return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
    };
}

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
