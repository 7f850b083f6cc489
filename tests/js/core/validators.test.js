import { describe, it } from 'node:test';
import assert from 'node:assert/strict';

import {
    validateHexColor, validateTime, validateDuration, validateLedCount, validateBrightness,
    validateProjectName, validateClip, validateTrack, validateProject,
} from '../../../frontend/src/core/validators.js';
import { createInitialState } from '../../../frontend/src/core/StateManager.js';
import { createDefaultClip } from '../../../frontend/src/main.js';

// [description, call, expected error or null when valid]
function runTable(title, rows) {
    describe(title, () => {
        for (const [name, call, error] of rows) {
            it(name, () => {
                const result = call();
                if (error === null) assert.deepEqual(result, { valid: true });
                else assert.deepEqual(result, { valid: false, error });
            });
        }
    });
}

runTable('validateHexColor', [
    ['#rrggbb lower', () => validateHexColor('#a1b2c3'), null],
    ['#RRGGBB upper', () => validateHexColor('#FF00AA'), null],
    ['without #', () => validateHexColor('ff00aa'), null],
    ['number', () => validateHexColor(0xff0000), 'Color must be a string'],
    ['null', () => validateHexColor(null), 'Color must be a string'],
    ['short form', () => validateHexColor('#fff'), 'Invalid hex color format (expected #RRGGBB)'],
    ['named colour', () => validateHexColor('red'), 'Invalid hex color format (expected #RRGGBB)'],
    ['non-hex digit', () => validateHexColor('#gg0000'), 'Invalid hex color format (expected #RRGGBB)'],
    ['trailing text', () => validateHexColor('#ff0000 '), 'Invalid hex color format (expected #RRGGBB)'],
    ['two #', () => validateHexColor('##ff0000'), 'Invalid hex color format (expected #RRGGBB)'],
]);

runTable('validateTime', [
    ['zero', () => validateTime(0), null],
    ['fractional', () => validateTime(12.5), null],
    ['unbounded by default', () => validateTime(1e12), null],
    ['at the maximum', () => validateTime(500, 500), null],
    ['text', () => validateTime('5'), 'Time must be a number'],
    ['NaN', () => validateTime(NaN), 'Time must be a number'],
    ['negative', () => validateTime(-1), 'Time cannot be negative'],
    ['above the maximum', () => validateTime(501, 500), 'Time cannot exceed 500ms'],
]);

runTable('validateDuration', [
    ['minimum by default is 100', () => validateDuration(100), null],
    ['99', () => validateDuration(99), 'Duration must be at least 100ms'],
    ['own minimum', () => validateDuration(999, 1000), 'Duration must be at least 1000ms'],
    ['above the maximum', () => validateDuration(700000, 1000, 600000), 'Duration cannot exceed 600000ms'],
    ['undefined', () => validateDuration(undefined), 'Duration must be a number'],
    ['NaN', () => validateDuration(NaN), 'Duration must be a number'],
]);

runTable('validateLedCount', [
    ['1', () => validateLedCount(1), null],
    ['1000', () => validateLedCount(1000), null],
    ['text', () => validateLedCount('10'), 'LED count must be a number'],
    ['NaN', () => validateLedCount(NaN), 'LED count must be a number'],
    ['fraction', () => validateLedCount(10.5), 'LED count must be an integer'],
    ['0', () => validateLedCount(0), 'LED count must be between 1 and 1000'],
    ['1001', () => validateLedCount(1001), 'LED count must be between 1 and 1000'],
]);

runTable('validateBrightness', [
    ['0', () => validateBrightness(0), null],
    ['255', () => validateBrightness(255), null],
    ['null', () => validateBrightness(null), 'Brightness must be a number'],
    ['fraction', () => validateBrightness(1.5), 'Brightness must be an integer'],
    ['-1', () => validateBrightness(-1), 'Brightness must be between 0 and 255'],
    ['256', () => validateBrightness(256), 'Brightness must be between 0 and 255'],
]);

runTable('validateProjectName', [
    ['ordinary', () => validateProjectName('My Show'), null],
    ['100 characters', () => validateProjectName('x'.repeat(100)), null],
    ['100 emoji count as 100 characters', () => validateProjectName('\u{1F389}'.repeat(100)), null],
    ['number', () => validateProjectName(5), 'Project name must be a string'],
    ['empty', () => validateProjectName(''), 'Project name cannot be empty'],
    ['blank', () => validateProjectName('  \t'), 'Project name cannot be empty'],
    ['101 characters', () => validateProjectName('x'.repeat(101)), 'Project name is too long (max 100 characters)'],
    ...['<', '>', ':', '"', '/', '\\', '|', '?', '*'].map((ch) => [
        `contains ${ch}`, () => validateProjectName(`a${ch}b`), 'Project name contains invalid characters']),
]);

const clip = (over = {}) => ({ id: 'c1', type: 'solid', startTime: 0, duration: 1000, props: { color: '#ff0000' }, ...over });

runTable('validateClip', [
    ['a default clip of each effect', () => [createDefaultClip('glitch', 0), createDefaultClip('alternate', 5)]
        .map(validateClip).find((r) => !r.valid) ?? { valid: true }, null],
    ['null', () => validateClip(null), 'Clip must be an object'],
    ['text', () => validateClip('clip'), 'Clip must be an object'],
    ['list', () => validateClip([]), 'Clip must be an object'],
    ['no id', () => validateClip(clip({ id: '' })), 'Clip must have an id'],
    ['no type', () => validateClip(clip({ type: undefined })), 'Clip must have a type'],
    ['missing startTime', () => validateClip(clip({ startTime: undefined })), 'Invalid startTime: Time must be a number'],
    ['negative startTime', () => validateClip(clip({ startTime: -5 })), 'Invalid startTime: Time cannot be negative'],
    ['duration 99', () => validateClip(clip({ duration: 99 })), 'Invalid duration: Duration must be at least 100ms'],
    ['duration text', () => validateClip(clip({ duration: '500' })), 'Invalid duration: Duration must be a number'],
    ['bad color', () => validateClip(clip({ props: { color: 'red' } })), 'Invalid color: Invalid hex color format (expected #RRGGBB)'],
    ['non-text color', () => validateClip(clip({ props: { color: 5 } })), 'Invalid color: Color must be a string'],
    ['empty color is not checked', () => validateClip(clip({ props: { color: '' } })), null],
    ['bad colorStart', () => validateClip(clip({ props: { colorStart: '#12' } })), 'Invalid colorStart: Invalid hex color format (expected #RRGGBB)'],
    ['color checked before colorStart', () => validateClip(clip({ props: { color: 'x', colorStart: 'y' } })), 'Invalid color: Invalid hex color format (expected #RRGGBB)'],
    ['other colour keys not checked', () => validateClip(clip({ props: { color2: 'nope', colorA: 'x' } })), null],
    ['no props', () => validateClip(clip({ props: undefined })), null],
    ['audio clip with a named colour passes', () => validateClip(clip({ type: 'audio', props: { color: 'red' } })), null],
    ['first failure wins', () => validateClip({ id: 'c', type: 't', startTime: -1, duration: 5 }), 'Invalid startTime: Time cannot be negative'],
]);

runTable('validateTrack', [
    ['led track', () => validateTrack({ id: 't', type: 'led', clips: [clip()] }), null],
    ['audio track without clips', () => validateTrack({ id: 't', type: 'audio', clips: [] }), null],
    ['undefined', () => validateTrack(undefined), 'Track must be an object'],
    ['no id', () => validateTrack({ type: 'led', clips: [] }), 'Track must have an id'],
    ['wrong type', () => validateTrack({ id: 't', type: 'video', clips: [] }), 'Track type must be "led" or "audio"'],
    ['clips not a list', () => validateTrack({ id: 't', type: 'led', clips: {} }), 'Track clips must be an array'],
    ['first failing clip by index', () => validateTrack({ id: 't', type: 'led', clips: [clip(), clip({ duration: 50 }), null] }),
        'Clip 1: Invalid duration: Duration must be at least 100ms'],
]);

describe('validateProject', () => {
    const project = (over = {}) => ({ ...createInitialState().project, ...over });
    const cases = [
        ['default project', project(), []],
        ['empty name is not checked', project({ name: '' }), []],
        ['not an object', null, ['Project must be an object']],
        ['bad name', project({ name: 'a/b' }), ['Project name contains invalid characters']],
        ['short duration', project({ duration: 999 }), ['Project Duration must be at least 1000ms']],
        ['long duration', project({ duration: 600001 }), ['Project Duration cannot exceed 600000ms']],
        ['duration text', project({ duration: '60000' }), ['Project Duration must be a number']],
        ['older settings keys', project({ settings: { ledCount: 0, brightness: 300 } }),
            ['LED count must be between 1 and 1000', 'Brightness must be between 0 and 255']],
        ['no tracks', project({ tracks: undefined }), ['Project must have a tracks array']],
        ['failing tracks by index', project({ tracks: [{ id: 'a', type: 'led', clips: [] }, { id: 'b', type: 'x', clips: [] }, 5] }),
            ['Track 1: Track type must be "led" or "audio"', 'Track 2: Track must be an object']],
        ['collects everything', { name: '?', duration: 1, settings: { ledCount: 1.5 }, tracks: null }, [
            'Project name contains invalid characters', 'Project Duration must be at least 1000ms',
            'LED count must be an integer', 'Project must have a tracks array']],
    ];
    for (const [name, input, errors] of cases) {
        it(name, () => {
            assert.deepEqual(validateProject(input), { valid: errors.length === 0, errors });
        });
    }
});
