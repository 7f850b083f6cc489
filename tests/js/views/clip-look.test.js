// How a clip box is filled: the colours the clip lights, read as the preview
// reads them, or its type's fill.

import { describe, it } from 'node:test';
import assert from 'node:assert/strict';

import { clipColorMode, clipColors, clipLookStyle, sameLook } from '../../../frontend/src/views/clipLook.js';
import { EFFECT_TYPES, RAINBOW_GRADIENT } from '../../../frontend/src/core/effects.js';

const clip = (type, props = {}) => ({ id: 'k', type, startTime: 0, duration: 1000, props });

describe('clip fills', () => {
    it('the colours each kind of clip lights', () => {
        // [clip, colours]
        const cases = [
            [clip('solid', { color: '#FF8800' }), ['#ff8800']],
            [clip('solid', { colorStart: '#00ff00' }), ['#00ff00']], // as the show file takes it
            [clip('solid', { color: 'red' }), ['#000000']], // the preview shows anything but #rrggbb as black
            [clip('flash', {}), ['#ffffff']],
            [clip('glitch', { color: '#ff0000', color2: '#00ff00' }), ['#ff0000', '#00ff00']],
            [clip('alternate', { colorA: '#ff0000', colorB: '#0000ff' }), ['#ff0000', '#0000ff']],
            [clip('rainbow', { speed: 1 }), 'rainbow'],
            [clip('rainbowHold'), 'rainbow'],
            [clip('fire'), null],
            [clip('audio', { name: 'song.wav' }), null],
            [clip('unknown', { color: '#ffffff' }), null],
        ];
        for (const [c, colors] of cases) assert.deepEqual(clipColors(c), colors, `${c.type} ${JSON.stringify(c.props)}`);
    });

    it('own colours: one fill, two halves or the colour wheel, with text that reads on it; type colours: the class fill', () => {
        const cases = [
            [clip('solid', { color: '#ff0000' }), 'clip', 'background:#ff0000;color:#fff'],
            [clip('solid', { color: '#ffff00' }), 'clip', 'background:#ffff00;color:#000'],
            [clip('energy', { color: '#000000', color2: '#ffffff' }), 'clip', 'background:linear-gradient(90deg,#000000 50%,#ffffff 50%);color:#fff'],
            [clip('rainbow'), 'clip', `background:${RAINBOW_GRADIENT};color:#fff`],
            [clip('fire'), 'clip', ''],
            [clip('solid', { color: '#ff0000' }), 'type', ''],
            [clip('solid', { color: '#ff0000' }), undefined, 'background:#ff0000;color:#fff'], // own colours unless chosen otherwise
            [clip('audio'), 'clip', ''],
        ];
        for (const [c, mode, style] of cases) assert.equal(clipLookStyle(c, mode), style, `${c.type} ${mode}`);
        // A colour text never reaches the style as written.
        assert.equal(clipLookStyle(clip('solid', { color: '#fff;background-image:url(x)' }), 'clip'), 'background:#000000;color:#fff');
        assert.deepEqual(['type', 'clip', null, 'other'].map(clipColorMode), ['type', 'clip', 'clip', 'clip']);
    });

    it('every type has an icon, and its lights name parameters it has', () => {
        for (const { type, icon, lights, defaults } of EFFECT_TYPES) {
            assert.match(icon, /^fa-[a-z-]+$/, type);
            if (Array.isArray(lights)) for (const key of lights) assert.ok(key in defaults, `${type}.${key}`);
        }
    });

    it('a box is drawn again when a colour changes, not for other parameters', () => {
        assert.equal(sameLook({ color: '#ff0000', speed: 1 }, { color: '#ff0000', speed: 2 }), true);
        assert.equal(sameLook({ color: '#ff0000' }, { color: '#ff0001' }), false);
        assert.equal(sameLook({ colorB: '#ff0000' }, {}), false);
        assert.equal(sameLook(undefined, {}), true);
    });
});
