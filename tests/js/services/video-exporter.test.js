import { test } from 'node:test';
import assert from 'node:assert/strict';

import { planVideoExport } from '../../../frontend/src/core/videoExport.js';
import { ExportCancelled, runVideoExport } from '../../../frontend/src/services/VideoExporter.js';

const plan = planVideoExport({ tracks: [], duration: 1000 }, { size: '1280x720', fps: 30 });

/** A sink that keeps what it is given; `failAt` makes that frame fail. */
function recordingSink({ failAt = -1 } = {}) {
    const log = [];
    return {
        log,
        frame: async (i, canvas, audio) => {
            log.push(['frame', i, canvas.drawnAt, audio.length]);
            if (i === failAt) throw new Error('write /full/show.webm: No space left on device');
        },
        finish: async () => { log.push(['finish']); return 'bytes'; },
        cancel: async () => { log.push(['cancel']); },
    };
}

function parts() {
    const canvas = { drawnAt: null };
    return {
        drawer: { canvas, draw: (t) => { canvas.drawnAt = t; } },
        mixer: { samples: async (from, to) => new Float32Array((to - from) * 2) },
        yieldToPage: async () => {},
    };
}

test('every frame in order at its exact time with its audio span, then finish', async () => {
    const sink = recordingSink();
    const progress = [];
    const out = await runVideoExport({ plan, sink, ...parts(), onProgress: (p) => progress.push(p.done) });
    const frames = sink.log.filter((e) => e[0] === 'frame');
    assert.equal(frames.length, 30);
    frames.forEach(([, i, at, samples]) => {
        assert.ok(Math.abs(at - (i * 1000) / 30) < 1e-9);
        assert.equal(samples, 1600 * 2);
    });
    assert.deepEqual(sink.log.at(-1), ['finish']);
    assert.deepEqual(progress, Array.from({ length: 30 }, (_, i) => i + 1));
    assert.equal(out.frames, 30);
    assert.equal(out.output, 'bytes');
});

test('a cancel or a failing write cancels the sink (the file goes) and says why', async () => {
    const controller = new AbortController();
    const cancelled = recordingSink();
    await assert.rejects(runVideoExport({
        plan, sink: cancelled, ...parts(), signal: controller.signal,
        onProgress: ({ done }) => { if (done === 5) controller.abort(); },
    }), ExportCancelled);
    assert.deepEqual(cancelled.log.at(-1), ['cancel']);
    assert.ok(!cancelled.log.some((e) => e[0] === 'finish'));

    const full = recordingSink({ failAt: 3 });
    await assert.rejects(runVideoExport({ plan, sink: full, ...parts() }), /No space left on device/);
    assert.deepEqual(full.log.at(-1), ['cancel']);
});
