// Renders a show into a video: every frame drawn at its exact time by the
// preview's own renderer into a canvas of the export's size (never the
// screen's), with the mixed audio that goes with it, and handed to a sink
// that encodes and writes the file.
//
// The drawer ({canvas, draw(timeMs)}, views/videoFrames.js) paints a frame.
// A sink is {frame(i, canvas, audio) → Promise, finish() → Promise, cancel() → Promise}:
// `frame` takes the canvas's pixels before it returns (the canvas is drawn
// again while the promise is pending), `audio` is the frame's interleaved
// stereo samples; `cancel` removes whatever was written. services/videoSinks.js
// has the browser's (WebCodecs) and the desktop program's sinks.

import { audioStart, frameTimeMs, exportProgress } from '../core/videoExport.js';
import { AudioMixer } from './videoAudio.js';

export class ExportCancelled extends Error {
    constructor() {
        super('Export cancelled');
        this.name = 'ExportCancelled';
    }
}

// A posted message, not a timer: timers of a page that is not shown (the
// command-line batch) may be slowed to once a second.
const defaultYield = () => new Promise((resolve) => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => {
        channel.port1.close();
        resolve();
    };
    channel.port2.postMessage(null);
});
const defaultNow = () => performance.now();

/**
 * Runs an export to its end. Resolves to {frames, drawMs, encodeMs, totalMs,
 * output (what the sink's finish gave: the file's bytes when kept in memory)};
 * rejects with ExportCancelled when `signal` aborts, or with the sink's or
 * the mixer's error. Either way the sink has been cancelled (no file left).
 * `onProgress({done, total, fraction, leftMs})` follows every frame.
 */
export async function runVideoExport({
    plan, project, assets, masterVolume = 1, sink, drawer, signal = null, onProgress = () => {},
    mixer = new AudioMixer({ project, assets, masterVolume, startMs: plan.startMs, sampleCount: plan.sampleCount }),
    now = defaultNow, yieldToPage = defaultYield,
}) {
    const started = now();
    let drawMs = 0;
    let encodeMs = 0;
    let lastYield = started;
    let inflight = null;
    let output = null;
    try {
        for (let i = 0; i < plan.frameCount; i++) {
            if (signal?.aborted) throw new ExportCancelled();
            const t0 = now();
            drawer.draw(frameTimeMs(plan, i));
            const audio = await mixer.samples(audioStart(i, plan.fps), audioStart(i + 1, plan.fps));
            const t1 = now();
            if (inflight) await inflight;
            inflight = sink.frame(i, drawer.canvas, audio);
            const t2 = now();
            drawMs += t1 - t0;
            encodeMs += t2 - t1;
            onProgress(exportProgress(i + 1, plan.frameCount, t2 - started));
            // Page events (the dialog's Cancel, the studio's own work) get their turn.
            if (t2 - lastYield > 30) {
                await yieldToPage();
                lastYield = now();
            }
        }
        const t3 = now();
        if (inflight) await inflight;
        inflight = null;
        if (signal?.aborted) throw new ExportCancelled();
        output = await sink.finish();
        encodeMs += now() - t3;
    } catch (err) {
        if (inflight) await inflight.catch(() => {});
        await sink.cancel().catch((e) => console.warn('Cancelling the export failed:', e));
        throw signal?.aborted ? new ExportCancelled() : err;
    }
    return { frames: plan.frameCount, drawMs, encodeMs, totalMs: now() - started, output };
}
