import { test } from 'node:test';
import assert from 'node:assert/strict';
import fc from 'fast-check';

import {
    AUDIO_RATE, VIDEO_RATES, VIDEO_SIZES, audioStart, exportProgress, formatOfFileName, formatTimeLeft,
    frameTimeMs, planVideoExport, videoFileName, videoSize,
} from '../../../frontend/src/core/videoExport.js';

const project = (extra = {}) => ({ tracks: [], duration: 10000, cues: [], ...extra });
const cues = (a, b) => [{ id: 'A', timeMs: a, enabled: a !== undefined }, { id: 'B', timeMs: b, enabled: b !== undefined }];

test('plans: size and rate never from the window, frame count = length × rate, cues A–B', () => {
    const cases = [
        [{}, { width: 1920, height: 1080, fps: 30, startMs: 0, endMs: 10000, frameCount: 300 }],
        [{ size: '1280x720', fps: 60 }, { width: 1280, height: 720, fps: 60, frameCount: 600 }],
        [{ size: '3840×2160', fps: '30' }, { width: 3840, height: 2160, frameCount: 300 }],
        [{ range: 'cues' }, { startMs: 2500, endMs: 4000, frameCount: 45 }, { cues: cues(2500, 4000) }],
        [{ view: 'field', format: 'mp4' }, { view: 'field', format: 'mp4' }],
    ];
    for (const [options, expected, extra] of cases) {
        const plan = planVideoExport(project(extra), options);
        for (const [k, v] of Object.entries(expected)) assert.equal(plan[k], v, `${JSON.stringify(options)} ${k}`);
        assert.equal(plan.sampleCount, ((plan.endMs - plan.startMs) / 1000) * AUDIO_RATE);
    }
});

test('plans refuse what they cannot honour with a message fit to show', () => {
    const cases = [
        [{ size: '800x600' }, project(), /Unknown video size "800x600"/],
        [{ fps: 25 }, project(), /Unknown frame rate/],
        [{ view: 'off' }, project(), /Unknown view/],
        [{ format: 'avi' }, project(), /Unknown video format/],
        [{ range: 'cues' }, project({ cues: cues(1000, undefined) }), /Set cues A and B/],
        [{ range: 'cues' }, project({ cues: cues(3000, 1000) }), /Cue B must come after cue A/],
        [{}, null, /No project/],
        [{ range: 'cues' }, project({ cues: cues(1000, 1010) }), /shorter than one frame/],
    ];
    for (const [options, doc, message] of cases) assert.throws(() => planVideoExport(doc, options), message);
});

test('frame times and audio spans tile the export exactly, for any length and rate', () => {
    fc.assert(fc.property(fc.integer({ min: 1, max: 600000 }), fc.constantFrom(...VIDEO_RATES), fc.integer({ min: 0, max: 100000 }), (length, fps, start) => {
        let plan;
        try {
            plan = planVideoExport(project({ duration: start + length, cues: cues(start, start + length) }), { range: 'cues', fps });
        } catch {
            return length * fps < 500; // only a part shorter than a frame is refused
        }
        assert.equal(frameTimeMs(plan, 0), start);
        assert.ok(Math.abs(frameTimeMs(plan, plan.frameCount) - plan.endMs) <= 1000 / fps / 2 + 1e-9);
        assert.equal(audioStart(0, fps), 0);
        assert.equal(audioStart(plan.frameCount, fps), plan.sampleCount);
        const span = AUDIO_RATE / fps;
        const i = Math.floor(plan.frameCount / 2);
        assert.equal(audioStart(i + 1, fps) - audioStart(i, fps), span); // 48000 / 30 and / 60 are whole
        return true;
    }));
});

test('names, sizes, progress and the time left', () => {
    assert.equal(videoSize('1920x1080').width, 1920);
    assert.equal(videoSize(' 1280X720 ').height, 720);
    assert.equal(videoSize('1920x1081'), null);
    assert.equal(VIDEO_SIZES.length, 3);
    assert.equal(formatOfFileName('a/B.WEBM').id, 'webm');
    assert.equal(formatOfFileName('b.mp4').id, 'mp4');
    assert.equal(formatOfFileName('b.mkv'), null);
    assert.equal(videoFileName('My Show: live/2', 'webm'), 'My Show live2.webm');
    assert.equal(videoFileName('', 'mp4'), 'show.mp4');
    assert.equal(videoFileName('..', 'webm'), 'show.webm');
    assert.deepEqual(exportProgress(0, 100, 0), { done: 0, total: 100, fraction: 0, leftMs: null });
    assert.deepEqual(exportProgress(25, 100, 1000), { done: 25, total: 100, fraction: 0.25, leftMs: 3000 });
    assert.equal(formatTimeLeft(null), '');
    assert.equal(formatTimeLeft(400), 'less than a second left');
    assert.equal(formatTimeLeft(65000), '1:05 left');
    assert.equal(formatTimeLeft(3723000), '1:02:03 left');
});
