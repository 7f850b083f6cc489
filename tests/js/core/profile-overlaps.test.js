import { describe, it } from 'node:test';
import assert from 'node:assert/strict';

import { findProfileOverlaps, formatProfileOverlaps, compactIdList } from '../../../frontend/src/core/propIds.js';

const range = (a, b) => Array.from({ length: b - a + 1 }, (_, i) => a + i);

// parseIdString and validateIdString: tests/js/core/prop-id-lists.test.js over the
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
