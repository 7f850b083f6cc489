// The effect catalogue against its readers: the show-file generator (its
// WebAssembly build, as the page runs it) must write each type's catalogue
// code, the preview's parameter fallbacks and the style sheet's fills come
// from the catalogue, and the codes are the ones a controller knows.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import { pathToFileURL, fileURLToPath } from 'node:url';

import {
    EFFECT_TYPES, EFFECT_TYPE_KEYS, EFFECT_CODES, EFFECT_TYPE_BY_CODE, EFFECT_CODE_OFF, EFFECT_CODE_FALLBACK,
    EFFECT_PARAM_FALLBACKS, effectCodeOf, effectFillsCss,
} from '../../../frontend/src/core/effects.js';
import { PARAM_FALLBACKS } from '../../../frontend/src/core/effectFormulas.js';
import { defaultProject } from '../fixtures/showDocs.js';

const wasmDir = fileURLToPath(new URL('../../../frontend/src/wasm/', import.meta.url));
for (const f of ['bingen.wasm', 'bingen.js']) {
    if (!existsSync(wasmDir + f)) throw new Error(`${wasmDir}${f} is missing: build first (scripts/build.sh)`);
}

const HEADER = 16;
const TABLE = 224 * 8;
const EVENT = 48;

/** start ms → effect byte of every event record that is not an OFF gap. */
function effectBytesByStart(bytes) {
    const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.length);
    const count = view.getUint16(6, true);
    const out = new Map();
    for (let k = 0; k < count; k++) {
        const at = HEADER + TABLE + EVENT * k;
        const code = view.getUint8(at + 8);
        if (code !== EFFECT_CODE_OFF) out.set(view.getUint32(at, true), code);
    }
    return out;
}

describe('effect catalogue', () => {
    test('codes: one per type, none shared, OFF and the unassigned 7 and 8 never used', () => {
        const codes = EFFECT_TYPES.map((e) => e.code);
        assert.equal(EFFECT_TYPES.length, 16);
        assert.equal(new Set(codes).size, codes.length);
        for (const c of codes) assert.ok(Number.isInteger(c) && c >= 1 && c <= 18 && c !== 7 && c !== 8, `code ${c}`);
        for (const type of EFFECT_TYPE_KEYS) assert.equal(EFFECT_TYPE_BY_CODE[EFFECT_CODES[type]], type);
        assert.equal(EFFECT_TYPE_BY_CODE[EFFECT_CODE_FALLBACK], 'solid', 'unknown types play as solid');
        for (const type of ['nope', '', 'toString', '__proto__', undefined]) {
            assert.equal(effectCodeOf(type), EFFECT_CODE_FALLBACK, String(type));
        }
        assert.ok(Object.isFrozen(EFFECT_TYPES[0].defaults) && Object.isFrozen(EFFECT_TYPES[0]));
    });

    test('the generator writes each type\'s catalogue code (WebAssembly build)', async () => {
        await import(pathToFileURL(wasmDir + 'bingen.js').href);
        globalThis.fetch = async (url) => new Response(readFileSync(fileURLToPath(url)),
            { headers: { 'content-type': 'application/wasm' } });
        const bridge = await import('../../../frontend/src/core/binaryGeneratorWasm.js');
        await bridge.initWasm();

        // One clip per type, back to back, and one of a type the catalogue lacks.
        const types = [...EFFECT_TYPE_KEYS, 'notAnEffect'];
        const doc = defaultProject();
        doc.duration = types.length * 1000;
        doc.tracks[1].clips = types.map((type, i) => ({
            id: `c${i}`, type, startTime: i * 1000, duration: 1000, props: EFFECT_TYPES[i]?.defaults ?? {},
        }));
        const written = effectBytesByStart(bridge.generateBinaryBytes(doc).bytes);
        assert.deepEqual(
            types.map((type, i) => [type, written.get(i * 1000)]),
            types.map((type) => [type, effectCodeOf(type)]));
    });

    test('preview fallbacks are the catalogue defaults, the same in every type that has the parameter', () => {
        assert.equal(PARAM_FALLBACKS, EFFECT_PARAM_FALLBACKS);
        assert.deepEqual({ ...EFFECT_PARAM_FALLBACKS },
            { rate: 10, speed: 1, width: 0.1, frequency: 1, tailLen: 0.3, density: 0.3, amount: 0.2 });
        for (const { type, defaults } of EFFECT_TYPES) {
            for (const [key, value] of Object.entries(defaults)) {
                if (typeof value === 'number') assert.equal(EFFECT_PARAM_FALLBACKS[key], value, `${type}.${key}`);
            }
        }
    });

    test('style sheet fills: one bg- rule per type, swatch extras after them', () => {
        const css = effectFillsCss();
        const selectors = [...css.matchAll(/^(\S+) \{/gm)].map((m) => m[1]);
        assert.deepEqual(selectors, [
            ...EFFECT_TYPE_KEYS.map((t) => `.bg-${t}`), '.palette-swatch.bg-flash', '.palette-swatch.bg-rainbow',
        ]);
        assert.match(css, /^\.bg-sparkle \{ background: #ffeb3b; color: #000; \}$/m);
        assert.match(css, /^\.bg-solid \{ background: #3f51b5; \}$/m);
    });
});
