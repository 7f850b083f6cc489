// The page's ZIP layer (ZipUtil) and .glw layer (GlwFile): layout of what the
// writer makes, every refusal of the reader in its order, limits, hostile
// archives, and a small fuzz run.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';

import { crc32, dosDateTime, isSafeZipPath, unzipFiles, zipFiles } from '../../../frontend/src/core/ZipUtil.js';
import { GLW_LIMITS, createGlwBytes, parseGlwBytes } from '../../../frontend/src/core/glwFile.js';
import { buildZip, dataUrl, deflateBomb, noise, referenceCrc32, u8 } from '../fixtures/zipBuilder.js';

const enc = new TextEncoder();

async function rejects(promise, message) {
    await assert.rejects(promise, (err) => {
        assert.ok(err instanceof Error, `not an Error: ${err}`);
        if (message instanceof RegExp) assert.match(err.message, message);
        else assert.equal(err.message, message);
        return true;
    });
}

describe('crc32', () => {
    test('matches the check value and a bitwise reference at every length', () => {
        assert.equal(crc32(enc.encode('123456789')), 0xcbf43926);
        assert.equal(crc32(new Uint8Array(0)), 0);
        for (const n of [1, 7, 8, 9, 15, 16, 17, 63, 64, 65, 1000, 4099]) {
            const bytes = noise(n, n);
            assert.equal(crc32(bytes), referenceCrc32(bytes), `length ${n}`);
        }
    });
});

describe('isSafeZipPath', () => {
    const rows = [
        ['project.json', true], ['audio/audio_1.mp3', true], ['a/b/c', true], ['..a', true], ['a..', true],
        ['', false], [null, false], [42, false], ['x'.repeat(4096), true], ['x'.repeat(4097), false],
        ['../evil.txt', false], ['audio/../x', false], ['./x', false], ['a//b', false], ['audio/', false],
        ['/etc/passwd', false], ['C:evil', false], ['c:\\x', false], ['z:/x', false], ['1:/x', true],
        ['audio\\x.mp3', false], ['a\0b', false],
    ];
    for (const [name, safe] of rows) {
        test(`${JSON.stringify(name)?.slice(0, 30)} is ${safe ? 'safe' : 'unsafe'}`, () => {
            assert.equal(isSafeZipPath(name), safe);
        });
    }
});

describe('zipFiles', () => {
    test('writes stored entries with the exact header fields', async () => {
        const a = enc.encode('{"x":1}');
        const b = noise(300, 1);
        const when = new Date(2026, 0, 2, 3, 4, 6);
        const zip = await zipFiles(new Map([['project.json', a], ['audio/é.wav', b]]), { date: when });
        const v = new DataView(zip.buffer, zip.byteOffset, zip.byteLength);
        const nameB = enc.encode('audio/é.wav');
        const { time, date } = dosDateTime(when);

        // Local headers: signature, version 20, UTF-8 flag, stored, the saving time
        // and date, CRC and both sizes, no extra field; data right after the name.
        const localB = 30 + 12 + a.length;
        for (const [at, name, data] of [[0, enc.encode('project.json'), a], [localB, nameB, b]]) {
            assert.deepEqual(
                [v.getUint32(at, true), v.getUint16(at + 4, true), v.getUint16(at + 6, true), v.getUint16(at + 8, true),
                    v.getUint16(at + 10, true), v.getUint16(at + 12, true), v.getUint32(at + 14, true),
                    v.getUint32(at + 18, true), v.getUint32(at + 22, true), v.getUint16(at + 26, true), v.getUint16(at + 28, true)],
                [0x04034b50, 20, 0x0800, 0, time, date, referenceCrc32(data), data.length, data.length, name.length, 0]);
            assert.deepEqual(zip.subarray(at + 30 + name.length, at + 30 + name.length + data.length), data);
        }
        // Central directory and end record.
        const cd = localB + 30 + nameB.length + b.length;
        assert.equal(v.getUint32(cd, true), 0x02014b50);
        assert.deepEqual([v.getUint16(cd + 4, true), v.getUint16(cd + 6, true), v.getUint16(cd + 8, true)], [20, 20, 0x0800]);
        assert.equal(v.getUint32(cd + 42, true), 0);
        const cd2 = cd + 46 + 12;
        assert.equal(v.getUint32(cd2 + 42, true), localB);
        assert.equal(v.getUint32(cd2 + 38, true), 0);
        const eocd = zip.length - 22;
        assert.deepEqual(
            [v.getUint32(eocd, true), v.getUint16(eocd + 4, true), v.getUint16(eocd + 6, true), v.getUint16(eocd + 8, true),
                v.getUint16(eocd + 10, true), v.getUint32(eocd + 12, true), v.getUint32(eocd + 16, true), v.getUint16(eocd + 20, true)],
            [0x06054b50, 0, 0, 2, 2, eocd - cd, cd, 0]);
    });

    test('compress writes raw deflate that inflates to the input', async () => {
        const text = enc.encode('la '.repeat(5000));
        const zip = await zipFiles({ 'project.json': text }, { compress: true });
        const v = new DataView(zip.buffer, zip.byteOffset);
        assert.equal(v.getUint16(8, true), 8);
        const csize = v.getUint32(18, true);
        assert.ok(csize < text.length / 10);
        assert.equal(v.getUint32(22, true), text.length);
        assert.equal(v.getUint32(14, true), referenceCrc32(text));
        assert.deepEqual((await unzipFiles(zip)).get('project.json'), text);
    });

    test('refuses names that its reader would refuse', async () => {
        for (const name of ['../x', 'audio/', '/abs', 'C:x', 'a\\b', '']) {
            await rejects(zipFiles({ [name]: new Uint8Array(1) }), `Invalid zip path: ${JSON.stringify(name)}`);
        }
    });
});

describe('unzipFiles refusals, in order', () => {
    const ok = buildZip([{ name: 'project.json', data: '{}' }]);
    const withEocdAt = (zip, patch) => { const z = Buffer.from(zip); patch(z, z.length - 22); return u8(z); };
    const cdAt = (zip) => zip.readUInt32LE(zip.length - 22 + 16);
    const patched = (zip, patch) => { const z = Buffer.from(zip); patch(z); return u8(z); };
    const rows = [
        ['not a byte array', Array.from(ok), {}, 'zipBytes must be a Uint8Array'],
        ['over maxZipBytes', u8(ok), { maxZipBytes: ok.length - 1 }, `Zip too large (max ${ok.length - 1} bytes)`],
        ['21 bytes', u8(ok.subarray(0, 21)), {}, 'Invalid zip: missing end of central directory'],
        ['end record beyond the longest comment', u8(Buffer.concat([ok, Buffer.alloc(65536)])), {},
            'Invalid zip: missing end of central directory'],
        ['3 entries, 2 allowed', u8(buildZip([{ name: 'a' }, { name: 'b' }, { name: 'c' }])), { maxEntries: 2 },
            'Zip has too many files (max 2)'],
        ['directory offset past the end', withEocdAt(ok, (z, e) => z.writeUInt32LE(z.length + 1, e + 16)), {},
            'Invalid zip: central directory offset out of range'],
        ['directory size past the end', withEocdAt(ok, (z, e) => z.writeUInt32LE(1000, e + 12)), {},
            'Invalid zip: central directory size out of range'],
        ['count larger than the directory', withEocdAt(ok, (z, e) => { z.writeUInt16LE(2, e + 10); }), {},
            'Invalid zip: truncated central directory header'],
        ['bad directory signature', patched(ok, (z) => { z[cdAt(z)] = 0x51; }), {}, 'Invalid zip: bad central directory header'],
        ['name too long', u8(buildZip([{ name: 'x'.repeat(20) }])), { maxFilenameBytes: 10 }, 'Zip filename too long (max 10 bytes)'],
        ['entry runs past the end', patched(ok, (z) => z.writeUInt16LE(500, cdAt(z) + 32)), {},
            'Invalid zip: truncated central directory entry'],
        ['traversal, even when not extracted', u8(buildZip([{ name: 'project.json', data: '{}' }, { name: '../evil.txt' }])),
            { shouldExtract: (n) => n === 'project.json' }, 'Invalid zip path: "../evil.txt"'],
        ['absolute name', u8(buildZip([{ name: '/etc/passwd' }])), {}, 'Invalid zip path: "/etc/passwd"'],
        ['drive letter', u8(buildZip([{ name: 'C:/boot.ini' }])), {}, 'Invalid zip path: "C:/boot.ini"'],
        ['backslashes', u8(buildZip([{ name: 'audio\\a.mp3' }])), {}, 'Invalid zip path: "audio\\\\a.mp3"'],
        ['directory entry', u8(buildZip([{ name: 'audio/' }])), {}, 'Invalid zip path: "audio/"'],
        ['duplicate', u8(buildZip([{ name: 'a', data: '1' }, { name: 'a', data: '2' }])), {}, 'Invalid zip: duplicate entry "a"'],
        ['16 bytes over a limit of 10', u8(buildZip([{ name: 'project.json', data: '0123456789abcdef' }])),
            { maxFileUncompressedBytes: 10 }, 'Zip entry too large: "project.json" (max 10 bytes)'],
        ['limit for one name', u8(buildZip([{ name: 'a', data: 'abc' }])),
            { maxFileUncompressedBytes: 100, maxUncompressedBytesForFile: (n) => (n === 'a' ? 2 : NaN) },
            'Zip entry too large: "a" (max 2 bytes)'],
        ['two of 8 over a total of 10', u8(buildZip([{ name: 'a', data: '12345678' }, { name: 'b', data: '12345678' }])),
            { maxTotalUncompressedBytes: 10 }, 'Zip exceeds total extracted size limit (max 10 bytes)'],
        ['local header offset past the end', u8(buildZip([{ name: 'a', localOffset: 10000 }])), {},
            'Invalid zip: local header offset out of range'],
        ['bad local signature', patched(ok, (z) => { z[1] = 0; }), {}, 'Invalid zip: bad local file header'],
        ['local name length past the end', patched(ok, (z) => z.writeUInt16LE(0xffff, 26)), {},
            'Invalid zip: data start out of range'],
        ['data past the end', patched(ok, (z) => z.writeUInt32LE(1000, cdAt(z) + 20)), {},
            'Invalid zip: compressed data out of range'],
        ['unknown method', u8(buildZip([{ name: 'a', data: 'abc', method: 12 }])), {}, 'Unsupported zip compression method: 12'],
        ['stored size lies', u8(buildZip([{ name: 'a', data: 'abc', declaredSize: 5 }])), {}, 'Invalid zip: size mismatch for "a"'],
        ['deflated size lies short', u8(buildZip([{ name: 'a', data: 'abcdef', method: 8, declaredSize: 9 }])), {},
            'Invalid zip: size mismatch for "a"'],
        ['deflated size lies long', u8(buildZip([{ name: 'a', data: 'abcdef', method: 8, declaredSize: 3 }])), {},
            'Invalid zip: size mismatch for "a"'],
        ['declared 0, inflating past the limit', u8(buildZip([{ name: 'a', data: 'x'.repeat(5000), method: 8, declaredSize: 0 }])),
            { maxFileUncompressedBytes: 100 }, 'Zip entry exceeded size limit (100 bytes)'],
        ['declared 0, stored past the limit', u8(buildZip([{ name: 'a', data: 'x'.repeat(500), declaredSize: 0 }])),
            { maxFileUncompressedBytes: 100 }, 'Zip entry exceeded size limit (100 bytes)'],
        ['declared 0, inflating past the total', u8(buildZip([{ name: 'a', data: 'x'.repeat(5000), method: 8, declaredSize: 0 }])),
            { maxTotalUncompressedBytes: 100 }, 'Zip exceeds total extracted size limit (max 100 bytes)'],
    ];
    for (const [what, bytes, options, message] of rows) {
        test(what, () => rejects(unzipFiles(bytes, options), message));
    }

    test('damaged deflate data fails with the platform\'s error', async () => {
        const zip = u8(buildZip([{ name: 'a', data: 'abc', method: 8, stored: [0xff, 0xff, 0xff, 0xff, 1, 2] }]));
        await assert.rejects(unzipFiles(zip), Error);
    });
});

describe('unzipFiles results', () => {
    test('extracts in directory order what shouldExtract accepts', async () => {
        const zip = u8(buildZip([
            { name: 'b.txt', data: 'B' },
            { name: 'a.txt', data: 'AAAA', method: 8 },
            { name: 'skip.bin', data: 'x'.repeat(100), declaredSize: 100 },
        ]));
        const files = await unzipFiles(zip, { shouldExtract: (n) => n.endsWith('.txt'), maxFileUncompressedBytes: 10 });
        assert.deepEqual([...files.keys()], ['b.txt', 'a.txt']);
        assert.deepEqual(Buffer.from(files.get('a.txt')).toString(), 'AAAA');
    });

    test('takes sizes from the directory: extra fields, comments and data descriptors change nothing', async () => {
        const zip = u8(buildZip([
            { name: 'a', data: 'hello', method: 8, dataDescriptor: true, localExtra: [1, 0, 4, 0, 9, 9, 9, 9],
                centralExtra: [1, 0, 0, 0], comment: 'note' },
            { name: 'b', data: 'world', dataDescriptor: true },
        ], { comment: 'archive comment' }));
        const files = await unzipFiles(zip);
        assert.deepEqual([...files].map(([n, b]) => [n, Buffer.from(b).toString()]), [['a', 'hello'], ['b', 'world']]);
    });

    test('a stored entry declaring 0 bytes is accepted whatever its length; CRCs are not checked', async () => {
        const zip = u8(buildZip([{ name: 'a', data: 'abcdef', declaredSize: 0, crc: 1 }]));
        assert.equal(Buffer.from((await unzipFiles(zip)).get('a')).toString(), 'abcdef');
    });

    test('a deflate bomb that lies about its size is stopped while inflating', async () => {
        const bomb = deflateBomb(256);
        const zip = u8(buildZip([{ name: 'audio/a.mp3', stored: bomb, method: 8, declaredSize: 1000 }]));
        // Count the compressed bytes handed to the inflater.
        const Native = globalThis.DecompressionStream;
        let fed = 0;
        globalThis.DecompressionStream = class extends Native {
            get writable() {
                const stream = super.writable;
                const getWriter = stream.getWriter.bind(stream);
                stream.getWriter = () => {
                    const writer = getWriter();
                    const write = writer.write.bind(writer);
                    writer.write = (chunk) => { fed += chunk.length; return write(chunk); };
                    return writer;
                };
                return stream;
            }
        };
        try {
            await rejects(unzipFiles(zip, { maxFileUncompressedBytes: 1 << 20 }), `Zip entry exceeded size limit (${1 << 20} bytes)`);
        } finally {
            globalThis.DecompressionStream = Native;
        }
        // 256 MiB of zeros in about 260 KB; inflating stopped within the first few slices.
        assert.ok(fed > 0 && fed <= 128 * 1024, `fed ${fed} of ${bomb.length} compressed bytes`);
    });

    test('without the platform streams the messages say so', async () => {
        const { CompressionStream: C, DecompressionStream: D } = globalThis;
        delete globalThis.CompressionStream;
        delete globalThis.DecompressionStream;
        try {
            await rejects(zipFiles({ a: new Uint8Array(1) }, { compress: true }), 'CompressionStream is not available in this browser');
            await rejects(unzipFiles(u8(buildZip([{ name: 'a', data: 'a', method: 8 }]))),
                'DecompressionStream is not available in this browser');
            // Stored archives need neither.
            assert.equal((await unzipFiles(await zipFiles({ a: new Uint8Array([7]) }))).get('a')[0], 7);
        } finally {
            Object.assign(globalThis, { CompressionStream: C, DecompressionStream: D });
        }
    });
});

describe('GlwFile', () => {
    test('GLW_LIMITS are the frozen shared limits', () => {
        assert.deepEqual({ ...GLW_LIMITS }, {
            maxZipBytes: 524288000, maxProjectJsonBytes: 10485760, maxAudioFileBytes: 209715200,
            maxTotalExtractedBytes: 1073741824, maxEntries: 100,
        });
        assert.ok(Object.isFrozen(GLW_LIMITS));
    });

    const audio = [
        // id, MIME written, entry written, MIME read back
        ['audio_1', 'audio/mpeg', 'audio/audio_1.mp3', 'audio/mpeg'],
        ['audio_2', 'audio/mp3', 'audio/audio_2.mp3', 'audio/mpeg'],
        ['audio_3', 'audio/wav', 'audio/audio_3.wav', 'audio/wav'],
        ['audio_4', 'audio/x-wav', 'audio/audio_4.wav', 'audio/wav'],
        ['audio_5', 'audio/ogg', 'audio/audio_5.ogg', 'audio/ogg'],
        ['audio_6', 'AUDIO/OGG', 'audio/audio_6.ogg', 'audio/ogg'],
        ['audio_7', 'application/octet-stream', 'audio/audio_7.bin', 'audio/mpeg'],
        ['audio_8', 'audio/wav', 'audio/audio_8.wav', 'audio/wav'],
    ];
    const json = JSON.stringify({ version: '1.0.0', name: 'Café "night" ✨', tracks: [] });
    const bytesOf = (id) => (id === 'audio_8' ? new Uint8Array(0) : noise(500 + id.length * 97, id.charCodeAt(6)));
    const urls = Object.fromEntries(audio.map(([id, mime]) => [id, dataUrl(mime, bytesOf(id))]));

    for (const compress of [false, true]) {
        test(`round trip ${compress ? 'deflated' : 'stored'}: same text, ids and bytes`, async () => {
            const zip = await createGlwBytes(json, urls, { compress });
            const names = [...(await unzipFiles(zip)).keys()];
            assert.deepEqual(names, ['project.json', ...audio.map((a) => a[2])]);
            const back = await parseGlwBytes(zip);
            assert.equal(back.projectJson, json);
            assert.deepEqual(back.audioFiles, Object.fromEntries(audio.map(([id, , , mime]) => [id, dataUrl(mime, bytesOf(id))])));
        });
    }

    test('values that are not base64 data URLs and unsafe ids are left out', async () => {
        const keep = dataUrl('audio/ogg', [1, 2, 3]);
        const zip = await createGlwBytes('{}', {
            keep,
            number: 42,
            notData: 'http://example.invalid/a.mp3',
            noComma: 'data:audio/wav;base64',
            notBase64: 'data:audio/wav,abc',
            'a/b': keep,
            'back\\slash': keep,
            '..': keep,
        });
        assert.deepEqual([...(await unzipFiles(zip)).keys()], ['project.json', 'audio/keep.ogg', 'audio/...ogg']);
        assert.deepEqual(Object.keys((await parseGlwBytes(zip)).audioFiles), ['keep', '..']);
        assert.deepEqual([...(await unzipFiles(await createGlwBytes('{}'))).keys()], ['project.json']);
        await assert.rejects(createGlwBytes(undefined, {}), TypeError);
    });

    test('entry names map to ids and types; other entries are not extracted', async () => {
        const zip = u8(buildZip([
            { name: 'project.json', data: '{"a":1}', method: 8 },
            { name: 'audio/clip.take.mp3', data: 'A' },
            { name: 'audio/x.WAV', data: 'B' },
            { name: 'audio/w.mpeg', data: 'C' },
            { name: 'audio/noext', data: 'D' },
            { name: 'audio/deeper/nested.ogg', data: 'E', method: 8 },
            { name: 'audio/__proto__.ogg', data: 'F' },
            { name: 'notes/huge.txt', data: 'x', declaredSize: 0xffffffff },
        ]));
        const { projectJson, audioFiles } = await parseGlwBytes(zip);
        assert.equal(projectJson, '{"a":1}');
        assert.deepEqual(Object.entries(audioFiles), [
            ['clip.take', 'data:audio/mpeg;base64,QQ=='],
            ['x', 'data:audio/wav;base64,Qg=='],
            ['w', 'data:audio/mpeg;base64,Qw=='],
            ['nested', 'data:audio/ogg;base64,RQ=='],
            ['__proto__', 'data:audio/ogg;base64,Rg=='],
        ]);
        assert.equal(Object.getPrototypeOf(audioFiles), Object.prototype);
    });

    test('refusals of .glw archives', async () => {
        const rows = [
            ['no project.json', buildZip([{ name: 'audio/a.mp3', data: 'x' }]), 'Invalid .glw: missing project.json'],
            ['101 entries', buildZip(Array.from({ length: 101 }, (_, i) => ({ name: `f${i}` }))), 'Zip has too many files (max 100)'],
            ['project.json over 10 MiB', buildZip([{ name: 'project.json', data: '{}', declaredSize: 10485761 }]),
                'Zip entry too large: "project.json" (max 10485760 bytes)'],
            ['audio over 200 MiB', buildZip([{ name: 'audio/a.mp3', data: 'x', declaredSize: 209715201 }]),
                'Zip entry too large: "audio/a.mp3" (max 209715200 bytes)'],
            ['a directory entry', buildZip([{ name: 'project.json', data: '{}' }, { name: 'audio/' }]), 'Invalid zip path: "audio/"'],
        ];
        for (const [what, zip, message] of rows) {
            await rejects(parseGlwBytes(u8(zip)), message).catch((e) => { throw new Error(`${what}: ${e.message}`); });
        }
        const hundred = buildZip([{ name: 'project.json', data: '{}' },
            ...Array.from({ length: 99 }, (_, i) => ({ name: `audio/a${i}.ogg`, data: 'o' }))]);
        assert.equal(Object.keys((await parseGlwBytes(u8(hundred))).audioFiles).length, 99);
    });

    test('a CRC mismatch in one audio entry does not stop the page reader', async () => {
        const zip = u8(buildZip([{ name: 'project.json', data: '{}' }, { name: 'audio/a.mp3', data: 'abc', crc: 7 }]));
        assert.deepEqual((await parseGlwBytes(zip)).audioFiles, { a: 'data:audio/mpeg;base64,YWJj' });
    });
});

describe('fuzz', () => {
    test('thousands of mutated archives each resolve or reject, never crash or hang', { timeout: 120000 }, async () => {
        const seeds = [
            await createGlwBytes('{"version":"1.0.0","tracks":[]}', { audio_1: dataUrl('audio/wav', noise(300, 1)) }, { compress: true }),
            u8(buildZip([
                { name: 'project.json', data: '{"a":1}', method: 8, dataDescriptor: true },
                { name: 'audio/b.ogg', data: 'o'.repeat(200), method: 8, localExtra: [1, 0, 0, 0] },
                { name: 'audio/c.mp3', data: 'stored' },
            ])),
        ];
        let rnd = 12345;
        const next = () => { rnd = (Math.imul(rnd, 1103515245) + 12345) >>> 0; return rnd; };
        let loaded = 0;
        let refused = 0;
        for (let round = 0; round < 3000; round++) {
            const z = Array.from(seeds[round % seeds.length]);
            for (let k = 1 + (next() % 6); k > 0; k--) {
                const at = next() % z.length;
                switch (next() % 5) {
                case 0: z[at] = next() & 0xff; break;
                case 1: z[at] ^= 1 << (next() % 8); break;
                case 2: z.length = Math.max(1, at); break;
                case 3: z.splice(at, 1 + (next() % 8)); break;
                default: for (let b = 0; b < 4 && at + b < z.length; b++) z[at + b] = 0xff;
                }
                if (z.length === 0) z.push(0x50);
            }
            const bytes = new Uint8Array(z);
            try {
                const r = await (round % 2 ? parseGlwBytes(bytes) : unzipFiles(bytes, { maxFileUncompressedBytes: 1 << 20 }));
                assert.ok(r);
                loaded++;
            } catch (err) {
                assert.ok(err instanceof Error, `threw a non-Error: ${err}`);
                refused++;
            }
        }
        assert.ok(loaded > 100 && refused > 100, `loaded ${loaded}, refused ${refused}`);
    });
});

describe('entry dates', () => {
    const decode = ({ time, date }) => [1980 + (date >> 9), (date >> 5) & 15, date & 31, time >> 11, (time >> 5) & 63, (time & 31) * 2];
    const cases = [
        ['a saving time', new Date(2026, 11, 17, 22, 45, 31), [2026, 12, 17, 22, 45, 30]],
        ['before 1980: the first valid day', new Date(1970, 0, 1), [1980, 1, 1, 0, 0, 0]],
        ['after 2107: the last valid moment', new Date(2200, 0, 1), [2107, 12, 31, 23, 59, 58]],
        ['an invalid date', new Date(Number.NaN), [1980, 1, 1, 0, 0, 0]],
    ];
    for (const [name, when, expected] of cases) test(name, () => assert.deepEqual(decode(dosDateTime(when)), expected));

    test('both headers of every entry carry the saving time, never the impossible 1980-00-00', async () => {
        const when = new Date(2026, 11, 17, 9, 5, 0);
        const zip = await zipFiles({ 'project.json': new Uint8Array(3), 'audio/a.wav': new Uint8Array(5) }, { date: when });
        const view = new DataView(zip.buffer, zip.byteOffset, zip.byteLength);
        const stamps = [];
        for (let i = 0; i + 4 <= zip.length; i++) {
            const sig = view.getUint32(i, true);
            if (sig === 0x04034b50) stamps.push([view.getUint16(i + 10, true), view.getUint16(i + 12, true)]);
            if (sig === 0x02014b50) stamps.push([view.getUint16(i + 12, true), view.getUint16(i + 14, true)]);
        }
        const { time, date } = dosDateTime(when);
        assert.deepEqual(stamps, [[time, date], [time, date], [time, date], [time, date]]);
        assert.notEqual(date & 0x1e0, 0, 'a month');
    });
});
