import { describe, it } from 'node:test';
import assert from 'node:assert/strict';

import {
    LED_TYPES, LED_TYPE_LABELS, COLOR_ORDERS, COLOR_ORDER_LABELS,
    DEFAULT_PALETTES, DEFAULT_CUES,
    createPalette, createDefaultProfile, migrateProfile, migrateProjectProfiles,
    validateProfile, validateAllProfiles, clampProfileValue,
    createDefaultCues, createInitialState, computePatch,
} from '../../../frontend/src/core/StateManager.js';
import * as entry from '../../../frontend/src/main.js';

const PROFILE_KEYS = ['id', 'name', 'assignedIds', 'ledCount', 'ledType', 'colorOrder',
    'brightnessCap', 'voltage', 'physicalLength', 'pixelsPerMeter', 'notes'];

describe('hardware enumerations', () => {
    it('map constants to firmware codes and codes to labels', () => {
        assert.deepEqual(LED_TYPES, { WS2812B: 0, SK6812: 1, SK6812_RGBW: 2, WS2811: 3, WS2813: 4, WS2815: 5 });
        assert.deepEqual(COLOR_ORDERS, { GRB: 0, RGB: 1, BRG: 2, RBG: 3, GBR: 4, BGR: 5 });
        assert.deepEqual(Object.values(LED_TYPE_LABELS),
            ['WS2812B', 'SK6812', 'SK6812 RGBW', 'WS2811', 'WS2813', 'WS2815']);
        assert.deepEqual(Object.values(COLOR_ORDER_LABELS), ['GRB', 'RGB', 'BRG', 'RBG', 'GBR', 'BGR']);
        assert.equal(LED_TYPE_LABELS[LED_TYPES.SK6812_RGBW], 'SK6812 RGBW');
    });

    it('are frozen, deeply for palettes and cues', () => {
        for (const c of [LED_TYPES, LED_TYPE_LABELS, COLOR_ORDERS, COLOR_ORDER_LABELS, DEFAULT_PALETTES, DEFAULT_CUES]) {
            assert.ok(Object.isFrozen(c));
        }
        assert.ok(DEFAULT_PALETTES.every((p) => Object.isFrozen(p) && Object.isFrozen(p.colors)));
        assert.ok(DEFAULT_CUES.every(Object.isFrozen));
        assert.throws(() => { DEFAULT_PALETTES[0].colors.push('#000000'); }, TypeError);
        assert.throws(() => { DEFAULT_CUES[0].timeMs = 5; }, TypeError);
    });
});

describe('palettes', () => {
    it('DEFAULT_PALETTES lists the four built-in palettes in order', () => {
        assert.deepEqual(DEFAULT_PALETTES.map((p) => [p.id, p.name, p.builtin, p.colors.length]), [
            ['pal_warm', 'Warm', true, 6], ['pal_cool', 'Cool', true, 6],
            ['pal_ocean', 'Ocean', true, 6], ['pal_forest', 'Forest', true, 6],
        ]);
        assert.equal(DEFAULT_PALETTES[3].colors[5], '#9ACD32');
    });

    it('createPalette makes distinct ids in the same millisecond and copies the colours', () => {
        const colors = ['#123456'];
        const a = createPalette('A', colors);
        const b = createPalette('B', colors);
        assert.notEqual(a.id, b.id);
        assert.match(a.id, /^pal_\d+_[0-9a-z]+$/);
        assert.match(b.id, /^pal_/);
        assert.equal(a.builtin, false);
        assert.deepEqual(a.colors, ['#123456']);
        assert.notEqual(a.colors, colors);
        colors.push('#000000');
        assert.deepEqual(a.colors, ['#123456']);
        assert.deepEqual(createPalette('C').colors, ['#FFFFFF', '#000000']);
    });
});

describe('hardware profiles', () => {
    it('createDefaultProfile fills the table defaults', () => {
        assert.deepEqual(createDefaultProfile('p1', 'Flags', 60, '1-10'), {
            id: 'p1', name: 'Flags', assignedIds: '1-10', ledCount: 60, ledType: 0, colorOrder: 1,
            brightnessCap: 255, voltage: 5, physicalLength: null, pixelsPerMeter: 60, notes: '',
        });
    });

    it('migrateProfile keeps 0 and empty text, fills absent and null, drops unknown keys', () => {
        const input = { id: 'p', name: 'N', assignedIds: '1', ledCount: 10, brightnessCap: 0, notes: '',
            colorOrder: null, extra: 'x' };
        const out = migrateProfile(input);
        assert.deepEqual(Object.keys(out), PROFILE_KEYS);
        assert.equal(out.brightnessCap, 0);
        assert.equal(out.notes, '');
        assert.equal(out.colorOrder, 1);
        assert.equal(out.ledType, 0);
        assert.equal(out.voltage, 5);
        assert.equal(out.physicalLength, null);
        assert.equal(out.pixelsPerMeter, 60);
        assert.notEqual(out, input);
        assert.equal(input.extra, 'x');
    });

    it('migrateProjectProfiles returns the same settings without a list, else a migrated copy', () => {
        for (const settings of [{}, { profiles: 'nope' }]) {
            assert.equal(migrateProjectProfiles(settings), settings);
        }
        const settings = { patch: { 1: 'a' }, profiles: [{ id: 'a', name: 'A', ledCount: 5 }] };
        const out = migrateProjectProfiles(settings);
        assert.notEqual(out, settings);
        assert.equal(out.patch, settings.patch);
        assert.deepEqual(Object.keys(out.profiles[0]), PROFILE_KEYS);
        assert.equal(settings.profiles[0].voltage, undefined);
    });

    const valid = createDefaultProfile('p', 'P', 10, '1');
    const cases = [
        ['default profile', valid, []],
        ['empty object', {}, ['Profile must have a valid ID', 'Profile must have a name', 'LED count must be between 1 and 1000']],
        ['non-text id', { ...valid, id: 5 }, ['Profile must have a valid ID']],
        ['ledCount 0', { ...valid, ledCount: 0 }, ['LED count must be between 1 and 1000']],
        ['ledCount 1001', { ...valid, ledCount: 1001 }, ['LED count must be between 1 and 1000']],
        ['ledCount NaN', { ...valid, ledCount: NaN }, ['LED count must be between 1 and 1000']],
        ['ledType 6', { ...valid, ledType: 6 }, ['LED type must be one of: 0, 1, 2, 3, 4, 5']],
        ['colorOrder "1"', { ...valid, colorOrder: '1' }, ['Color order must be one of: 0, 1, 2, 3, 4, 5']],
        ['brightnessCap 256', { ...valid, brightnessCap: 256 }, ['Brightness cap must be between 0 and 255']],
        ['voltage 9', { ...valid, voltage: 9 }, ['Voltage must be 5, 12, or 24']],
        ['pixelsPerMeter 301', { ...valid, pixelsPerMeter: 301 }, ['Pixels per meter must be between 1 and 300']],
        ['pixelsPerMeter null', { ...valid, pixelsPerMeter: null }, []],
        ['physicalLength 0.5', { ...valid, physicalLength: 0.5 }, ['Physical length must be a positive number']],
        ['physicalLength 120', { ...valid, physicalLength: 120 }, []],
        ['optional fields absent', { id: 'p', name: 'P', ledCount: 1 }, []],
        ['everything wrong', { ledType: -1, colorOrder: 9, brightnessCap: -1, voltage: 0, pixelsPerMeter: 0, physicalLength: -2 }, [
            'Profile must have a valid ID', 'Profile must have a name', 'LED count must be between 1 and 1000',
            'LED type must be one of: 0, 1, 2, 3, 4, 5', 'Color order must be one of: 0, 1, 2, 3, 4, 5',
            'Brightness cap must be between 0 and 255', 'Voltage must be 5, 12, or 24',
            'Pixels per meter must be between 1 and 300', 'Physical length must be a positive number']],
    ];
    for (const [name, profile, errors] of cases) {
        it(`validateProfile: ${name}`, () => {
            assert.deepEqual(validateProfile(profile), { valid: errors.length === 0, errors });
        });
    }

    it('validateProfile does not throw on missing input', () => {
        assert.equal(validateProfile(undefined).valid, false);
        assert.equal(validateProfile(null).errors.length, 3);
    });

    it('validateAllProfiles maps only invalid profiles, "unknown" for an empty id', () => {
        assert.deepEqual(validateAllProfiles({}), { valid: true, profileErrors: {} });
        assert.deepEqual(validateAllProfiles({ profiles: [valid] }), { valid: true, profileErrors: {} });
        const result = validateAllProfiles({ profiles: [valid, { ...valid, id: 'bad', voltage: 1 }, { ...valid, id: '' }] });
        assert.equal(result.valid, false);
        assert.deepEqual(result.profileErrors, {
            bad: ['Voltage must be 5, 12, or 24'],
            unknown: ['Profile must have a valid ID'],
        });
    });

    const clampCases = [
        ['ledCount', 0, 164], ['ledCount', 5000, 1000], ['ledCount', 12.6, 13], ['ledCount', -4, 1],
        ['ledCount', NaN, 164], ['ledCount', undefined, 164], ['ledCount', 0.4, 164],
        ['brightnessCap', 0, 0], ['brightnessCap', NaN, 255], ['brightnessCap', -3, 0],
        ['brightnessCap', 300, 255], ['brightnessCap', 127.5, 128], ['brightnessCap', undefined, 255],
        ['brightnessCap', '100', 255],
        ['ledType', 3, 3], ['ledType', 7, 0], ['ledType', '2', 0],
        ['colorOrder', 9, 0], ['colorOrder', 5, 5], ['colorOrder', undefined, 0],
        ['voltage', 9, 5], ['voltage', 12, 12], ['voltage', 24, 24],
        ['physicalLength', 0, null], ['physicalLength', null, null], ['physicalLength', 0.3, 1],
        ['physicalLength', 150.4, 150], ['physicalLength', 'abc', null],
        ['pixelsPerMeter', 0, 60], ['pixelsPerMeter', 400, 300], ['pixelsPerMeter', 29.6, 30],
        ['notes', 'x', 'x'], ['name', '', ''], ['assignedIds', '1-999', '1-999'],
    ];
    it('clampProfileValue repairs each field', () => {
        for (const [field, value, expected] of clampCases) {
            assert.equal(clampProfileValue(field, value), expected, `${field} ${String(value)}`);
        }
    });

    it('computePatch applies the later profile where two claim a prop', () => {
        const patch = computePatch([
            { id: 'a', assignedIds: '1-3' }, { id: 'b', assignedIds: '3-4' }, { id: 'c', assignedIds: '' },
        ]);
        assert.deepEqual(patch, { 1: 'a', 2: 'a', 3: 'b', 4: 'b' });
        assert.deepEqual(computePatch(undefined), {});
    });
});

describe('cues and the initial state', () => {
    it('createDefaultCues returns fresh unset cues A to D', () => {
        const a = createDefaultCues();
        const b = createDefaultCues();
        assert.deepEqual(a, DEFAULT_CUES);
        assert.deepEqual(a.map((c) => c.id), ['A', 'B', 'C', 'D']);
        assert.ok(a.every((c) => c.timeMs === null && c.enabled === false));
        assert.notEqual(a[0], b[0]);
        a[0].timeMs = 10;
        assert.equal(b[0].timeMs, null);
        assert.ok(!Object.isFrozen(a[0]));
    });

    it('createInitialState builds the default tree', () => {
        const s = createInitialState();
        assert.deepEqual(Object.keys(s).sort(), ['activeAudioSources', 'assets', 'audio', 'audioLibrary',
            'autoSaveEnabled', 'clipboard', 'filePath', 'isDirty', 'playback', 'project', 'selection', 'ui']);
        const p = s.project;
        assert.deepEqual([p.version, p.name, p.duration], ['1.0.0', 'My Show', 60000]);
        assert.deepEqual(p.settings.profiles, [createDefaultProfile('p_default', 'Standard Prop', 164, '1-224')]);
        assert.deepEqual([p.settings.patch, p.settings.fieldLayout], [{}, {}]);
        assert.deepEqual(p.settings.palettes, DEFAULT_PALETTES);
        assert.deepEqual(p.propGroups, [
            { id: 'g_all', name: 'All Props', ids: '1-18' },
            { id: 'g_1', name: 'Prop 1', ids: '1' },
            { id: 'g_odd', name: 'Odd Props', ids: '1,3,5,7,9,11,13,15,17' },
        ]);
        assert.deepEqual(p.tracks, [
            { id: 't1', type: 'audio', label: 'Audio Track', clips: [], groupId: null },
            { id: 't2', type: 'led', label: 'Main Track', clips: [], groupId: 'g_all' },
        ]);
        assert.deepEqual(p.cues, DEFAULT_CUES);
        assert.equal(p.settings.showDuration, undefined);
        assert.deepEqual(s.playback, { isPlaying: false, currentTime: 0, startTime: 0 });
        assert.deepEqual(s.ui, { zoom: 50, snapEnabled: true, gridSize: 1000, previewMode: 'track', selectedCue: null });
        assert.deepEqual(s.audio, { ctx: null, masterGain: null, masterVolume: 1 });
        assert.deepEqual([s.assets, s.audioLibrary, s.activeAudioSources, s.selection], [{}, {}, [], []]);
        assert.deepEqual([s.filePath, s.isDirty, s.autoSaveEnabled, s.clipboard], [null, false, true, null]);
    });

    it('createInitialState returns independent trees that do not touch the constants', () => {
        const a = createInitialState();
        const b = createInitialState();
        a.project.settings.palettes[0].colors[0] = '#000000';
        a.project.settings.palettes[0].name = 'Changed';
        a.project.cues[0].timeMs = 500;
        a.project.tracks[0].clips.push({ id: 'x' });
        a.project.settings.profiles[0].ledCount = 1;
        a.ui.zoom = 10;
        assert.equal(DEFAULT_PALETTES[0].colors[0], '#FF0000');
        assert.equal(DEFAULT_PALETTES[0].name, 'Warm');
        assert.equal(DEFAULT_CUES[0].timeMs, null);
        assert.equal(b.project.settings.palettes[0].colors[0], '#FF0000');
        assert.equal(b.project.cues[0].timeMs, null);
        assert.deepEqual(b.project.tracks[0].clips, []);
        assert.equal(b.project.settings.profiles[0].ledCount, 164);
        assert.equal(b.ui.zoom, 50);
    });
});

describe('effect vocabulary from the page entry', () => {
    const table = [
        ['solid', 'Solid Color', 'Static color', { color: '#ff0000' }],
        ['flash', 'Camera Flash', 'Quick White Bursts', { color: '#ffffff' }],
        ['strobe', 'Strobe', 'Rapid flashing', { color: '#ff0000', rate: 10 }],
        ['wipe', 'Wipe', 'Linear fill', { color: '#0000ff' }],
        ['chase', 'Chase', 'Moving segment', { color: '#00ff00', speed: 1, width: 0.1 }],
        ['rainbow', 'Rainbow', 'Moving hue shift', { speed: 1, frequency: 1 }],
        ['scanner', 'Scanner', 'Bouncing eye', { color: '#ff00ff', speed: 1, width: 0.1 }],
        ['meteor', 'Meteor', 'Trail projectile', { color: '#ffaa00', speed: 1, tailLen: 0.3 }],
        ['fire', 'Fire', 'Heat flicker', {}],
        ['breathe', 'Breathe', 'Pulse in/out', { color: '#00ffff', speed: 1 }],
        ['heartbeat', 'Heartbeat', 'Double pulse rhythm', { color: '#ff0000', speed: 1 }],
        ['sparkle', 'Sparkle', 'Random glitters', { color: '#0000ff', density: 0.3 }],
        ['glitch', 'Glitch', 'Digital noise', { color: '#ff0000', color2: '#00ff00', amount: 0.2 }],
        ['energy', 'Energy', 'Flowing plasma', { color: '#ff00ff', color2: '#00ffff', speed: 1 }],
        ['alternate', 'Alternate', 'ABAB Pattern', { colorA: '#ff0000', colorB: '#0000ff' }],
        ['rainbowHold', 'Rainbow Hold', 'Static rainbow', { frequency: 1 }],
    ];

    it('lists sixteen types in palette order with labels, subtitles and defaults', () => {
        assert.deepEqual(entry.EFFECT_TYPES.map((e) => [e.type, e.label, e.subtitle, e.defaults]), table);
        assert.deepEqual(entry.EFFECT_TYPE_KEYS, table.map((r) => r[0]));
        for (const [type, label, subtitle, defaults] of table) {
            assert.equal(entry.EFFECT_LABELS[type], label);
            assert.equal(entry.EFFECT_SUBTITLES[type], subtitle);
            assert.deepEqual(entry.EFFECT_DEFAULTS[type], defaults);
        }
    });

    it('createDefaultClip gives each clip an id, 3000 ms and a fresh copy of the defaults', () => {
        for (const [type, , , defaults] of table) {
            const clip = entry.createDefaultClip(type, 1234.5);
            assert.match(clip.id, /^c\d+_[0-9a-z]{0,9}$/);
            assert.deepEqual(clip, { id: clip.id, type, startTime: 1234.5, duration: 3000, props: defaults });
        }
        const a = entry.createDefaultClip('chase', 0);
        const b = entry.createDefaultClip('chase', 0);
        assert.notEqual(a.id, b.id);
        a.props.color = '#123456';
        assert.equal(b.props.color, '#00ff00');
        assert.equal(entry.EFFECT_DEFAULTS.chase.color, '#00ff00');
        assert.ok(!Object.isFrozen(a.props));
    });

    it('createDefaultClip gives an unknown type empty props', () => {
        for (const type of ['nope', 'toString', '__proto__', undefined]) {
            assert.deepEqual(entry.createDefaultClip(type, 0).props, {});
        }
    });

    it('the entry module starts nothing without a page', () => {
        assert.equal(typeof entry.start, 'function');
        assert.equal(typeof globalThis.document, 'undefined');
    });
});
