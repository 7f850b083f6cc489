// Where a video export's frames go (the sink contract is in VideoExporter.js):
//
// - WebCodecs (the browser): VP9 + Opus into WebM, or H.264 + AAC into MP4
//   where the browser's encoders offer them, muxed by webm-muxer / mp4-muxer
//   (copied into src/vendor by the build and loaded only when exporting).
//   Written through a writable file stream when the save picker gave one
//   (streamed, so a long 4K export is never held whole); otherwise kept in
//   memory and offered as a download at the end.
// - Desktop: the frames' pixels and samples go to the desktop program, which
//   encodes with GStreamer into a temporary file put in place at the end
//   (App.VideoExportBegin / Frame / Finish / Cancel). Each frame goes as its
//   change from the one before (core/frameDelta.js): the bridge carries
//   text, and most of an LED frame stays as it was.

import { AUDIO_CHANNELS, AUDIO_RATE, VIDEO_FORMATS, audioStart, frameTimestampUs } from '../core/videoExport.js';
import { encodeFrameDelta, maxEncodedWords } from '../core/frameDelta.js';

/** Bits per second of the video stream: enough that LED dots keep their colours. */
export function videoBitrate(width, height, fps) {
    return Math.round(width * height * fps * 0.12);
}

// Codec strings by format and frame height (the level grows with the size).
function codecConfig(format, height, fps) {
    if (format === 'mp4') {
        const level = height <= 720 ? '20' : height <= 1080 ? '2a' : '34';
        return { video: `avc1.6400${level}`, audio: 'mp4a.40.2', muxVideo: 'avc', muxAudio: 'aac' };
    }
    const level = height <= 720 ? '31' : height <= 1080 ? '41' : fps > 30 ? '51' : '50';
    return { video: `vp09.00.${level}.08`, audio: 'opus', muxVideo: 'V_VP9', muxAudio: 'A_OPUS' };
}

function encoderConfigs(plan) {
    const c = codecConfig(plan.format, plan.height, plan.fps);
    return {
        ...c,
        videoConfig: { codec: c.video, width: plan.width, height: plan.height, bitrate: videoBitrate(plan.width, plan.height, plan.fps), framerate: plan.fps },
        audioConfig: { codec: c.audio, sampleRate: AUDIO_RATE, numberOfChannels: AUDIO_CHANNELS, bitrate: 160000 },
    };
}

/** The formats this browser can encode (ids of VIDEO_FORMATS), for a plan-like {width, height, fps}. */
export async function webCodecsFormats({ width = 1920, height = 1080, fps = 30 } = {}, win = globalThis) {
    if (typeof win.VideoEncoder !== 'function' || typeof win.AudioEncoder !== 'function') return [];
    const out = [];
    for (const { id } of VIDEO_FORMATS) {
        const { videoConfig, audioConfig } = encoderConfigs({ format: id, width, height, fps });
        try {
            const [v, a] = await Promise.all([win.VideoEncoder.isConfigSupported(videoConfig), win.AudioEncoder.isConfigSupported(audioConfig)]);
            if (v.supported && a.supported) out.push(id);
        } catch {
            // An encoder the browser cannot even describe is not offered.
        }
    }
    return out;
}

async function loadMuxer(format) {
    return format === 'mp4' ? import('../vendor/mp4-muxer.mjs') : import('../vendor/webm-muxer.mjs');
}

/**
 * A WebCodecs sink for `plan`. `file` is a FileSystemFileHandle from the save
 * picker, or null to keep the file in memory; `finish()` then resolves to its bytes.
 */
export async function openWebCodecsSink({ plan, file = null, win = globalThis }) {
    const cfg = encoderConfigs(plan);
    const lib = await loadMuxer(plan.format);
    // A file that was empty before (the picker made it) goes again on cancel.
    let wasNew = false;
    let writable = null;
    if (file) {
        wasNew = (await file.getFile().then((f) => f.size).catch(() => 0)) === 0;
        writable = await file.createWritable();
    }
    const target = writable ? new lib.FileSystemWritableFileStreamTarget(writable) : new lib.ArrayBufferTarget();
    const muxer = new lib.Muxer({
        target,
        video: { codec: cfg.muxVideo, width: plan.width, height: plan.height, frameRate: plan.fps },
        audio: { codec: cfg.muxAudio, sampleRate: AUDIO_RATE, numberOfChannels: AUDIO_CHANNELS },
        firstTimestampBehavior: 'offset',
        ...(plan.format === 'mp4' ? { fastStart: writable ? false : 'in-memory' } : {}),
    });
    let failure = null;
    const fail = (e) => {
        failure = failure || e;
    };
    const video = new win.VideoEncoder({ output: (chunk, meta) => muxer.addVideoChunk(chunk, meta), error: fail });
    video.configure(cfg.videoConfig);
    const audio = new win.AudioEncoder({ output: (chunk, meta) => muxer.addAudioChunk(chunk, meta), error: fail });
    audio.configure(cfg.audioConfig);
    const keyEvery = plan.fps * 2;
    let closed = false;

    const close = () => {
        if (closed) return;
        closed = true;
        for (const encoder of [video, audio]) {
            try {
                encoder.close();
            } catch {
                // Already closed by an error.
            }
        }
    };

    return {
        async frame(i, canvas, samples) {
            if (failure) throw failure;
            const frame = new win.VideoFrame(canvas, { timestamp: frameTimestampUs(i, plan.fps), duration: frameTimestampUs(i + 1, plan.fps) - frameTimestampUs(i, plan.fps) });
            try {
                video.encode(frame, { keyFrame: i % keyEvery === 0 });
            } finally {
                frame.close();
            }
            const count = samples.length / AUDIO_CHANNELS;
            if (count > 0) {
                const data = new win.AudioData({
                    format: 'f32', sampleRate: AUDIO_RATE, numberOfFrames: count, numberOfChannels: AUDIO_CHANNELS,
                    timestamp: Math.round((audioStart(i, plan.fps) * 1e6) / AUDIO_RATE), data: samples,
                });
                audio.encode(data);
                data.close();
            }
            // Frames are encoded one or two behind the drawing, never piled up.
            while (video.encodeQueueSize > 2 && !failure) await new Promise((resolve) => setTimeout(resolve, 1));
            if (failure) throw failure;
        },
        async finish() {
            await video.flush();
            await audio.flush();
            if (failure) throw failure;
            close();
            muxer.finalize();
            if (writable) {
                await writable.close();
                return null;
            }
            return new Uint8Array(target.buffer);
        },
        async cancel() {
            close();
            if (writable) {
                await writable.abort().catch(() => {});
                if (wasNew && typeof file.remove === 'function') await file.remove().catch(() => {});
            }
        },
    };
}

function bytesToBase64(bytes) {
    if (typeof bytes.toBase64 === 'function') return bytes.toBase64();
    let binary = '';
    const chunk = 0x8000;
    for (let i = 0; i < bytes.length; i += chunk) binary += String.fromCharCode.apply(null, bytes.subarray(i, i + chunk));
    return btoa(binary);
}

/** The desktop program's answer to VideoExportBegin as {status, id, path, message}. */
export function readBeginAnswer(answer) {
    if (answer && typeof answer === 'object' && typeof answer.status === 'string') return answer;
    return { status: 'error', message: 'No answer from the desktop program' };
}

/**
 * A desktop sink: asks the back end to start (its save dialog unless `path`
 * is given) and resolves to {status, path, sink}; status 'cancelled' when the
 * user closed the dialog, 'error' with `message` when the file cannot be made.
 */
export async function openDeskVideoSink({ app, plan, suggestedName, path = '' }) {
    const begin = readBeginAnswer(await app.VideoExportBegin(JSON.stringify({
        width: plan.width, height: plan.height, fps: plan.fps, format: plan.format, name: suggestedName, path,
    })));
    if (begin.status !== 'ok') return begin;
    const id = String(begin.id);
    const check = (answer) => {
        if (answer !== 'OK') throw new Error(typeof answer === 'string' ? answer : 'No answer from the desktop program');
    };
    let ctx = null;
    const pixelCount = plan.width * plan.height;
    const previous = new Uint32Array(pixelCount);
    const scratch = new Uint32Array(maxEncodedWords(pixelCount));
    const sink = {
        frame(i, canvas, samples) {
            ctx = ctx || canvas.getContext('2d', { willReadFrequently: true });
            const pixels = ctx.getImageData(0, 0, plan.width, plan.height).data;
            const words = encodeFrameDelta(new Uint32Array(pixels.buffer, 0, pixelCount), previous, scratch);
            const delta = new Uint8Array(words.buffer, words.byteOffset, words.byteLength);
            const pcm = new Uint8Array(samples.buffer, samples.byteOffset, samples.byteLength);
            return app.VideoExportFrame(id, bytesToBase64(delta), bytesToBase64(pcm)).then(check);
        },
        finish: async () => check(await app.VideoExportFinish(id)),
        cancel: async () => {
            await app.VideoExportCancel(id);
        },
    };
    return { status: 'ok', path: begin.path, sink };
}
