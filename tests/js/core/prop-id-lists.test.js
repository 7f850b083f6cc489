// Prop ID lists read by the page (parseIdString) and checked as typed
// (validateIdString), over the cases of tests/fixtures/prop-id-lists.json that
// the generator's reader is held to as well (tests/cpp/bingen/prop_id_lists_test.cpp).
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';

import { parseIdString, validateIdString } from '../../../frontend/src/core/propIds.js';

const { cases } = JSON.parse(readFileSync(new URL('../../fixtures/prop-id-lists.json', import.meta.url), 'utf8'));

/** A fixture selection with its [a, b] runs written out. */
const expand = (selection) => selection.flatMap((item) =>
    (Array.isArray(item) ? Array.from({ length: item[1] - item[0] + 1 }, (_, i) => item[0] + i) : [item]));

describe('prop ID lists (shared fixture)', () => {
    for (const c of cases) {
        it(`${JSON.stringify(c.text)}`, () => {
            assert.deepEqual(parseIdString(c.text), expand(c.page), 'page selection');
            assert.deepEqual(validateIdString(c.text), { valid: c.valid, message: c.message ?? '' }, 'check');
        });
    }

    it('names the reason wherever the page and the generator select differently', () => {
        for (const c of cases) {
            const same = JSON.stringify(expand(c.page)) === JSON.stringify(expand(c.generator));
            assert.ok(same || typeof c.differs === 'string', `${JSON.stringify(c.text)} needs "differs"`);
        }
        assert.ok(cases.some((c) => c.differs) && cases.some((c) => !c.differs));
    });

    it('missing text selects nothing and is valid', () => {
        for (const text of [undefined, null]) {
            assert.deepEqual(parseIdString(text), []);
            assert.deepEqual(validateIdString(text), { valid: true, message: '' });
        }
    });
});
