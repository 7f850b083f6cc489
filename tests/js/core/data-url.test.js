// Data URLs to bytes: decoded directly in pieces (no platform loader, which
// refuses big ones), the loader only for what direct decoding cannot take.
import { test } from 'node:test';
import assert from 'node:assert/strict';

import { dataUrlToBytes } from '../../../frontend/src/core/dataUrl.js';

const refuse = async () => { throw new Error('loader must not be asked'); };
const loaderOf = (bytes) => async () => ({ ok: true, arrayBuffer: async () => Uint8Array.from(bytes).buffer });

test('base64 data URLs of every padding and across decoding pieces give their bytes', async () => {
    const sizes = [0, 1, 2, 3, 4, 5, 196607, 196608, 196609, 1_000_001];
    for (const size of sizes) {
        const bytes = Buffer.alloc(size);
        for (let i = 0; i < size; i++) bytes[i] = (i * 7919) & 0xff;
        const got = await dataUrlToBytes(`data:audio/wav;base64,${bytes.toString('base64')}`, { fetchUrl: refuse });
        assert.ok(Buffer.from(got).equals(bytes), `${size} bytes`);
    }
});

test('what direct decoding refuses goes to the platform loader, whose failure is reported', async () => {
    const cases = [
        ['characters outside base64', 'data:audio/wav;base64,AB$D'],
        ['a length that is not a multiple of 4', 'data:audio/wav;base64,QUJD\nRA=='],
        ['padding inside the text', 'data:audio/wav;base64,QQ==QUJD'],
        ['not base64 at all', 'data:text/plain,hello'],
    ];
    for (const [label, url] of cases) {
        assert.deepEqual([...await dataUrlToBytes(url, { fetchUrl: loaderOf([1, 2, 3]) })], [1, 2, 3], label);
    }
    await assert.rejects(dataUrlToBytes('data:text/plain,x', { fetchUrl: async () => ({ ok: false, status: 404 }) }),
        { message: 'data URL could not be read (404)' });
});
