import { test } from 'node:test';
import assert from 'node:assert/strict';
import fc from 'fast-check';

import { encodeFrameDelta, maxEncodedWords } from '../../../frontend/src/core/frameDelta.js';

// The reading the desktop program does (studio/app/video_export.cpp), for checking the writing.
function decode(words, frame) {
    let pos = 0;
    for (let k = 0; k < words.length;) {
        pos += words[k++];
        const count = words[k++];
        frame.set(words.subarray(k, k + count), pos);
        pos += count;
        k += count;
    }
    assert.ok(pos <= frame.length);
}

test('any sequence of frames comes back exactly, and never takes more than its bound', () => {
    const pixel = fc.constantFrom(0, 0xff000000, 0xff0000ff, 0x12345678);
    fc.assert(fc.property(fc.integer({ min: 1, max: 64 }).chain((n) => fc.array(fc.array(pixel, { minLength: n, maxLength: n }), { minLength: 1, maxLength: 5 })), (frames) => {
        const n = frames[0].length;
        const prev = new Uint32Array(n);
        const out = new Uint32Array(maxEncodedWords(n));
        const shown = new Uint32Array(n);
        for (const f of frames) {
            const cur = Uint32Array.from(f);
            const words = encodeFrameDelta(cur, prev, out);
            assert.ok(words.length <= maxEncodedWords(n));
            decode(words, shown);
            assert.deepEqual(shown, cur);
            assert.deepEqual(prev, cur);
        }
    }));
});

test('a frame that keeps most pixels is small; an unchanged one is two words', () => {
    const n = 1920 * 1080;
    const prev = new Uint32Array(n).fill(0xff000000);
    const cur = prev.slice();
    for (let i = 0; i < 55; i++) cur[540 * 1920 + 100 + i * 30] = 0xff0000ff;
    const out = new Uint32Array(maxEncodedWords(n));
    assert.ok(encodeFrameDelta(cur, prev, out).length < 200);
    assert.deepEqual([...encodeFrameDelta(cur, prev, out)], [n, 0]);
});
