import { describe, it } from 'node:test';
import assert from 'node:assert/strict';

import { hexToRgb, rgbToHex, lerpColor, hslToRgb, hslToRgbValues } from '../../../frontend/src/core/colors.js';
import {
    EFFECT_FORMULAS, effectLed, activeClipAt, DARK, propsFromShowEvent, STRIP_LEDS, pseudoRandom,
} from '../../../frontend/src/core/effectFormulas.js';
import { EFFECT_TYPE_KEYS, EFFECT_DEFAULTS } from '../../../frontend/src/core/effects.js';

describe('colour helpers', () => {
    it('hexToRgb reads six hex digits with or without "#", in either case; anything else is black', () => {
        const cases = [
            ['#ff8000', { r: 255, g: 128, b: 0 }], ['FF8000', { r: 255, g: 128, b: 0 }], ['#0a0B0c', { r: 10, g: 11, b: 12 }],
            ['#fff', { r: 0, g: 0, b: 0 }], ['red', { r: 0, g: 0, b: 0 }], ['#12345G', { r: 0, g: 0, b: 0 }],
            ['##123456', { r: 0, g: 0, b: 0 }], [' #123456', { r: 0, g: 0, b: 0 }], ['', { r: 0, g: 0, b: 0 }],
            [undefined, { r: 0, g: 0, b: 0 }], [null, { r: 0, g: 0, b: 0 }], [0xff0000, { r: 0, g: 0, b: 0 }],
        ];
        for (const [input, expected] of cases) assert.deepEqual(hexToRgb(input), expected, String(input));
    });

    it('rgbToHex pads each channel to two lower-case digits and keeps the text well formed', () => {
        assert.equal(rgbToHex(1, 2, 3), '#010203');
        assert.equal(rgbToHex(255, 170, 0), '#ffaa00');
        assert.equal(rgbToHex(127.6, -4, 300), '#8000ff');
    });

    it('lerpColor mixes per channel, rounds, and writes rgb() without blanks', () => {
        assert.equal(lerpColor('#000000', '#ff8000', 0.5), 'rgb(128,64,0)');
        assert.equal(lerpColor('#ff0000', '#0000ff', 0), 'rgb(255,0,0)');
        assert.equal(lerpColor('#ff0000', '#0000ff', 1), 'rgb(0,0,255)');
        assert.equal(lerpColor('bad', '#0a0a0a', 0.25), 'rgb(3,3,3)');
    });

    it('hslToRgb converts and writes rgb() with a comma and a blank', () => {
        const cases = [
            [[0, 1, 0.5], 'rgb(255, 0, 0)'], [[1 / 3, 1, 0.5], 'rgb(0, 255, 0)'], [[2 / 3, 1, 0.5], 'rgb(0, 0, 255)'],
            [[0.25, 1, 0.5], 'rgb(128, 255, 0)'], [[0.7, 1, 0.5], 'rgb(51, 0, 255)'], [[0.5, 0.5, 0.25], 'rgb(32, 96, 96)'],
            [[0.1, 0, 0.4], 'rgb(102, 102, 102)'], [[0, 1, 0.75], 'rgb(255, 128, 128)'], [[-0.3, 1, 0.5], 'rgb(51, 0, 255)'],
        ];
        for (const [[h, s, l], expected] of cases) assert.equal(hslToRgb(h, s, l), expected, `${h} ${s} ${l}`);
        assert.deepEqual(hslToRgbValues(0.25, 1, 0.5), { r: 128, g: 255, b: 0 });
    });

    it('pseudoRandom is the first Mulberry32 output of the seed', () => {
        const cases = [
            [0, 0.26642920868471265], [1, 0.6270739405881613], [4, 0.9236361971125007], [999, 0.9699058223050088],
            [1000, 0.7951949068810791], [12345, 0.9797282677609473], [4000000000, 0.6919068221468478],
        ];
        for (const [seed, expected] of cases) assert.equal(pseudoRandom(seed), expected, `seed ${seed}`);
        // Seeds are taken modulo 2^32.
        assert.equal(pseudoRandom(2 ** 32 + 1), pseudoRandom(1));
    });
});

// Channels rounded as the canvas draws them.
const look = (l) => ({ r: Math.round(l.r), g: Math.round(l.g), b: Math.round(l.b), glow: l.glow });
const on = (r, g, b) => ({ r, g, b, glow: true });
const dim = (r, g, b) => ({ r, g, b, glow: false });
const OFF = dim(0, 0, 0);
const RED = on(255, 0, 0);

describe('effect formulas', () => {
    // [type, props, local ms, LED, duration ms, expected look]
    const cases = [
        ['solid', { color: '#ff0000' }, 0, 0, 3000, RED],
        ['solid', { color: '#ff0000' }, 2999, 54, 3000, RED],
        ['flash', { color: '#00ff00' }, 0, 3, 3000, on(0, 255, 0)],
        ['flash', { color: '#00ff00' }, 49, 3, 3000, on(0, 255, 0)],
        ['flash', { color: '#00ff00' }, 50, 3, 3000, OFF],
        ['flash', { color: '#00ff00' }, 499, 3, 3000, OFF],
        ['flash', { color: '#00ff00' }, 500, 3, 3000, on(0, 255, 0)],
        ['flash', {}, 10, 0, 3000, on(255, 255, 255)],
        ['strobe', { color: '#ff0000', rate: 10 }, 0, 0, 3000, RED],
        ['strobe', { color: '#ff0000', rate: 10 }, 49, 0, 3000, RED],
        ['strobe', { color: '#ff0000', rate: 10 }, 50, 0, 3000, OFF],
        ['strobe', { color: '#ff0000', rate: 10 }, 100, 0, 3000, RED],
        ['strobe', { color: '#ff0000' }, 75, 0, 3000, OFF],
        ['strobe', { color: '#ff0000', rate: 5 }, 75, 0, 3000, RED],
        ['rainbow', { speed: 1, frequency: 1 }, 0, 0, 3000, on(255, 0, 0)],
        ['rainbow', { speed: 1, frequency: 1 }, 250, 0, 3000, on(128, 255, 0)],
        ['rainbow', { speed: 1, frequency: 1 }, 0, 11, 3000, on(204, 255, 0)],
        ['rainbow', { speed: 1, frequency: 1 }, 500, 11, 3000, on(51, 0, 255)],
        ['rainbowHold', { frequency: 2 }, 0, 11, 3000, on(0, 255, 102)],
        ['rainbowHold', { frequency: 2 }, 1234, 11, 3000, on(0, 255, 102)],
        ['rainbowHold', {}, 0, 11, 3000, on(204, 255, 0)],
        ['chase', { color: '#00ff00', speed: 1, width: 0.1 }, 0, 0, 1000, on(0, 255, 0)],
        ['chase', { color: '#00ff00', speed: 1, width: 0.1 }, 0, 5, 1000, on(0, 255, 0)],
        ['chase', { color: '#00ff00', speed: 1, width: 0.1 }, 0, 6, 1000, OFF],
        ['chase', { color: '#00ff00', speed: 1, width: 0.1 }, 0, 54, 1000, on(0, 255, 0)],
        ['chase', { color: '#00ff00', speed: 1, width: 0.1 }, 50, 27, 1000, on(0, 255, 0)],
        ['chase', { color: '#00ff00', speed: 1, width: 0.1 }, 50, 21, 1000, OFF],
        ['chase', { color: '#00ff00', speed: 1, width: 0.1 }, 100, 27, 2000, on(0, 255, 0)],
        ['wipe', { color: '#0000ff' }, 0, 0, 1000, on(0, 0, 255)],
        ['wipe', { color: '#0000ff' }, 0, 1, 1000, OFF],
        ['wipe', { color: '#0000ff' }, 500, 27, 1000, on(0, 0, 255)],
        ['wipe', { color: '#0000ff' }, 500, 28, 1000, OFF],
        ['scanner', { color: '#ff00ff', speed: 1, width: 0.1 }, 0, 27, 3000, on(255, 0, 255)],
        ['scanner', { color: '#ff00ff', speed: 1, width: 0.1 }, 0, 20, 3000, OFF],
        ['scanner', { color: '#ff00ff', speed: 1, width: 0.1 }, 250, 54, 3000, on(255, 0, 255)],
        ['scanner', { color: '#ff00ff', speed: 1, width: 0.1 }, 250, 49, 3000, OFF],
        ['scanner', { color: '#ff00ff', speed: 1, width: 0.1 }, 750, 0, 3000, on(255, 0, 255)],
        ['meteor', { color: '#ffaa00', speed: 1, tailLen: 0.3 }, 500, 0, 3000, OFF],
        ['meteor', { color: '#ffaa00', speed: 1, tailLen: 0.3 }, 500, 22, 3000, on(170, 113, 0)],
        ['meteor', { color: '#ffaa00', speed: 1, tailLen: 0.3 }, 500, 27, 3000, on(247, 165, 0)],
        ['meteor', { color: '#ffaa00', speed: 1, tailLen: 0.3 }, 500, 28, 3000, OFF],
        ['meteor', { color: '#ffaa00', speed: 1, tailLen: 0.3 }, 1200, 54, 3000, on(70, 46, 0)],
        ['meteor', { color: '#ffaa00', speed: 1, tailLen: 0.3 }, 1500, 54, 3000, OFF],
        ['meteor', { color: '#ffaa00', speed: 1, tailLen: 0.3 }, 2000, 0, 3000, on(255, 170, 0)],
        ['fire', {}, 0, 0, 3000, on(255, 0, 0)],
        ['fire', {}, 0, 1, 3000, on(255, 85, 0)],
        ['fire', {}, 0, 4, 3000, on(255, 255, 0)],
        ['fire', { color: '#0000ff' }, 79, 4, 3000, on(255, 255, 0)],
        ['fire', {}, 80, 0, 3000, on(255, 85, 0)],
        ['fire', {}, 160, 0, 3000, on(255, 255, 0)],
        ['sparkle', { color: '#0000ff', density: 0.3 }, 0, 0, 3000, dim(0, 0, 51)],
        ['sparkle', { color: '#0000ff', density: 0.3 }, 0, 4, 3000, on(255, 255, 255)],
        ['sparkle', { color: '#0000ff', density: 0.3 }, 50, 0, 3000, on(255, 255, 255)],
        ['sparkle', { color: '#0000ff', density: 0.3 }, 99, 1, 3000, on(255, 255, 255)],
        ['sparkle', { color: '#0000ff', density: 0.3 }, 50, 2, 3000, dim(0, 0, 51)],
        ['sparkle', { color: '#0000ff', density: 0 }, 0, 4, 3000, dim(0, 0, 51)],
        ['sparkle', { color: '#0000ff', density: 1 }, 0, 0, 3000, on(255, 255, 255)],
        ['glitch', { color: '#ff0000', color2: '#00ff00', amount: 0.2 }, 0, 0, 3000, RED],
        ['glitch', { color: '#ff0000', color2: '#00ff00', amount: 0.2 }, 200, 30, 3000, on(0, 255, 0)],
        ['glitch', { color: '#ff0000', color2: '#00ff00', amount: 0.2 }, 100, 0, 3000, RED],
        ['glitch', { color: '#ff0000', color2: '#00ff00', amount: 0.3 }, 149, 9, 3000, on(0, 255, 0)],
        ['glitch', { color: '#ff0000', color2: '#00ff00', amount: 0 }, 200, 0, 3000, RED],
        ['breathe', { color: '#00ffff', speed: 1 }, 0, 0, 3000, on(0, 128, 128)],
        ['breathe', { color: '#00ffff', speed: 1 }, 250, 9, 3000, on(0, 255, 255)],
        ['breathe', { color: '#00ffff', speed: 1 }, 750, 0, 3000, on(0, 0, 0)],
        ['breathe', { color: '#00ffff', speed: 2 }, 125, 0, 3000, on(0, 255, 255)],
        ['heartbeat', { color: '#ff0000', speed: 1 }, 75, 0, 3000, RED],
        ['heartbeat', { color: '#ff0000', speed: 1 }, 10, 0, 3000, on(53, 0, 0)],
        ['heartbeat', { color: '#ff0000', speed: 1 }, 2, 0, 3000, dim(11, 0, 0)],
        ['heartbeat', { color: '#ff0000', speed: 1 }, 200, 0, 3000, OFF],
        ['heartbeat', { color: '#ff0000', speed: 1 }, 350, 0, 3000, on(153, 0, 0)],
        ['heartbeat', { color: '#ff0000', speed: 1 }, 500, 0, 3000, OFF],
        ['heartbeat', { color: '#ff0000', speed: 1 }, 1075, 0, 3000, RED],
        ['alternate', { colorA: '#ff0000', colorB: '#0000ff' }, 0, 0, 3000, RED],
        ['alternate', { colorA: '#ff0000', colorB: '#0000ff' }, 0, 1, 3000, on(0, 0, 255)],
        ['alternate', { colorA: '#ff0000', colorB: '#0000ff' }, 900, 54, 3000, RED],
        ['energy', { color: '#ff00ff', color2: '#00ffff', speed: 1 }, 0, 0, 3000, on(127, 127, 255)],
        ['energy', { color: '#ff00ff', color2: '#00ffff', speed: 1 }, 0, 10, 3000, on(60, 194, 255)],
        ['energy', { color: '#ff00ff', color2: 'cyan', speed: 1 }, 0, 0, 3000, on(127, 0, 127)],
        ['laser', { color: '#123456' }, 0, 0, 3000, on(0x12, 0x34, 0x56)],
        ['laser', {}, 0, 0, 3000, OFF],
        ['solid', { color: '', colorStart: '#00ff00' }, 0, 0, 3000, on(0, 255, 0)],
        ['solid', { color: '#0000ff', colorStart: '#00ff00' }, 0, 0, 3000, on(0, 0, 255)],
        ['meteor', { color: 'orange', speed: 1, tailLen: 0.3 }, 500, 27, 3000, on(0, 0, 0)],
    ];
    for (const [type, props, L, i, D, expected] of cases) {
        it(`${type} ${JSON.stringify(props)} at ${L} ms, LED ${i}`, () => {
            assert.deepEqual(look(effectLed(type, props, L, i, D)), expected);
        });
    }

    it('has a formula for every effect type of the palette', () => {
        for (const type of EFFECT_TYPE_KEYS) assert.equal(typeof EFFECT_FORMULAS[type], 'function', type);
        assert.ok(Object.isFrozen(EFFECT_FORMULAS));
    });

    it('the default parameters of every type give a valid look over a clip', () => {
        for (const type of EFFECT_TYPE_KEYS) {
            for (const L of [0, 37, 480, 2999]) {
                for (let i = 0; i < STRIP_LEDS; i += 9) {
                    const l = effectLed(type, EFFECT_DEFAULTS[type], L, i, 3000);
                    for (const ch of [l.r, l.g, l.b]) assert.ok(ch >= 0 && ch <= 255, `${type} ${L} ${i}: ${ch}`);
                    assert.equal(typeof l.glow, 'boolean');
                }
            }
        }
    });

    it('a glitch block changes the whole strip at once', () => {
        const props = { color: '#ff0000', color2: '#00ff00', amount: 0.2 };
        for (const L of [0, 200]) {
            const first = look(effectLed('glitch', props, L, 0, 3000));
            for (let i = 1; i < STRIP_LEDS; i++) assert.deepEqual(look(effectLed('glitch', props, L, i, 3000)), first);
        }
    });

    it('returned looks cannot be changed by a caller', () => {
        const l = effectLed('solid', { color: '#ff0000' }, 0, 0, 1000);
        assert.throws(() => { 'use strict'; l.r = 0; }, TypeError);
        assert.ok(Object.isFrozen(DARK));
        assert.deepEqual(look(effectLed('solid', { color: '#ff0000' }, 0, 0, 1000)), RED);
    });
});

describe('activeClipAt', () => {
    const clip = (id, startTime, duration) => ({ id, type: 'solid', startTime, duration, props: {} });
    const cases = [
        ['nothing before the first clip', [clip('a', 1000, 500)], 999, null],
        ['start is inside', [clip('a', 1000, 500)], 1000, ['a', 0]],
        ['end is outside', [clip('a', 1000, 500)], 1500, null],
        ['fractional times', [clip('a', 1000.5, 499.25)], 1499.7, ['a', 499.2]],
        ['the later start wins an overlap', [clip('b', 2000, 3000), clip('a', 1000, 3000)], 2500, ['b', 500]],
        ['the earlier clip shows before the later starts', [clip('b', 2000, 3000), clip('a', 1000, 3000)], 1999, ['a', 999]],
        ['equal starts: the later in the list', [clip('a', 1000, 3000), clip('b', 1000, 1000)], 1500, ['b', 500]],
        ['equal starts: the other once the later ends', [clip('a', 1000, 3000), clip('b', 1000, 1000)], 2000, ['a', 1000]],
        ['no clips', [], 0, null],
        ['not a list', undefined, 0, null],
    ];
    for (const [name, clips, t, expected] of cases) {
        it(name, () => {
            const found = activeClipAt(clips, t);
            if (expected === null) assert.equal(found, null);
            else {
                assert.equal(found.clip.id, expected[0]);
                assert.ok(Math.abs(found.localMs - expected[1]) < 1e-9, `${found.localMs}`);
            }
        });
    }
});

describe('propsFromShowEvent', () => {
    it('turns the quantised bytes back into parameters', () => {
        assert.deepEqual(propsFromShowEvent('chase', { speed: 75, width: 25, color1: 0x00ff00, color2: 0 }),
            { color: '#00ff00', color2: '#000000', speed: 1.5, width: 25 / 255 });
        assert.deepEqual(propsFromShowEvent('alternate', { speed: 50, width: 0, color1: 0xff0000, color2: 0x0000ff }),
            { color: '#ff0000', color2: '#0000ff', speed: 1, width: 0, colorA: '#ff0000', colorB: '#0000ff' });
    });

    it('plays a show event as the clip it came from, within the quantisation', () => {
        // chase at speed 1.5 (byte 75) and width 0.1 (byte 25, 0.098)
        const fromFile = propsFromShowEvent('chase', { speed: 75, width: 25, color1: 0x00ff00 });
        const original = { color: '#00ff00', speed: 1.5, width: 0.1 };
        let differ = 0;
        for (let i = 0; i < STRIP_LEDS; i++) {
            const a = look(effectLed('chase', original, 400, i, 2500));
            const b = look(effectLed('chase', fromFile, 400, i, 2500));
            if (a.r !== b.r || a.g !== b.g || a.b !== b.b) differ++;
        }
        assert.ok(differ <= 2, `${differ} LEDs differ`);
        assert.deepEqual(look(effectLed('alternate', propsFromShowEvent('alternate', { color1: 0xff0000, color2: 0xff }), 0, 1, 1000)),
            on(0, 0, 255));
    });
});
