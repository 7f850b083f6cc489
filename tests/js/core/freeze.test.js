// deepFreeze: every object reachable from a table is frozen, also below an
// object that was frozen already, and shared or circular references end.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';

import { deepFreeze } from '../../../frontend/src/core/freeze.js';

describe('deepFreeze', () => {
    it('freezes nested objects and arrays, also inside an already frozen one', () => {
        const inner = { list: [{ x: 1 }] };
        const table = { a: Object.freeze({ inner }), b: [inner] };
        assert.equal(deepFreeze(table), table);
        for (const v of [table, table.a, table.b, inner, inner.list, inner.list[0]]) assert.ok(Object.isFrozen(v));
        assert.throws(() => { inner.list[0].x = 2; }, TypeError);
    });

    it('ends on circular references', () => {
        const loop = { name: 'loop' };
        loop.self = loop;
        deepFreeze(loop);
        assert.ok(Object.isFrozen(loop));
    });

    it('gives back what is not an object unchanged', () => {
        for (const v of [null, undefined, 3, 'text', true]) assert.equal(deepFreeze(v), v);
    });
});
