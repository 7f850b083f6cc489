import { describe, it } from 'node:test';
import assert from 'node:assert/strict';

import {
    chooseInspectorView, formatPropLabel, paramControl, effectParamControls, sliderDisplay, SLIDER_PARAMS,
    readCollapsed, writeCollapsed, DEFAULT_COLLAPSED, COLLAPSED_STORAGE_KEY, SECTIONS, readProjectDuration,
    readTimeInput, readNumberInput, readLedCountInput, readHexInput, ledTypeName, brightnessPercent,
    profileSummary, rememberedPaletteIndex, checkClipTiming, listPalettes, audioVolume, cueRows, cueStatus, overlapTooltip,
} from '../../../frontend/src/views/inspectorRules.js';
import { idListFeedback, readIdsLikeController } from '../../../frontend/src/views/idListFeedback.js';
import { DEFAULT_PALETTES, createInitialState } from '../../../frontend/src/core/StateManager.js';
import { EFFECT_TYPES } from '../../../frontend/src/core/effects.js';

const project = () => {
    const p = createInitialState().project;
    p.tracks[1].clips = [{ id: 'c1', type: 'chase', startTime: 0, duration: 1000, props: {} }, { id: 'c2', type: 'solid', startTime: 0, duration: 1000, props: {} }];
    p.cues[0] = { id: 'A', timeMs: 1000, enabled: true };
    return p;
};

describe('chooseInspectorView', () => {
    const state = (selection, selectedCue = null, p = project()) => ({ project: p, selection, ui: { selectedCue } });
    const cases = [
        ['no document', { project: null }, null, { view: 'none' }],
        ['a cue wins over two clips', state(['c1', 'c2'], 'A'), null, { view: 'cue', cueId: 'A' }],
        ['a cue the document lacks', state([], 'B', { ...project(), cues: [] }), null, { view: 'none' }],
        ['two clips', state(['c1', 'c2']), null, { view: 'multiple', count: 2 }],
        ['nothing selected', state([]), null, { view: 'project' }],
        ['the one selected clip', state(['c2']), null, { view: 'clip', clipId: 'c2' }],
        ['a clip id given', state([]), 'c1', { view: 'clip', clipId: 'c1' }],
        ['a clip no track holds', state([]), 'gone', { view: 'none' }],
    ];
    for (const [name, s, clipId, expected] of cases) {
        it(name, () => assert.deepEqual(chooseInspectorView(s, clipId), expected));
    }
});

describe('formatPropLabel', () => {
    const cases = [
        ['color', 'Color'], ['color2', 'Color 2'], ['colorA', 'Color A'], ['colorB', 'Color B'], ['rate', 'Rate'],
        ['speed', 'Speed'], ['frequency', 'Frequency'], ['width', 'Width'], ['tailLen', 'Tail Len'],
        ['density', 'Density'], ['amount', 'Amount'], ['ledCount', 'LED Count'], ['', ''], ['   ', ''],
        ['__', ''], ['prop_ids', 'Prop IDS'], ['rgb-mode', 'RGB Mode'], ['x2y', 'X 2 Y'], ['  UI  ', 'UI'],
        ['SHOUTING', 'Shouting'], ['a12', 'A 12'],
    ];
    for (const [key, label] of cases) it(`${JSON.stringify(key)} → ${JSON.stringify(label)}`, () => assert.equal(formatPropLabel(key), label));
});

describe('paramControl', () => {
    const cases = [
        ['speed', 1, 'slider'], ['rate', 10, 'slider'], ['tailLen', 0.3, 'slider'], ['amount', 0.2, 'slider'],
        ['color', '#ff0000', 'color'], ['label', 'hello', 'text'], ['offset', 2, 'number'], ['speed', '1', 'text'],
        ['name', 'song.mp3', null], ['volume', 0.5, null], ['audioSrcPath', 'audio/x.bin', null],
        ['colorPaletteIdx', 1, null], ['flag', true, null], ['nested', {}, null],
    ];
    for (const [key, value, kind] of cases) {
        it(`${key}=${JSON.stringify(value)} → ${kind}`, () => assert.equal(paramControl(key, value)?.kind ?? null, kind));
    }

    it('every effect type gets one control per default parameter, in order', () => {
        for (const { type, defaults } of EFFECT_TYPES) {
            assert.deepEqual(effectParamControls(defaults).map(([k]) => k), Object.keys(defaults), type);
        }
        const chase = effectParamControls(EFFECT_TYPES.find((e) => e.type === 'chase').defaults);
        assert.deepEqual(chase.map(([k, c]) => [k, c.kind]), [['color', 'color'], ['speed', 'slider'], ['width', 'slider']]);
    });

    it('sliders show their stored value clamped into range, the minimum when missing', () => {
        const cases = [
            ['speed', 1, 1, '1.0×'], ['speed', 7, 5, '5.0×'], ['speed', undefined, 0.1, '0.1×'], ['width', 0.1, 0.1, '10%'],
            ['rate', 10, 10, '10 /s'], ['frequency', 2.25, 2.25, '2.3'], ['density', 0.333, 0.333, '33%'],
        ];
        for (const [key, stored, value, label] of cases) {
            assert.deepEqual(sliderDisplay(SLIDER_PARAMS[key], stored), { value, label }, `${key} ${stored}`);
        }
    });
});

describe('reading typed fields', () => {
    it('time, number, duration, LED count and colour inputs', () => {
        const cases = [
            [readTimeInput, '1:30', 90000], [readTimeInput, '', null], [readTimeInput, 'abc', null], [readTimeInput, '2.5', 2500],
            [readNumberInput, '0.25', 0.25], [readNumberInput, '', null], [readNumberInput, 'x', null], [readNumberInput, '-3', -3],
            [readProjectDuration, '0:00.5', 60000], [readProjectDuration, 'soon', 60000], [readProjectDuration, '02:00', 120000],
            [readProjectDuration, '0:01', 1000], [readProjectDuration, '99:00', 5940000],
            [readLedCountInput, '300', 300], [readLedCountInput, '0', 164], [readLedCountInput, 'x', 164], [readLedCountInput, '5000', 1000],
            [readHexInput, ' ff8800 ', '#FF8800'], [readHexInput, '#abcdef', '#ABCDEF'], [readHexInput, '#abc', null], [readHexInput, 'red', null],
        ];
        for (const [fn, input, expected] of cases) assert.equal(fn(input), expected, `${fn.name}(${JSON.stringify(input)})`);
    });
});

describe('clip timing fields', () => {
    const cases = [
        ['startTime', '1:30', { ms: 90000 }], ['startTime', '', { error: 'Time must be a number' }],
        ['startTime', '-2', { error: 'Time cannot be negative' }], ['startTime', '0', { ms: 0 }],
        ['duration', '0.05', { error: 'Duration must be at least 100ms' }], ['duration', '0.1', { ms: 100 }],
        ['duration', 'long', { error: 'Duration must be a number' }],
    ];
    for (const [key, text, expected] of cases) {
        it(`${key} ${JSON.stringify(text)}`, () => assert.deepEqual(checkClipTiming(key, text), expected));
    }
});

describe('collapsed sections', () => {
    const storage = (text) => {
        const data = new Map(text === undefined ? [] : [[COLLAPSED_STORAGE_KEY, text]]);
        return { getItem: (k) => (data.has(k) ? data.get(k) : null), setItem: (k, v) => data.set(k, v), data };
    };
    it('start from the defaults, overlaid with what is stored; bad text is ignored', () => {
        assert.deepEqual(SECTIONS.map((s) => s.title), ['Project Info', 'Hardware Profiles', 'Color Palettes', 'Prop Groups', 'Cue Points']);
        assert.deepEqual(readCollapsed(storage()), DEFAULT_COLLAPSED);
        assert.deepEqual(readCollapsed(storage('{nope')), DEFAULT_COLLAPSED);
        assert.deepEqual(readCollapsed(storage('[true]')), DEFAULT_COLLAPSED);
        assert.equal(readCollapsed(storage('{"propGroups":true}')).propGroups, true);
        assert.deepEqual(readCollapsed({ getItem: () => { throw new Error('denied'); } }), DEFAULT_COLLAPSED);
    });
    it('are written whole; a refusing storage is ignored', () => {
        const s = storage();
        writeCollapsed(s, { ...DEFAULT_COLLAPSED, cuePoints: true });
        assert.equal(readCollapsed(s).cuePoints, true);
        assert.doesNotThrow(() => writeCollapsed({ setItem: () => { throw new Error('full'); } }, DEFAULT_COLLAPSED));
    });
});

describe('profile cards', () => {
    it('name the LED type and the brightness cap', () => {
        assert.deepEqual([0, 2, 5, 9, undefined].map(ledTypeName), ['WS2812B', 'SK6812 RGBW', 'WS2815', 'WS2812B', 'WS2812B']);
        assert.deepEqual([255, 128, 0, NaN, undefined].map(brightnessPercent), ['100%', '50%', '0%', '0%', '0%']);
        assert.deepEqual(profileSummary({ ledCount: 164, ledType: 1, brightnessCap: 128 }), ['LED: 164', 'Type: SK6812', 'Max: 50%']);
        assert.equal(overlapTooltip('Props 5 assigned to both A and B'),
            'Prop ID conflicts detected:\nProps 5 assigned to both A and B\n\nExport/Upload will be blocked until resolved.');
    });
});

describe('palette memory and audio volume', () => {
    it('remembers a palette by position, falling back to the first', () => {
        assert.equal(rememberedPaletteIndex({ colorPaletteIdx: 1 }, 'color', 4), 1);
        assert.equal(rememberedPaletteIndex({ color2PaletteIdx: 3 }, 'color2', 4), 3);
        assert.equal(rememberedPaletteIndex({ colorPaletteIdx: 9 }, 'color', 4), 0);
        assert.equal(rememberedPaletteIndex({}, 'color', 4), 0);
        assert.equal(listPalettes({ settings: {} }), DEFAULT_PALETTES);
        assert.equal(listPalettes({ settings: { palettes: [] } }), DEFAULT_PALETTES);
        assert.equal(listPalettes(project()).length, 4);
        assert.deepEqual([{ volume: 0.5 }, {}, { volume: NaN }, undefined].map(audioVolume), [0.5, 1, 1, 1]);
    });
});

describe('cue rows and status', () => {
    it('list A-D with time, tooltip and selection; a missing cue is unset', () => {
        const p = project();
        p.cues = [{ id: 'A', timeMs: 1000, enabled: true }, { id: 'B', timeMs: 2500, enabled: false }, { id: 'C', timeMs: null, enabled: false }];
        const rows = cueRows(p, 'B');
        assert.deepEqual(rows.map((r) => [r.id, r.timeText, r.toggleTitle, r.selected]), [
            ['A', '00:01.00', 'Disable cue', false], ['B', '00:02.50', 'Enable cue', true],
            ['C', '--:--.---', 'Set cue time first', false], ['D', '--:--.---', 'Set cue time first', false],
        ]);
        assert.deepEqual(p.cues.map((c) => cueStatus(c).text), ['Active', 'Disabled', 'Not Set']);
    });
});

describe('prop ID list feedback', () => {
    const cases = [
        // text, valid, message, notes
        ['1-10, 15', true, '', []],
        ['5-300', false, 'IDs must be 224 or less', []],
        ['10-5', true, '', ['the controller will light no props for 10-5; write 5-10']],
        ['-5', false, 'IDs must be 1 or greater', ['the controller will light no props for -5; write 1-5']],
        ['5-', false, 'IDs must be 1 or greater', ['the controller will light no props for 5-; write 1-5']],
        ['1 2', true, '', ['the controller will light no props for 1 2; write 1']],
        ['1-5-7', true, '', ['the controller will light no props for 1-5-7; write 1-5']],
        ['1x2y', false, 'Invalid characters: x, y', ['the controller will light no props for 1x2y; write 1']],
        ['1-10, 10-1', true, '', []],
        ['', true, '', []],
    ];
    for (const [text, valid, message, notes] of cases) {
        it(JSON.stringify(text), () => assert.deepEqual(idListFeedback(text), { valid, message, notes }));
    }
    it('is quiet about reader differences where the page reading reaches the controller', () => {
        assert.deepEqual(idListFeedback('10-5', { compareReaders: false }).notes, []);
    });
    it('reads like the controller: signed whole numbers, ascending two-piece ranges only', () => {
        assert.deepEqual(readIdsLikeController('+3, 200-100000, 5-5, 12abc, 1.5, 0'), [3, 5, ...Array.from({ length: 25 }, (_, i) => 200 + i)]);
    });
});
