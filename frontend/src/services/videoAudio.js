// The sound of a video export: the show's audio clips mixed as the studio
// plays them (each clip's volume, then the master volume) into 48 kHz stereo,
// rendered offline a segment at a time so a long show never holds its whole
// mix. Mono sources are spread to both sides and other rates resampled by
// the audio graph itself, as in playback.

import { audioClipPlan } from './AudioService.js';
import { AUDIO_CHANNELS, AUDIO_RATE } from '../core/videoExport.js';

const SEGMENT_SECONDS = 10;

const defaultOfflineContext = (channels, length, rate) => new globalThis.OfflineAudioContext(channels, length, rate);

export class AudioMixer {
    /**
     * @param {object} deps
     * @param {object} deps.project  the document (its audio tracks and clips)
     * @param {object} deps.assets   bufferId → decoded AudioBuffer
     * @param {number} deps.masterVolume  0..1
     * @param {number} deps.startMs  show time of sample 0
     * @param {number} deps.sampleCount  samples in the export
     * @param {function} [deps.createOfflineContext]  (channels, length, rate) → OfflineAudioContext
     */
    constructor({ project, assets, masterVolume = 1, startMs = 0, sampleCount, createOfflineContext = defaultOfflineContext, segmentSeconds = SEGMENT_SECONDS }) {
        this.project = project;
        this.assets = assets || {};
        this.masterVolume = Math.min(1, Math.max(0, Number(masterVolume ?? 1)));
        this.startMs = startMs;
        this.sampleCount = sampleCount;
        this.createOfflineContext = createOfflineContext;
        this.segmentLength = Math.round(segmentSeconds * AUDIO_RATE);
        this.segment = null; // {index, left, right}
        this.silent = audioClipPlan(project, this.assets, startMs / 1000).length === 0;
    }

    /** Interleaved stereo samples [from, to) of the export, as a Float32Array. */
    async samples(from, to) {
        const out = new Float32Array(Math.max(0, to - from) * AUDIO_CHANNELS);
        if (this.silent) return out;
        let at = from;
        while (at < to) {
            const index = Math.floor(at / this.segmentLength);
            const segment = await this.#segment(index);
            const base = index * this.segmentLength;
            const end = Math.min(to, base + this.segmentLength);
            for (let s = at; s < end; s++) {
                const k = (s - from) * 2;
                out[k] = segment.left[s - base];
                out[k + 1] = segment.right[s - base];
            }
            at = end;
        }
        return out;
    }

    async #segment(index) {
        if (this.segment && this.segment.index === index) return this.segment;
        const first = index * this.segmentLength;
        const length = Math.max(1, Math.min(this.segmentLength, this.sampleCount - first));
        const ctx = this.createOfflineContext(AUDIO_CHANNELS, length, AUDIO_RATE);
        const master = ctx.createGain();
        master.gain.value = this.masterVolume;
        master.connect(ctx.destination);
        const seconds = length / AUDIO_RATE;
        for (const part of audioClipPlan(this.project, this.assets, this.startMs / 1000 + first / AUDIO_RATE)) {
            if (part.delay >= seconds) continue;
            const source = ctx.createBufferSource();
            source.buffer = part.buffer;
            const gain = ctx.createGain();
            gain.gain.value = part.volume;
            source.connect(gain);
            gain.connect(master);
            source.start(part.delay, part.offset, part.length);
        }
        const rendered = await ctx.startRendering();
        const left = rendered.getChannelData(0);
        const right = rendered.numberOfChannels > 1 ? rendered.getChannelData(1) : left;
        this.segment = { index, left, right };
        return this.segment;
    }
}
