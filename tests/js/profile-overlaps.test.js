import { describe, it } from 'node:test';
import assert from 'node:assert/strict';

import {
    CONFIG, findProfileOverlaps, formatProfileOverlaps,
    compactIdList, formatTime, parseTime,
} from '../../frontend/src/utils.js';

const range = (a, b) => Array.from({ length: b - a + 1 }, (_, i) => a + i);

describe('CONFIG', () => {
    it('holds the shared values and is frozen', () => {
        assert.deepEqual(CONFIG, { defaultDuration: 3000, minClipDuration: 100, previewThrottleMs: 16, ledsPerTrack: 55 });
        assert.ok(Object.isFrozen(CONFIG));
    });
});

// parseIdString and validateIdString: tests/js/prop-id-lists.test.js over the
// fixture the generator's reader shares.

describe('findProfileOverlaps', () => {
    const p = (id, assignedIds, name = id) => ({ id, name, assignedIds });
    const cases = [
        ['missing list', undefined, []],
        ['no overlap', [p('a', '1-5'), p('b', '6-9')], []],
        ['one shared prop', [p('a', '1-10'), p('b', '10-20')], [{ propId: 10, profiles: ['a', 'b'] }]],
        ['six shared props', [p('a', '1-15'), p('b', '10-20')],
            range(10, 15).map((propId) => ({ propId, profiles: ['a', 'b'] }))],
        ['profile without ids takes no part', [p('a', '1-3'), { id: 'b', name: 'B' }, p('c', '')], []],
        ['same id never conflicts with itself', [p('a', '1-3'), p('a', '2')], []],
        ['three claimants join one conflict', [p('a', '1'), p('b', '1'), p('c', '1')],
            [{ propId: 1, profiles: ['a', 'b', 'c'] }]],
        ['claimant listed once', [p('a', '1'), p('b', '1'), p('b', '1')], [{ propId: 1, profiles: ['a', 'b'] }]],
        ['order of discovery', [p('a', '5, 1'), p('b', '5'), p('c', '1')],
            [{ propId: 5, profiles: ['a', 'b'] }, { propId: 1, profiles: ['a', 'c'] }]],
    ];
    for (const [name, profiles, expected] of cases) {
        it(name, () => {
            assert.deepEqual(findProfileOverlaps(profiles), expected);
        });
    }
});

describe('formatProfileOverlaps', () => {
    const profiles = [
        { id: 'a', name: 'Flags' }, { id: 'b', name: 'Towers' }, { id: 'c', name: '' },
    ];
    const conflicts = (pairs) => pairs.map(([propId, members]) => ({ propId, profiles: [...members] }));

    const cases = [
        ['nothing', undefined, ''],
        ['empty list', [], ''],
        ['one range', conflicts(range(10, 15).map((id) => [id, ['a', 'b']])), 'Props 10-15 assigned to both Flags and Towers'],
        ['runs and singles', conflicts([[1, ['a', 'b']], [2, ['a', 'b']], [3, ['a', 'b']], [5, ['a', 'b']]]),
            'Props 1-3, 5 assigned to both Flags and Towers'],
        ['two pairs give two lines', conflicts([[1, ['a', 'b']], [7, ['b', 'c']], [2, ['a', 'b']]]),
            'Props 1-2 assigned to both Flags and Towers\nProps 7 assigned to both Towers and c'],
        ['members sorted so reversed pairs group together', conflicts([[4, ['b', 'a']], [3, ['a', 'b']]]),
            'Props 3-4 assigned to both Flags and Towers'],
        ['unknown profile shows its id', conflicts([[9, ['a', 'zz']]]), 'Props 9 assigned to both Flags and zz'],
        ['three members', conflicts([[1, ['c', 'b', 'a']]]), 'Props 1 assigned to both Flags and Towers and c'],
        ['malformed entries are skipped', [null, { propId: 4 }, ...conflicts([[2, ['a', 'b']]])], 'Props 2 assigned to both Flags and Towers'],
    ];
    for (const [name, input, expected] of cases) {
        it(name, () => {
            assert.equal(formatProfileOverlaps(input, profiles), expected);
        });
    }

    it('sorts the member lists of the conflicts in place', () => {
        const list = conflicts([[1, ['b', 'a']]]);
        formatProfileOverlaps(list, profiles);
        assert.deepEqual(list[0].profiles, ['a', 'b']);
    });

    it('works from findProfileOverlaps without a profile list', () => {
        const found = findProfileOverlaps([{ id: 'x', assignedIds: '1-3' }, { id: 'y', assignedIds: '3-5' }]);
        assert.equal(formatProfileOverlaps(found), 'Props 3 assigned to both x and y');
    });

    it('compactIdList writes runs', () => {
        for (const [ids, text] of [[[], ''], [[5], '5'], [[3, 1, 2, 5], '1-3, 5'], [[1, 3, 5], '1, 3, 5'], [[2, 2, 3], '2-3']]) {
            assert.equal(compactIdList(ids), text);
        }
    });
});

describe('formatTime', () => {
    const cases = [
        [0, '00:00.00'], [1250, '00:01.25'], [1150, '00:01.15'], [60000, '01:00.00'], [65000, '01:05.00'],
        [599990, '09:59.99'], [9, '00:00.00'], [1999.99, '00:01.99'], [6000000, '100:00.00'],
        [3599999, '59:59.99'], [-1500, '-00:01.50'], [NaN, '00:00.00'], [undefined, '00:00.00'],
    ];
    for (const [ms, text] of cases) {
        it(`${ms} → ${text}`, () => {
            assert.equal(formatTime(ms), text);
        });
    }
});

describe('parseTime', () => {
    const cases = [
        [1500, 1500], [0, 0], [12.5, 12.5],
        ['01:05.25', 65250], ['02:00', 120000], ['1.5', 1500], [':30', 30000], ['1:', 60000],
        ['  00:10.00  ', 10000], ['5', 5000], ['3s', 3000], ['1:2:3', 62000], ['x:10', 10000],
        ['10:x', 600000], ['.5', 500], ['00:02.01', 2010], ['00:04.02', 4020],
    ];
    for (const [input, ms] of cases) {
        it(`${JSON.stringify(input)} → ${ms}`, () => {
            assert.equal(parseTime(input), ms);
        });
    }

    for (const input of ['', '   ', 'abc', undefined, null, 'Infinity']) {
        it(`${JSON.stringify(input)} → NaN`, () => {
            assert.ok(Number.isNaN(parseTime(input)));
        });
    }

    it('round-trips every hundredth of the first ten minutes through formatTime', () => {
        for (let h = 0; h < 60000; h += 7) {
            const text = formatTime(h * 10);
            assert.equal(formatTime(parseTime(text)), text);
        }
    });
});
