// The page's .glw code in Chromium, where the platform pieces are the
// browser's own: data URLs read with fetch, blobs read with FileReader,
// Chromium's deflate-raw streams. Archives cross to and from the back end
// (tests/cpp/archive/glw_tool) byte for byte.

// Set on the page's window in `before`, used inside page.evaluate.
/* global glw, toBase64, fromBase64 */
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';

import { ROOT, launchBrowser, startServer } from './harness.js';
import { buildZip, dataUrl, deflateBomb, noise as noiseBytes } from '../js/fixtures/zipBuilder.js';

const buildDir = resolve(ROOT, process.env.GLOWBARD_BUILD_DIR || 'build');
const glwTool = join(buildDir, 'tests/cpp/archive/glw_tool');
if (!existsSync(glwTool)) throw new Error(`${glwTool} is missing: build first (scripts/build.sh)`);

function tool(args, input) {
    const r = spawnSync(glwTool, args, { input, maxBuffer: 64 << 20 });
    assert.equal(r.status, 0, r.stderr.toString());
    return JSON.parse(r.stdout.toString());
}

const noise = (n, seed) => Buffer.from(noiseBytes(n, seed));

const AUDIO = [
    ['audio_1', 'audio/mpeg', 'audio/mpeg', noise(50000, 1)],
    ['audio_2', 'audio/mp3', 'audio/mpeg', noise(999, 2)],
    ['audio_3', 'audio/wav', 'audio/wav', Buffer.alloc(30000, 9)],
    ['audio_4', 'audio/x-wav', 'audio/wav', noise(1, 4)],
    ['audio_5', 'audio/ogg', 'audio/ogg', noise(4000, 5)],
    ['audio_6', 'audio/ogg', 'audio/ogg', Buffer.alloc(0)],
    // Inflates in several chunks whose lengths are not multiples of 3.
    ['audio_7', 'audio/wav', 'audio/wav', noise(300001, 7)],
];
const JSON_TEXT = JSON.stringify({ version: '1.0.0', name: 'Chromium ✨', tracks: [] });
const AUDIO_IN = Object.fromEntries(AUDIO.map(([id, mime, , b]) => [id, dataUrl(mime, b)]));
const AUDIO_OUT = Object.fromEntries(AUDIO.map(([id, , mime, b]) => [id, dataUrl(mime, b)]));

let server;
let browser;
let page;
let dir;

before(async () => {
    dir = mkdtempSync(join(tmpdir(), 'glw-chromium-'));
    server = await startServer();
    browser = await launchBrowser();
    page = await browser.context.newPage();
    await page.goto(`${server.url}/blank.html`);
    await page.evaluate(async () => {
        window.glw = await import('/src/core/glwFile.js');
        window.zip = await import('/src/core/ZipUtil.js');
        window.fromBase64 = (b64) => Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
        window.toBase64 = (bytes) => {
            let s = '';
            for (let i = 0; i < bytes.length; i += 0x8000) s += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
            return btoa(s);
        };
    });
});

after(async () => {
    await browser?.close();
    await server?.close();
    if (dir) rmSync(dir, { recursive: true, force: true });
});

describe('.glw in Chromium', () => {
    test('page -> page, stored and deflated', async () => {
        for (const compress of [false, true]) {
            const back = await page.evaluate(async ({ json, audio, compress }) => {
                const bytes = await glw.createGlwBytes(json, audio, { compress });
                return glw.parseGlwBytes(bytes);
            }, { json: JSON_TEXT, audio: AUDIO_IN, compress });
            assert.equal(back.projectJson, JSON_TEXT);
            assert.deepEqual(back.audioFiles, AUDIO_OUT);
        }
    });

    test('without the direct base64 codecs the blob reader and fetch give the same archive and data URLs', async () => {
        const back = await page.evaluate(async ({ json, audio }) => {
            const { toBase64 } = Uint8Array.prototype;
            const { fromBase64 } = Uint8Array;
            const direct = await glw.createGlwBytes(json, audio);
            delete Uint8Array.prototype.toBase64;
            delete Uint8Array.fromBase64;
            try {
                const viaPlatform = await glw.createGlwBytes(json, audio);
                const same = direct.length === viaPlatform.length && direct.every((b, i) => b === viaPlatform[i]);
                return { same, parsed: await glw.parseGlwBytes(viaPlatform), usedFileReader: typeof Uint8Array.prototype.toBase64 };
            } finally {
                Uint8Array.prototype.toBase64 = toBase64;
                Uint8Array.fromBase64 = fromBase64;
            }
        }, { json: JSON_TEXT, audio: AUDIO_IN });
        assert.equal(back.usedFileReader, 'undefined');
        assert.ok(back.same);
        assert.equal(back.parsed.projectJson, JSON_TEXT);
        assert.deepEqual(back.parsed.audioFiles, AUDIO_OUT);
    });

    test('page (deflated by Chromium) -> back end', async () => {
        const b64 = await page.evaluate(async ({ json, audio }) =>
            toBase64(await glw.createGlwBytes(json, audio, { compress: true })), { json: JSON_TEXT, audio: AUDIO_IN });
        const file = join(dir, 'from-page.glw');
        writeFileSync(file, Buffer.from(b64, 'base64'));
        assert.deepEqual(tool(['LoadProject', file], '[]'),
            { projectJson: JSON_TEXT, audioFiles: AUDIO_OUT, filePath: file, error: '' });
    });

    test('back end -> page', async () => {
        const file = join(dir, 'from-backend.glw');
        assert.equal(tool(['SaveProjectToPath'], JSON.stringify([file, JSON_TEXT, AUDIO_IN])), 'Saved');
        const back = await page.evaluate(async (b64) => glw.parseGlwBytes(fromBase64(b64)),
            readFileSync(file).toString('base64'));
        assert.equal(back.projectJson, JSON_TEXT);
        assert.deepEqual(back.audioFiles, AUDIO_OUT);
    });

    test('a deflate bomb is stopped while inflating, after little of it was fed', async () => {
        const bomb = deflateBomb(256);
        const zip = buildZip([{ name: 'audio/a.mp3', stored: bomb, method: 8, declaredSize: 1000 }]);

        const outcome = await page.evaluate(async (b64) => {
            const Native = DecompressionStream;
            let fed = 0;
            window.DecompressionStream = class extends Native {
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
                await zip.unzipFiles(fromBase64(b64), { maxFileUncompressedBytes: 1 << 20 });
                return { message: 'no error', fed };
            } catch (err) {
                return { message: err.message, fed };
            } finally {
                window.DecompressionStream = Native;
            }
        }, zip.toString('base64'));
        assert.equal(outcome.message, `Zip entry exceeded size limit (${1 << 20} bytes)`);
        // 256 MiB of zeros in about 260 KB; inflating stopped within the first few slices.
        assert.ok(outcome.fed > 0 && outcome.fed <= 128 * 1024, `fed ${outcome.fed} of ${bomb.length} compressed bytes`);
    });
});
