// Beat analysis of decoded audio, apart from the page so that a worker, the
// page and node tests run the same code.
//
//   analyseBeats(samples, sampleRate) → {bpm, beats (s), downbeats (s),
//     firstBeat (s), confidence 0…1, onsetRate (envelope frames per s)}
//
// Steps: the signal is brought down to about 11 kHz (averaging), cut into
// short frames (46 ms, hop 23 ms) and turned into an onset-strength
// envelope by spectral flux of the log-compressed magnitude spectrum (with
// the local mean taken off). The tempo is the lag of the envelope's
// autocorrelation that, weighted by a broad preference for 80–160 BPM and
// stands out most (on a slightly smoothed envelope, so that a period between
// two whole frames is not lost); beats are then the path through
// the envelope that best joins strong onsets with steps close to that period
// (dynamic programming); when every other tracked beat carries much less onset
// strength, in the whole spectrum and in the low band alike (the hats of a slow
// song playing eighths), the tempo is halved and the stronger half kept
// (octaveDown). Downbeats are the phase of every fourth beat that carries the
// most low-frequency onset energy.

const TARGET_RATE = 11025;
const FRAME = 512;
const HOP = 256;
const MIN_BPM = 55;
const MAX_BPM = 215;

/** In-place radix-2 FFT of (re, im); length a power of two. */
export function fft(re, im) {
    const n = re.length;
    for (let i = 1, j = 0; i < n; i++) {
        let bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) {
            const r = re[i];
            re[i] = re[j];
            re[j] = r;
            const m = im[i];
            im[i] = im[j];
            im[j] = m;
        }
    }
    for (let len = 2; len <= n; len <<= 1) {
        const angle = (-2 * Math.PI) / len;
        const wr = Math.cos(angle);
        const wi = Math.sin(angle);
        for (let i = 0; i < n; i += len) {
            let cr = 1;
            let ci = 0;
            for (let k = 0; k < len / 2; k++) {
                const a = i + k;
                const b = a + len / 2;
                const tr = re[b] * cr - im[b] * ci;
                const ti = re[b] * ci + im[b] * cr;
                re[b] = re[a] - tr;
                im[b] = im[a] - ti;
                re[a] += tr;
                im[a] += ti;
                const nr = cr * wr - ci * wi;
                ci = cr * wi + ci * wr;
                cr = nr;
            }
        }
    }
}

/** Samples brought down to about 11 kHz by averaging: {data, rate}. */
export function downsample(samples, sampleRate) {
    const factor = Math.max(1, Math.floor(sampleRate / TARGET_RATE));
    if (factor === 1) return { data: samples, rate: sampleRate };
    const out = new Float32Array(Math.floor(samples.length / factor));
    for (let i = 0; i < out.length; i++) {
        let sum = 0;
        for (let k = 0; k < factor; k++) sum += samples[i * factor + k];
        out[i] = sum / factor;
    }
    return { data: out, rate: sampleRate / factor };
}

/**
 * Calls `each(frame, power)` with the Hann-windowed power spectrum (bins 1 to
 * `top` - 1) of each of `frames` frames of `size` samples of `data`, `hop`
 * apart, in order. Two real frames go through one complex transform, frame f
 * in the real part and f + 1 in the imaginary part, separated by the
 * transform's symmetry. `power` is reused from one call to the next.
 */
export function powerSpectra(data, frames, size, hop, top, each) {
    const window = new Float32Array(size);
    for (let i = 0; i < size; i++) window[i] = 0.5 - 0.5 * Math.cos((2 * Math.PI * i) / size);
    const re = new Float64Array(size);
    const im = new Float64Array(size);
    const powA = new Float64Array(top);
    const powB = new Float64Array(top);
    for (let f = 0; f < frames; f += 2) {
        const a = f * hop;
        const b = (f + 1) * hop;
        const second = f + 1 < frames;
        for (let i = 0; i < size; i++) {
            re[i] = data[a + i] * window[i];
            im[i] = second ? data[b + i] * window[i] : 0;
        }
        fft(re, im);
        for (let k = 1; k < top; k++) {
            const ar = re[k] + re[size - k];
            const ai = im[k] - im[size - k];
            const br = im[k] + im[size - k];
            const bi = re[size - k] - re[k];
            powA[k] = 0.25 * (ar * ar + ai * ai);
            powB[k] = 0.25 * (br * br + bi * bi);
        }
        each(f, powA);
        if (second) each(f + 1, powB);
    }
}

/**
 * Onset-strength envelopes (whole spectrum and the low band up to 200 Hz),
 * one value per hop, with the local mean taken off and negatives cut.
 */
export function onsetEnvelope(samples, sampleRate) {
    const { data: audio, rate } = downsample(samples, sampleRate);
    // Half a frame of silence ahead of the audio centres frame f on hop f, so
    // a hit right at 0 s falls in the middle of a window, not on its faded edge.
    const data = new Float32Array(audio.length + FRAME / 2);
    data.set(audio, FRAME / 2);
    const frames = Math.max(0, Math.floor((data.length - FRAME) / HOP) + 1);
    const bins = FRAME / 2;
    const lowBins = Math.max(2, Math.round((200 / rate) * FRAME));
    const flux = new Float32Array(frames);
    const low = new Float32Array(frames);
    let prev = new Float32Array(bins);
    let cur = new Float32Array(bins);
    // Spectral flux of one frame's magnitudes against the previous frame's.
    powerSpectra(data, frames, FRAME, HOP, bins, (f, power) => {
        let sum = 0;
        let lowSum = 0;
        for (let b = 1; b < bins; b++) {
            cur[b] = Math.log1p(100 * Math.sqrt(power[b]));
            const rise = cur[b] - prev[b];
            if (rise > 0) {
                sum += rise;
                if (b <= lowBins) lowSum += rise;
            }
        }
        // The first frame rises from the silence before the audio: a hit right
        // at 0 s is an onset like any other.
        flux[f] = sum;
        low[f] = lowSum;
        const swap = prev;
        prev = cur;
        cur = swap;
    });
    const frameRate = rate / HOP;
    return { envelope: detrend(flux, frameRate), low: detrend(low, frameRate), frameRate };
}

// Envelope minus its mean over about half a second, negatives cut, scaled to unit deviation.
function detrend(values, frameRate) {
    const half = Math.max(1, Math.round(frameRate * 0.25));
    const out = new Float32Array(values.length);
    let sum = 0;
    let lo = 0;
    let hi = -1;
    for (let i = 0; i < values.length; i++) {
        while (hi < Math.min(values.length - 1, i + half)) sum += values[++hi];
        while (lo < i - half) sum -= values[lo++];
        out[i] = Math.max(0, values[i] - sum / (hi - lo + 1));
    }
    let sq = 0;
    for (const v of out) sq += v * v;
    const sd = Math.sqrt(sq / Math.max(1, out.length)) || 1;
    for (let i = 0; i < out.length; i++) out[i] /= sd;
    return out;
}

/** {bpm, period (frames), confidence} from an onset envelope. */
export function estimateTempo(envelope, frameRate) {
    const minLag = Math.max(2, Math.floor((60 / MAX_BPM) * frameRate));
    const maxLag = Math.ceil((60 / MIN_BPM) * frameRate);
    const n = envelope.length;
    if (n < maxLag * 4) return { bpm: 0, period: 0, confidence: 0 };
    const smooth = new Float32Array(n);
    const kernel = [0.25, 0.5, 1, 0.5, 0.25];
    for (let i = 0; i < n; i++) {
        let v = 0;
        for (let k = -2; k <= 2; k++) if (i + k >= 0 && i + k < n) v += kernel[k + 2] * envelope[i + k];
        smooth[i] = v;
    }
    const acf = new Float32Array(maxLag + 2);
    for (let lag = 1; lag < acf.length && lag < n; lag++) {
        let s = 0;
        for (let i = lag; i < n; i++) s += smooth[i] * smooth[i - lag];
        acf[lag] = s / (n - lag);
    }
    let best = 0;
    let bestScore = -Infinity;
    let total = 0;
    let count = 0;
    for (let lag = minLag; lag <= maxLag; lag++) {
        // A preference for tempos around 130 BPM (log-normal, 0.7 octave) decides between a period and its double.
        const bpm = (60 * frameRate) / lag;
        const weight = Math.exp(-0.5 * (Math.log2(bpm / 130) / 0.7) ** 2);
        const score = acf[lag] * weight;
        total += score;
        count++;
        if (score > bestScore) {
            bestScore = score;
            best = lag;
        }
    }
    // Parabolic refinement of the chosen lag.
    const a = acf[best - 1];
    const b = acf[best];
    const c = acf[best + 1];
    const shift = a - 2 * b + c !== 0 ? (0.5 * (a - c)) / (a - 2 * b + c) : 0;
    const period = best + Math.max(-0.5, Math.min(0.5, shift));
    const mean = total / Math.max(1, count);
    const confidence = bestScore > 0 ? Math.max(0, Math.min(1, 1 - mean / bestScore)) : 0;
    return { bpm: (60 * frameRate) / period, period, confidence };
}

/** Beat frames: the best path through the envelope with steps close to `period` frames. */
export function trackBeats(envelope, period, tightness = 100) {
    const n = envelope.length;
    if (!(period > 1) || n === 0) return [];
    const score = new Float32Array(n);
    const back = new Int32Array(n).fill(-1);
    const lo = Math.round(period / 2);
    const hi = Math.round(period * 2);
    const penalty = new Float32Array(hi + 1);
    for (let d = lo; d <= hi; d++) penalty[d] = tightness * Math.log(d / period) ** 2;
    for (let t = 0; t < n; t++) {
        let bestPrev = -1;
        let best = 0;
        for (let p = Math.max(0, t - hi); p <= t - lo; p++) {
            const s = score[p] - penalty[t - p];
            if (bestPrev < 0 || s > best) {
                best = s;
                bestPrev = p;
            }
        }
        score[t] = envelope[t] + (bestPrev >= 0 ? Math.max(0, best) : 0);
        back[t] = bestPrev >= 0 && best > 0 ? bestPrev : -1;
    }
    // End on the strongest score within the last period.
    let end = n - 1;
    for (let t = Math.max(0, n - Math.ceil(period)); t < n; t++) if (score[t] > score[end]) end = t;
    const beats = [];
    for (let t = end; t >= 0; t = back[t]) beats.push(t);
    beats.reverse();
    // Leading silence: the path may start before any onset; drop beats ahead of the first real one.
    const threshold = 0.1 * Math.max(...beats.map((b) => envelope[b]), 0);
    while (beats.length > 1 && envelope[beats[0]] < threshold) beats.shift();
    return beats;
}

/** Index (0…3) of the beat phase whose beats carry the most low-band onset energy. */
export function downbeatPhase(beatFrames, low) {
    const sums = [0, 0, 0, 0];
    beatFrames.forEach((f, i) => {
        let peak = 0;
        for (let k = Math.max(0, f - 2); k <= Math.min(low.length - 1, f + 2); k++) peak = Math.max(peak, low[k]);
        sums[i % 4] += peak;
    });
    return sums.indexOf(Math.max(...sums));
}

/**
 * Which half of the beats to keep when the tempo found is twice the music's:
 * 0 or 1 (the even or odd beats), or -1 to keep them all. The tempo prior
 * takes a slow song whose hi-hats play eighths at twice its tempo; there every
 * other beat carries the hats alone. So when one parity of the beats holds
 * much less onset strength than the other, in the whole spectrum and in the
 * low band (kick, snare body), and half the tempo is still a tempo, the
 * stronger parity are the beats.
 */
export function octaveDown(beatFrames, envelope, low, frameRate) {
    if (beatFrames.length < 16) return -1;
    const period = (beatFrames.at(-1) - beatFrames[0]) / (beatFrames.length - 1);
    if ((60 * frameRate) / (2 * period) < MIN_BPM) return -1;
    const peakAt = (values, f) => {
        let peak = 0;
        for (let k = Math.max(0, f - 2); k <= Math.min(values.length - 1, f + 2); k++) peak = Math.max(peak, values[k]);
        return peak;
    };
    const parityRatio = (values) => {
        const sums = [0, 0];
        beatFrames.forEach((f, i) => { sums[i % 2] += peakAt(values, f); });
        const strong = sums[0] >= sums[1] ? 0 : 1;
        return { strong, ratio: sums[strong] > 0 ? sums[1 - strong] / sums[strong] : 1 };
    };
    const all = parityRatio(envelope);
    const bass = parityRatio(low);
    return all.strong === bass.strong && all.ratio < 0.65 && bass.ratio < 0.45 ? all.strong : -1;
}

/** Beat analysis of mono samples; see the module head. */
export function analyseBeats(samples, sampleRate) {
    const { envelope, low, frameRate } = onsetEnvelope(samples, sampleRate);
    const tempo = estimateTempo(envelope, frameRate);
    if (!(tempo.period > 0)) {
        return { bpm: 0, beats: [], downbeats: [], firstBeat: 0, confidence: 0, onsetRate: frameRate };
    }
    let frames = trackBeats(envelope, tempo.period);
    const keep = octaveDown(frames, envelope, low, frameRate);
    if (keep >= 0) {
        frames = frames.filter((_, i) => i % 2 === keep);
        tempo.bpm /= 2;
    }
    // An onset frame stands for the middle of its window: hop f (the envelope's frames are centred).
    const toSeconds = (f) => f / frameRate;
    const beats = frames.map(toSeconds);
    const phase = downbeatPhase(frames, low);
    const downbeats = beats.filter((_, i) => i % 4 === phase);
    // Tempo from the tracked beats where there are enough of them.
    let bpm = tempo.bpm;
    if (beats.length > 8) {
        const steps = beats.slice(1).map((b, i) => b - beats[i]).sort((x, y) => x - y);
        const median = steps[Math.floor(steps.length / 2)];
        if (Math.abs(60 / median - bpm) / bpm < 0.04) bpm = (60 * (beats.length - 1)) / (beats.at(-1) - beats[0]);
    }
    return { bpm, beats, downbeats, firstBeat: beats[0] ?? 0, confidence: tempo.confidence, onsetRate: frameRate };
}

/**
 * Beat F-measure of `estimated` against `reference` (seconds), each
 * reference beat matched at most once within ±`tolerance` s.
 */
export function beatFMeasure(estimated, reference, tolerance = 0.07) {
    if (estimated.length === 0 || reference.length === 0) return 0;
    const used = new Uint8Array(reference.length);
    let hits = 0;
    for (const e of estimated) {
        let best = -1;
        let bestDist = tolerance;
        for (let i = 0; i < reference.length; i++) {
            const d = Math.abs(reference[i] - e);
            if (!used[i] && d <= bestDist) {
                best = i;
                bestDist = d;
            }
        }
        if (best >= 0) {
            used[best] = 1;
            hits++;
        }
    }
    const precision = hits / estimated.length;
    const recall = hits / reference.length;
    return precision + recall > 0 ? (2 * precision * recall) / (precision + recall) : 0;
}
