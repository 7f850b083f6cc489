// .glw archives across the two writers and two readers of the studio (the
// page's GlwFile and the back end's SaveProjectToPath/LoadProject, called by
// name through tests/cpp/archive/glw_tool), and against tools nobody here
// wrote: Info-ZIP zip/unzip and Python's zipfile. Also glowbard-compile with an
// archive as input.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

import { createGlwBytes, parseGlwBytes } from '../../../frontend/src/core/glwFile.js';
import { zipFiles } from '../../../frontend/src/core/ZipUtil.js';
import { chaseExample } from '../fixtures/showDocs.js';
import { dataUrl, noise as noiseBytes } from '../fixtures/zipBuilder.js';

const root = fileURLToPath(new URL('../../../', import.meta.url));
const buildDir = resolve(root, process.env.GLOWBARD_BUILD_DIR || 'build');
const glwTool = join(buildDir, 'tests/cpp/archive/glw_tool');
const compileBin = join(buildDir, 'studio/cli/glowbard-compile');
for (const f of [glwTool, compileBin]) {
    if (!existsSync(f)) throw new Error(`${f} is missing: build first (scripts/build.sh)`);
}

const BIG = 256 << 20;
function run(cmd, args, options = {}) {
    const r = spawnSync(cmd, args, { maxBuffer: BIG, ...options });
    if (r.error) throw r.error;
    return { status: r.status, stdout: r.stdout.toString(), stderr: r.stderr.toString() };
}

// The back end's methods, as the page calls them.
function backendSave(path, json, audio) {
    const r = run(glwTool, ['SaveProjectToPath'], { input: JSON.stringify([path, json, audio]) });
    assert.equal(r.status, 0, r.stderr);
    return JSON.parse(r.stdout);
}
function backendLoad(path) {
    const r = run(glwTool, ['LoadProject', path], { input: '[]' });
    assert.equal(r.status, 0, r.stderr);
    return JSON.parse(r.stdout);
}

const noise = (n, seed) => Buffer.from(noiseBytes(n, seed));

// What the studio itself writes: ids without dots, lower-case MIME types.
const AUDIO = [
    // id, MIME written, entry, MIME read back, bytes
    ['audio_1700000000001', 'audio/mpeg', 'audio/audio_1700000000001.mp3', 'audio/mpeg', noise(70000, 1)],
    ['audio_1700000000002', 'audio/mp3', 'audio/audio_1700000000002.mp3', 'audio/mpeg', noise(3000, 2)],
    ['audio_1700000000003', 'audio/wav', 'audio/audio_1700000000003.wav', 'audio/wav',
        Buffer.concat([Buffer.from('RIFF\0\0\0\0WAVE'), Buffer.alloc(40000, 3)])],
    ['audio_1700000000004', 'audio/x-wav', 'audio/audio_1700000000004.wav', 'audio/wav', noise(10, 4)],
    ['audio_1700000000005', 'audio/ogg', 'audio/audio_1700000000005.ogg', 'audio/ogg', noise(20000, 5)],
    ['audio_1700000000006', 'application/octet-stream', 'audio/audio_1700000000006.bin', 'audio/mpeg', noise(5, 6)],
    ['audio_1700000000007', 'audio/ogg', 'audio/audio_1700000000007.ogg', 'audio/ogg', Buffer.alloc(0)],
    // Large enough to be deflated and re-encoded in several steps, and compressible.
    ['audio_1700000000008', 'audio/wav', 'audio/audio_1700000000008.wav', 'audio/wav',
        Buffer.from(Array.from({ length: 800000 }, (_, i) => `beat ${i >> 3};`).join('')).subarray(0, (7 << 20) + 2)],
];
const JSON_TEXT = JSON.stringify({ ...chaseExample(), name: 'Interop ✨ "quoted"' });
const AUDIO_IN = Object.fromEntries(AUDIO.map(([id, mime, , , bytes]) => [id, dataUrl(mime, bytes)]));
const AUDIO_OUT = Object.fromEntries(AUDIO.map(([id, , , mime, bytes]) => [id, dataUrl(mime, bytes)]));
const ENTRIES = ['project.json', ...AUDIO.map((a) => a[2])];

let dir;
before(() => { dir = mkdtempSync(join(tmpdir(), 'glw-interop-')); });
after(() => rmSync(dir, { recursive: true, force: true }));

// Python's view of an archive: its own integrity test and every entry's bytes.
const PY_READ = `
import base64, json, sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    print(json.dumps({"bad": z.testzip(), "names": z.namelist(),
                      "data": {n: base64.b64encode(z.read(n)).decode() for n in z.namelist()}}))
`;

function checkWithTools(file) {
    const t = run('unzip', ['-t', file]);
    assert.equal(t.status, 0, t.stdout + t.stderr);
    assert.match(t.stdout, /No errors detected/);
    const p = run('python3', ['-c', PY_READ, file]);
    assert.equal(p.status, 0, p.stderr);
    const py = JSON.parse(p.stdout);
    assert.equal(py.bad, null);
    assert.deepEqual([...py.names].sort(), [...ENTRIES].sort());
    assert.equal(Buffer.from(py.data['project.json'], 'base64').toString(), JSON_TEXT);
    for (const [, , entry, , bytes] of AUDIO) assert.deepEqual(Buffer.from(py.data[entry], 'base64'), bytes, entry);
}

describe('the studio\'s writers and readers understand each other', () => {
    test('back end -> page and back end -> back end', async () => {
        const file = join(dir, 'backend.glw');
        assert.equal(backendSave(file, JSON_TEXT, AUDIO_IN), 'Saved');
        const page = await parseGlwBytes(new Uint8Array(readFileSync(file)));
        assert.equal(page.projectJson, JSON_TEXT);
        assert.deepEqual(page.audioFiles, AUDIO_OUT);
        const back = backendLoad(file);
        assert.deepEqual(back, { projectJson: JSON_TEXT, audioFiles: AUDIO_OUT, filePath: file, error: '' });
        checkWithTools(file);
    });

    for (const compress of [false, true]) {
        test(`page (${compress ? 'deflated' : 'stored'}) -> back end`, async () => {
            const file = join(dir, `page-${compress}.glw`);
            writeFileSync(file, await createGlwBytes(JSON_TEXT, AUDIO_IN, { compress }));
            assert.deepEqual(backendLoad(file), { projectJson: JSON_TEXT, audioFiles: AUDIO_OUT, filePath: file, error: '' });
            checkWithTools(file);
        });
    }
});

describe('archives written by other tools are read by both readers', () => {
    let src;
    before(() => {
        src = join(dir, 'src');
        mkdirSync(join(src, 'audio'), { recursive: true });
        writeFileSync(join(src, 'project.json'), JSON_TEXT);
        for (const [, , entry, , bytes] of AUDIO) writeFileSync(join(src, entry), bytes);
    });

    // A tool's standard output saved as the archive.
    const toFile = (out, r) => {
        writeFileSync(out, r.stdout);
        return { status: r.status, stderr: r.stderr.toString() };
    };
    const PY_WRITE = `
import sys, zipfile
out, method, stream = sys.argv[1], int(sys.argv[2]), sys.argv[3] == "stream"
names = sys.argv[4:]
target = sys.stdout.buffer if stream else open(out, "wb")
with zipfile.ZipFile(target, "w", compression=method) as z:
    for n in names:
        with open(n, "rb") as f:
            z.writestr(n, f.read())
`;
    const makers = [
        ['Info-ZIP zip, stored', (out) => run('zip', ['-q', '-0', out, ...ENTRIES], { cwd: src })],
        ['Info-ZIP zip -6, deflated, with extra fields', (out) => run('zip', ['-q', '-6', out, ...ENTRIES], { cwd: src })],
        ['Info-ZIP zip -X -9', (out) => run('zip', ['-q', '-X', '-9', out, ...ENTRIES], { cwd: src })],
        ['Info-ZIP zip to a pipe (data descriptors)', (out) => toFile(out, spawnSync('zip', ['-q', '-6', '-', ...ENTRIES],
            { cwd: src, maxBuffer: BIG }))],
        ['Python zipfile, stored', (out) => run('python3', ['-c', PY_WRITE, out, '0', 'file', ...ENTRIES], { cwd: src })],
        ['Python zipfile, deflated', (out) => run('python3', ['-c', PY_WRITE, out, '8', 'file', ...ENTRIES], { cwd: src })],
        ['Python zipfile to a pipe, deflated (data descriptors)', (out) => toFile(out,
            spawnSync('python3', ['-c', PY_WRITE, '-', '8', 'stream', ...ENTRIES], { cwd: src, maxBuffer: BIG }))],
        ['Python zipfile to a pipe, stored (data descriptors)', (out) => toFile(out,
            spawnSync('python3', ['-c', PY_WRITE, '-', '0', 'stream', ...ENTRIES], { cwd: src, maxBuffer: BIG }))],
    ];
    makers.forEach(([what, make], i) => {
        test(what, async () => {
            const file = join(dir, `tool-${i}.glw`);
            const r = make(file);
            assert.equal(r.status, 0, r.stderr);
            const bytes = new Uint8Array(readFileSync(file));
            if (what.includes('data descriptors')) {
                // The local header of the first entry announces a descriptor (flag bit 3).
                assert.equal(bytes[6] & 0x08, 0x08);
            }
            const page = await parseGlwBytes(bytes);
            assert.equal(page.projectJson, JSON_TEXT);
            assert.deepEqual(page.audioFiles, AUDIO_OUT);
            assert.deepEqual(backendLoad(file), { projectJson: JSON_TEXT, audioFiles: AUDIO_OUT, filePath: file, error: '' });
        });
    });
});

describe('glowbard-compile reads project archives', () => {
    test('an archive compiles to the same show.bin as its project.json, from a file or standard input', async () => {
        const json = join(dir, 'show.json');
        writeFileSync(json, JSON_TEXT);
        const glw = join(dir, 'show.glw');
        writeFileSync(glw, await createGlwBytes(JSON_TEXT, AUDIO_IN, { compress: true }));
        const viaBackend = join(dir, 'backend-show.glw');
        assert.equal(backendSave(viaBackend, JSON_TEXT, AUDIO_IN), 'Saved');

        assert.equal(run(compileBin, [json, '-o', join(dir, 'a.bin')]).status, 0);
        assert.equal(run(compileBin, [glw, '-o', join(dir, 'b.bin')]).status, 0);
        assert.equal(run(compileBin, [viaBackend, '-o', join(dir, 'c.bin')]).status, 0);
        assert.equal(run(compileBin, ['-', '-o', join(dir, 'd.bin')], { input: readFileSync(glw) }).status, 0);
        const expected = readFileSync(join(dir, 'a.bin'));
        assert.ok(expected.length > 1808);
        for (const f of ['b.bin', 'c.bin', 'd.bin']) assert.deepEqual(readFileSync(join(dir, f)), expected, f);
    });

    test('an archive without a usable project.json fails and leaves the output alone', async () => {
        const out = join(dir, 'keep.bin');
        writeFileSync(out, 'previous');
        const rows = [
            ['no-project.glw', await zipFiles({ 'audio/a.mp3': new Uint8Array(3) }), /no readable project\.json/],
            ['broken.glw', Buffer.from('PK\x03\x04 not really'), /Failed to open zip: /],
            ['renamed.glw', Buffer.from('{"tracks":[]}'), /Failed to open zip: Not a zip archive/],
        ];
        for (const [name, bytes, message] of rows) {
            writeFileSync(join(dir, name), bytes);
            const r = run(compileBin, [join(dir, name), '-o', out]);
            assert.equal(r.status, 1, name);
            assert.match(r.stderr, message, name);
            assert.equal(readFileSync(out, 'utf8'), 'previous');
        }
    });
});
