import { describe, it } from 'node:test';
import assert from 'node:assert/strict';

import {
    usedProps, propPosition, propPositions, hitTest, stripGeometry, propSources, RING_STRIP_LEDS, addressedTracks,
} from '../../../frontend/src/views/previewScene.js';
import { stampDot, GlowLayer } from '../../../frontend/src/views/ledRaster.js';

const near = (actual, expected, what) => {
    assert.ok(Math.abs(actual - expected) < 0.01, `${what}: ${actual} is not ${expected}`);
};

const project = (tracks, groups, fieldLayout = {}) => ({ tracks, propGroups: groups, settings: { fieldLayout } });
const led = (id, groupId, clips = []) => ({ id, type: 'led', label: id, groupId, clips });
const clip = (id, startTime, duration) => ({ id, type: 'solid', startTime, duration, props: { color: '#ff0000' } });

describe('field: used props', () => {
    it('joins the groups of LED tracks that name an existing group, ascending', () => {
        const p = project(
            [led('a', 'g2'), led('b', 'missing'), { id: 'au', type: 'audio', groupId: 'g3', clips: [] }, led('c', 'g1'), led('d', null)],
            [{ id: 'g1', ids: '5, 1-3' }, { id: 'g2', ids: '3, 9' }, { id: 'g3', ids: '100' }],
        );
        assert.deepEqual(usedProps(p), [1, 2, 3, 5, 9]);
        assert.deepEqual(addressedTracks(p).map((t) => t.track.id), ['a', 'c']);
    });

    it('is empty without LED tracks or groups', () => {
        assert.deepEqual(usedProps(project([], [{ id: 'g', ids: '1-5' }])), []);
        assert.deepEqual(usedProps(project([led('a', 'g')], [])), []);
        assert.deepEqual(usedProps({}), []);
    });
});

describe('field: automatic grid', () => {
    const grid = (count, w, h) => Array.from({ length: count }, (_, i) => propPosition(i + 1, i, {}, w, h, count));

    it('one prop sits in the middle of a square canvas, left of centre on a wide one', () => {
        assert.deepEqual(grid(1, 300, 300), [{ x: 150, y: 150 }]);
        assert.deepEqual(grid(1, 600, 300), [{ x: 163, y: 150 }]);
    });

    it('seven props on 800 × 250 make 6 columns and 2 rows', () => {
        const at = grid(7, 800, 250);
        near(at[0].x, 88.333, 'first x');
        near(at[0].y, 75.5, 'first y');
        near(at[5].x, 88.333 + 5 * 124.667, 'sixth x');
        near(at[5].y, 75.5, 'sixth y');
        near(at[6].x, 88.333, 'seventh x');
        near(at[6].y, 174.5, 'seventh y');
    });

    it('eighteen props on 600 × 300 make 7 columns and 3 rows', () => {
        const at = grid(18, 600, 300);
        near(at[0].x, 65.14, 'x');
        near(at[0].y, 67.33, 'y');
        near(at[1].x - at[0].x, 78.29, 'dx');
        near(at[7].y - at[0].y, 82.67, 'dy');
    });

    it('224 props fill 18 columns and 13 rows of 1200 × 900', () => {
        const at = grid(224, 1200, 900);
        near(at[0].x, 57.889, 'first x');
        near(at[0].y, 58.615, 'first y');
        near(at[223].x, 504.333, 'last x');
        near(at[223].y, 841.385, 'last y');
    });

    it('224 props keep 40 px apart on a low canvas, running past its edges', () => {
        const at = grid(224, 1000, 256);
        assert.deepEqual(at[0], { x: -140, y: 8 });
        assert.deepEqual(at[1], { x: -100, y: 8 });
        assert.deepEqual(at[33], { x: -140, y: 48 });
        assert.deepEqual(at[223], { x: 860, y: 248 });
    });

    it('a collapsed pane gives finite positions', () => {
        for (const [w, h] of [[800, 0], [0, 0], [40, 40]]) {
            for (const { x, y } of grid(5, w, h)) assert.ok(Number.isFinite(x) && Number.isFinite(y), `${w}x${h}`);
        }
    });

    it('a saved position is used as it is, the others keep their cells', () => {
        const layout = { 2: { x: 5, y: 500 } };
        const at = propPositions([1, 2, 3], layout, 300, 300);
        assert.deepEqual(at[1], { x: 5, y: 500 });
        assert.deepEqual(at[0], propPosition(1, 0, {}, 300, 300, 3));
        assert.deepEqual(at[2], propPosition(3, 2, {}, 300, 300, 3));
    });
});

describe('field: hit test', () => {
    it('counts only the ring radius of 16 and prefers the higher ID where rings overlap', () => {
        const props = [3, 7];
        const positions = [{ x: 100, y: 100 }, { x: 120, y: 100 }];
        assert.equal(hitTest(props, positions, 100, 84), 3);
        assert.equal(hitTest(props, positions, 100, 83), null);
        assert.equal(hitTest(props, positions, 110, 100), 7);
        assert.equal(hitTest(props, positions, 136, 100), 7);
        assert.equal(hitTest([], [], 0, 0), null);
    });
});

describe('field: which clip lights a prop', () => {
    it('the first track listing the prop with an active clip; a quiet track lets a later one through', () => {
        const p = project(
            [led('upper', 'g1', [clip('u', 0, 1000)]), led('lower', 'g2', [clip('l', 0, 5000)])],
            [{ id: 'g1', ids: '1-5' }, { id: 'g2', ids: '5-6' }],
        );
        const at500 = propSources(p, 500);
        assert.equal(at500.get(5).clip.id, 'u');
        assert.equal(at500.get(6).clip.id, 'l');
        const at2000 = propSources(p, 2000);
        assert.equal(at2000.get(5).clip.id, 'l');
        assert.equal(at2000.has(1), false);
    });

    it('ring LEDs sample the strip at floor(j / 20 · 55)', () => {
        assert.deepEqual([...RING_STRIP_LEDS], [0, 2, 5, 8, 11, 13, 16, 19, 22, 24, 27, 30, 33, 35, 38, 41, 44, 46, 49, 52]);
    });
});

describe('track view geometry', () => {
    it('centres the strips: two-thirds of the width, rows of at most 50 px', () => {
        const g = stripGeometry(1100, 300, 2);
        near(g.stripX, 181.5, 'strip x');
        assert.equal(g.rowHeight, 50);
        assert.equal(g.rowsTop, 100);
        near(g.spacing, 13.4, 'spacing');
        near(g.dotRadius, 5.36, 'radius');
        const crowded = stripGeometry(1000, 256, 40);
        near(crowded.rowHeight, 6.4, 'row');
        near(crowded.dotRadius, 2.133, 'radius');
        assert.equal(crowded.rowsTop, 0);
    });
});

describe('LED pixels', () => {
    const frame = (w, h, word = 0xff000000) => new Uint32Array(w * h).fill(word);
    const px = (words, w, x, y) => {
        const v = words[y * w + x];
        return [v & 255, (v >>> 8) & 255, (v >>> 16) & 255, v >>> 24];
    };

    it('a dot is its colour inside, blended at its edge, untouched outside', () => {
        const words = frame(20, 20);
        stampDot(words, 20, 20, 10, 10, 3, 255, 128, 0);
        assert.deepEqual(px(words, 20, 10, 10), [255, 128, 0, 255]);
        assert.deepEqual(px(words, 20, 8, 9), [255, 128, 0, 255]);
        const edge = px(words, 20, 12, 8);
        assert.ok(edge[0] > 0 && edge[0] < 255, `edge ${edge}`);
        assert.deepEqual(px(words, 20, 15, 10), [0, 0, 0, 255]);
        assert.deepEqual(px(words, 20, 10, 4), [0, 0, 0, 255]);
    });

    it('a dot at the frame edge is clipped, not wrapped', () => {
        const words = frame(10, 10);
        stampDot(words, 10, 10, 0.5, 0.5, 2, 0, 255, 0);
        stampDot(words, 10, 10, -50, 200, 2, 0, 255, 0);
        assert.deepEqual(px(words, 10, 0, 0), [0, 255, 0, 255]);
        assert.deepEqual(px(words, 10, 9, 0), [0, 0, 0, 255]);
        assert.deepEqual(px(words, 10, 9, 9), [0, 0, 0, 255]);
    });

    it('glow of one dot: its colour, faint at the centre as a canvas shadow, fading outwards', () => {
        const layer = new GlowLayer(100, 100, 4);
        const out = new Uint8ClampedArray(layer.cols * layer.rows * 4);
        assert.equal(layer.resolve(out), false);
        layer.add(50, 50, 2, 255, 0, 0);
        assert.equal(layer.resolve(out), true);
        const cell = (x, y) => {
            const o = (Math.floor(y / 4 + layer.margin) * layer.cols + Math.floor(x / 4 + layer.margin)) * 4;
            return [...out.subarray(o, o + 4)];
        };
        const centre = cell(50, 50);
        assert.equal(centre[0], 255);
        assert.equal(centre[1], 0);
        // A canvas shadow (σ 4) of a dot of radius 2 peaks at 1 − e^(−1/8) ≈ 0.12 alpha.
        assert.ok(centre[3] > 0.06 * 255 && centre[3] < 0.16 * 255, `peak alpha ${centre[3]}`);
        assert.ok(cell(58, 50)[3] < centre[3] / 2);
        assert.equal(cell(80, 50)[3], 0);
    });
});
