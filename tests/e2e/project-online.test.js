// Project operations of the online version in Chromium, through the page's own
// buttons: save through a File System Access handle and as a download, reopen
// through the file input, export show.bin, auto-save without a handle, the
// export error when the generator module is missing, cancelled and failed
// loads, the status bar and the title link.

import { describe, it, before, after, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';

import { startStudio, ROOT } from './harness.js';
import { parseGlwBytes, createGlwBytes } from '../../frontend/src/core/glwFile.js';
import { PRODUCT_SITE_URL } from '../../frontend/src/ui/projectOperations.js';

const COMPILER = path.join(path.resolve(ROOT, process.env.GLOWBARD_BUILD_DIR || 'build'), 'studio', 'cli', 'glowbard-compile');
const GENERATOR_HINT = '(WASM binary generator unavailable; rebuild and deploy /src/wasm/bingen.wasm + bingen.js)';

let studio;
let tmp;
let wav; // bytes of a quarter second of a 440 Hz tone

before(async () => {
    tmp = await fs.mkdtemp(path.join(os.tmpdir(), 'glowbard-project-online-'));
    const file = path.join(tmp, 'tone.wav');
    execFileSync('sox', ['-n', '-r', '8000', '-c', '1', '-b', '16', file, 'synth', '0.25', 'sine', '440', 'vol', '0.5']);
    wav = await fs.readFile(file);
    studio = await startStudio();
});
after(async () => {
    await studio?.stop();
    if (tmp) await fs.rm(tmp, { recursive: true, force: true });
});
afterEach(async () => { await studio.closePages(); });

// ---------------------------------------------------------------------------
// Page helpers
// ---------------------------------------------------------------------------

/**
 * Opens the studio and records, in the page, every notice shown and every
 * result of the project service's operations. With `picker: false` the File
 * System Access pickers are removed before the page's scripts run.
 */
async function openStudio({ picker = true, clock = false } = {}) {
    const page = await studio.open({ clock });
    await page.evaluate((keepPickers) => {
        if (!keepPickers) {
            delete window.showSaveFilePicker;
            delete window.showOpenFilePicker;
        }
        const { errorHandler, projectService } = window.app;
        window.__notices = [];
        const show = errorHandler.showToast.bind(errorHandler);
        errorHandler.showToast = (message, type) => {
            window.__notices.push({ message, type, at: Date.now() });
            return show(message, type);
        };
        window.__results = [];
        for (const name of ['save', 'load', 'createNew', 'exportBinary']) {
            const original = projectService[name].bind(projectService);
            projectService[name] = async (...args) => {
                const result = await original(...args);
                window.__results.push({ op: name, ...result });
                return result;
            };
        }
    }, picker);
    return page;
}

/** Clicks a button and waits until the project service has answered. */
async function clickAndWait(page, id) {
    const before = await page.evaluate(() => window.__results.length);
    await page.click(`#${id}`);
    await page.waitForFunction((n) => window.__results.length > n, before);
    return page.evaluate(() => window.__results.at(-1));
}

const notices = (page) => page.evaluate(() => window.__notices.map(({ message, type }) => ({ message, type })));

/**
 * A user's show: a named project with an LED clip and an audio clip playing
 * the tone, which the audio engine has decoded (audio_1). Returns its data URL.
 */
async function makeShow(page, name = 'Glow Test') {
    return page.evaluate(async ({ bytes, name }) => {
        const { stateManager, audioService } = window.app;
        const file = new File([new Uint8Array(bytes)], 'tone.wav', { type: 'audio/wav' });
        await audioService.loadAudioFile(file, 'audio_1');
        stateManager.update((s) => {
            s.project.name = name;
            const audio = s.project.tracks.find((t) => t.type === 'audio');
            audio.clips.push({
                id: 'c_audio', type: 'audio', startTime: 0, duration: 250, bufferId: 'audio_1',
                props: { name: 'tone.wav', volume: 0.8, sourceData: 'data:audio/wav;base64,AAAA' },
            });
            const led = s.project.tracks.find((t) => t.type === 'led');
            led.clips.push({
                id: 'c_led', type: 'solid', startTime: 500, duration: 3000,
                props: { color: '#ff8800', brightness: 200 },
            });
            s.isDirty = true;
        });
        window.app.frames.flushNow();
        return audioService.getAudioSource('audio_1');
    }, { bytes: [...wav], name });
}

/** A stand-in File System Access save picker whose handles record what is written. */
async function stubSavePicker(page, { name = 'stub.glw', fail = null } = {}) {
    await page.evaluate(({ name, fail }) => {
        window.__picker = { calls: [], writes: [] };
        window.showSaveFilePicker = async (options) => {
            window.__picker.calls.push(JSON.parse(JSON.stringify(options)));
            if (fail) throw new DOMException('The user aborted a request.', fail);
            const handleName = options.suggestedName === 'show.bin' ? 'show.bin' : name;
            return {
                name: handleName,
                kind: 'file',
                async createWritable() {
                    const chunks = [];
                    return {
                        async write(data) { chunks.push(new Uint8Array(data instanceof Blob ? await data.arrayBuffer() : data)); },
                        async close() {
                            const all = chunks.flatMap((c) => [...c]);
                            window.__picker.writes.push({ name: handleName, bytes: all });
                        },
                    };
                },
            };
        };
    }, { name, fail });
}

const projectOf = (page) => page.evaluate(() => window.app.stateManager.get('project'));

/** What the status bar shows. */
// The read-outs as drawn once the frame that follows the last change has run.
const statusBar = (page) => page.evaluate(() => {
    window.app.frames.flushNow();
    const text = (id) => document.getElementById(id).textContent;
    return {
        project: text('status-project'),
        dirty: !document.getElementById('status-dirty').hidden,
        selection: text('status-selection'),
        snap: text('status-snap'),
        grid: text('status-grid'),
    };
});

/** The project document as it is saved: audio clips point at their archive entry, without sourceData. */
function savedForm(project) {
    const copy = structuredClone(project);
    for (const track of copy.tracks) {
        if (track.type !== 'audio') continue;
        for (const clip of track.clips) {
            clip.props.audioSrcPath = `audio/${clip.bufferId}.bin`;
            delete clip.props.sourceData;
        }
    }
    return copy;
}

// ---------------------------------------------------------------------------
// Saving
// ---------------------------------------------------------------------------

describe('saving a show', () => {
    it('writes a .glw through the save picker handle, and later saves through the remembered handle', async () => {
        const page = await openStudio();
        const dataURL = await makeShow(page);
        assert.match(dataURL, /^data:audio\/wav;base64,UklGR/);
        await stubSavePicker(page, { name: 'night.glw' });
        const shown = await projectOf(page);

        const result = await clickAndWait(page, 'btn-save');
        assert.deepEqual(result, { op: 'save', success: true, message: 'Project Saved', path: 'night.glw' });
        const picker = await page.evaluate(() => window.__picker);
        assert.deepEqual(picker.calls, [{
            suggestedName: 'myshow.glw',
            types: [{ description: 'Glowbard Project', accept: { 'application/zip': ['.glw'] } }],
        }]);
        assert.equal(picker.writes.length, 1);
        assert.equal(picker.writes[0].name, 'night.glw');

        const { projectJson, audioFiles } = await parseGlwBytes(new Uint8Array(picker.writes[0].bytes));
        assert.deepEqual(JSON.parse(projectJson), savedForm(shown));
        assert.deepEqual(audioFiles, { audio_1: dataURL });
        // The archive holds the tone's own bytes.
        assert.deepEqual(Buffer.from(dataURL.split(',')[1], 'base64'), wav);

        // The state keeps its clip as it was; the file is now the project's.
        const after = await page.evaluate(() => {
            const s = window.app.stateManager.state;
            return { filePath: s.filePath, isDirty: s.isDirty, sourceData: s.project.tracks[0].clips[0].props.sourceData };
        });
        assert.deepEqual(after, { filePath: 'night.glw', isDirty: false, sourceData: 'data:audio/wav;base64,AAAA' });
        assert.deepEqual(await notices(page), [{ message: 'Project Saved', type: 'success' }]);
        assert.equal(await page.textContent('#toast'), 'Project Saved');
        assert.deepEqual(await statusBar(page), {
            project: 'Glow Test', dirty: false, selection: 'Selection: none', snap: 'Snap: On', grid: 'Grid: 1s',
        });
        assert.equal(await page.title(), 'Glow Test - Glowbard Studio');

        // An edit, then Save again: no new prompt, written through the same handle.
        await page.evaluate(() => window.app.stateManager.update((s) => { s.project.name = 'Glow Test 2'; s.isDirty = true; }));
        assert.equal((await statusBar(page)).dirty, true);
        const again = await clickAndWait(page, 'btn-save');
        assert.equal(again.success, true);
        const picker2 = await page.evaluate(() => window.__picker);
        assert.equal(picker2.calls.length, 1, 'the remembered handle is used without asking again');
        assert.equal(picker2.writes.length, 2);
        const second = await parseGlwBytes(new Uint8Array(picker2.writes[1].bytes));
        assert.equal(JSON.parse(second.projectJson).name, 'Glow Test 2');
        assert.equal((await statusBar(page)).dirty, false);
        assert.deepEqual(page.errors.map(String), []);
    });

    it('writes through a real file handle; a manual save during an auto-save leaves one whole archive', async () => {
        const page = await openStudio();
        const dataURL = await makeShow(page);
        // The browser's own file system: the picker hands out a real, writable handle.
        await page.evaluate(async () => {
            const root = await navigator.storage.getDirectory();
            const handle = await root.getFileHandle('real.glw', { create: true });
            window.__picks = 0;
            window.showSaveFilePicker = async () => { window.__picks += 1; return handle; };
        });
        const readBack = async () => new Uint8Array(await page.evaluate(async () => {
            const root = await navigator.storage.getDirectory();
            const file = await (await root.getFileHandle('real.glw')).getFile();
            return [...new Uint8Array(await file.arrayBuffer())];
        }));
        const result = await clickAndWait(page, 'btn-save');
        assert.deepEqual(result, { op: 'save', success: true, message: 'Project Saved', path: 'real.glw' });
        const first = await parseGlwBytes(await readBack());
        assert.equal(JSON.parse(first.projectJson).name, 'Glow Test');
        assert.deepEqual(first.audioFiles, { audio_1: dataURL });

        // Two saves of different documents to the same file at once.
        const results = await page.evaluate(async () => {
            const { stateManager, projectService } = window.app;
            stateManager.update((s) => { s.project.name = 'By Auto-save'; s.isDirty = true; });
            const auto = window.app.autoSave.run();
            stateManager.update((s) => { s.project.name = 'By Hand'; s.isDirty = true; });
            const manual = projectService.save();
            const [, byHand] = await Promise.all([auto, manual]);
            return { byHand, picks: window.__picks, inFlight: window.app.autoSave.inFlight };
        });
        assert.deepEqual(results, { byHand: { success: true, message: 'Project Saved', path: 'real.glw' }, picks: 1, inFlight: false });
        const last = await parseGlwBytes(await readBack());
        assert.ok(['By Auto-save', 'By Hand'].includes(JSON.parse(last.projectJson).name), last.projectJson.slice(0, 80));
        assert.deepEqual(last.audioFiles, { audio_1: dataURL });
        assert.deepEqual(page.errors.map(String), []);
    });

    it('a cancelled save picker is "Save cancelled": one picker, no download, the show stays unsaved', async () => {
        const page = await openStudio();
        await makeShow(page);
        await stubSavePicker(page, { fail: 'AbortError' });
        let downloads = 0;
        page.on('download', () => { downloads += 1; });
        for (const button of ['btn-save-as', 'btn-save']) {
            const calls = await page.evaluate(() => window.__picker.calls.length);
            const result = await clickAndWait(page, button);
            assert.deepEqual(result, { op: 'save', success: false, message: 'Save cancelled' }, button);
            assert.equal(await page.evaluate(() => window.__picker.calls.length) - calls, 1, `${button}: one picker`);
        }
        await page.waitForTimeout(300);
        assert.equal(downloads, 0);
        assert.deepEqual(await page.evaluate(() => [window.app.stateManager.get('isDirty'), window.app.stateManager.get('filePath')]), [true, null]);
    });

    it('downloads the archive when the browser has no save picker', async () => {
        const page = await openStudio({ picker: false });
        const dataURL = await makeShow(page);
        const shown = await projectOf(page);

        // First save: the download's name; a path without ".glw" downloads as myshow.glw.
        const cases = [
            { setPath: null, expectName: 'myshow.glw', expectPath: 'myshow.glw' },
            { setPath: 'my-show', expectName: 'myshow.glw', expectPath: 'my-show' },
            { setPath: 'party.glw', expectName: 'party.glw', expectPath: 'party.glw' },
        ];
        for (const c of cases) {
            await page.evaluate((p) => window.app.stateManager.update((s) => { s.filePath = p; s.isDirty = true; }), c.setPath);
            const download = page.waitForEvent('download');
            const result = await clickAndWait(page, 'btn-save');
            const file = await download;
            assert.equal(file.suggestedFilename(), c.expectName, `file name for ${c.setPath}`);
            assert.deepEqual(result, { op: 'save', success: true, message: 'Project Saved', path: c.expectPath });
            const bytes = new Uint8Array(await fs.readFile(await file.path()));
            const { projectJson, audioFiles } = await parseGlwBytes(bytes);
            assert.deepEqual(JSON.parse(projectJson), savedForm(shown));
            assert.deepEqual(audioFiles, { audio_1: dataURL });
            // The page's archive is written uncompressed (method 0).
            assert.equal(Buffer.from(bytes).readUInt16LE(8), 0);
            assert.deepEqual(await page.evaluate(() => [window.app.stateManager.get('filePath'), window.app.stateManager.get('isDirty')]),
                [c.expectPath, false]);
        }
        assert.deepEqual(page.errors.map(String), []);
    });
});

// ---------------------------------------------------------------------------
// Opening
// ---------------------------------------------------------------------------

describe('opening a show', () => {
    it('reopens a saved show through the file input with its audio decoded again', async () => {
        // Save a show, then open it in a fresh page that has no open picker.
        const first = await openStudio({ picker: false });
        const dataURL = await makeShow(first, 'Reopened <b>Show</b>');
        const download = first.waitForEvent('download');
        await clickAndWait(first, 'btn-save');
        const archive = await fs.readFile(await (await download).path());
        const saved = savedForm(await projectOf(first));
        await first.close();

        const page = await openStudio({ picker: false });
        // Something to undo, so that clearing the history shows.
        await page.evaluate(() => window.app.stateManager.update((s) => { s.project.name = 'Scratch'; s.isDirty = true; }));
        assert.equal(await page.evaluate(() => window.app.stateManager.getHistoryInfo().canUndo), true);

        const chooser = page.waitForEvent('filechooser');
        await page.click('#btn-open');
        const fileChooser = await chooser;
        // The chooser offers one .glw file; the input stays off-screen.
        assert.equal(fileChooser.isMultiple(), false);
        const input = await fileChooser.element().evaluate((el) => ({
            accept: el.accept, inPage: el.isConnected, left: el.getBoundingClientRect().right <= 0,
        }));
        assert.deepEqual(input, { accept: '.glw,application/zip', inPage: true, left: true });
        await fileChooser.setFiles({ name: 'party.glw', mimeType: 'application/zip', buffer: archive });
        await page.waitForFunction(() => window.__results.some((r) => r.op === 'load'));

        const state = await page.evaluate(() => {
            const { stateManager, audioService } = window.app;
            const s = stateManager.state;
            const buffer = s.assets.audio_1;
            return {
                result: window.__results.at(-1),
                project: s.project,
                filePath: s.filePath,
                isDirty: s.isDirty,
                autoSaveEnabled: s.autoSaveEnabled,
                history: stateManager.getHistoryInfo(),
                decoded: buffer instanceof AudioBuffer,
                duration: buffer && buffer.duration,
                dataURL: audioService.getAudioSource('audio_1'),
                inputsLeft: document.querySelectorAll('input[type=file]:not(#inspector-file)').length,
                title: document.title,
            };
        });
        assert.deepEqual(state.result, { op: 'load', success: true, message: 'Project Loaded' });
        assert.deepEqual(state.project, saved);
        assert.equal(state.filePath, 'party.glw');
        assert.equal(state.isDirty, false);
        assert.equal(state.autoSaveEnabled, true);
        assert.equal(state.decoded, true);
        assert.ok(Math.abs(state.duration - 0.25) < 0.002, `duration ${state.duration}`);
        assert.equal(state.dataURL, dataURL);
        assert.equal(state.inputsLeft, 0, 'the file input is removed');
        assert.deepEqual(state.history, { undoCount: 0, redoCount: 0, canUndo: false, canRedo: false });
        assert.equal(state.title, 'Reopened <b>Show</b> - Glowbard Studio');

        assert.deepEqual(await notices(page), [{ message: 'Project Loaded', type: 'success' }]);
        assert.equal(await page.textContent('#toast'), 'Project Loaded');
        const bar = await statusBar(page);
        assert.equal(bar.project, 'Reopened <b>Show</b>');
        assert.equal(bar.dirty, false);
        assert.equal(await page.locator('#status-project b').count(), 0, 'the name is plain text');
        assert.equal(await page.textContent('#status-history'), 'History: 0');
        assert.deepEqual(page.errors.map(String), []);
    });

    it('shows nothing when the load is cancelled', async () => {
        const cases = [
            {
                name: 'open picker dismissed',
                picker: true,
                arrange: (page) => page.evaluate(() => {
                    window.showOpenFilePicker = async () => { throw new DOMException('The user aborted a request.', 'AbortError'); };
                }),
                act: (page) => clickAndWait(page, 'btn-open'),
            },
            {
                name: 'file chooser dismissed',
                picker: false,
                arrange: async () => {},
                act: async (page) => {
                    const chooser = page.waitForEvent('filechooser');
                    const before = await page.evaluate(() => window.__results.length);
                    await page.click('#btn-open');
                    const fc = await chooser;
                    // What the browser sends when its chooser is closed without a choice.
                    await fc.element().evaluate((el) => el.dispatchEvent(new Event('cancel')));
                    await page.waitForFunction((n) => window.__results.length > n, before);
                    return page.evaluate(() => window.__results.at(-1));
                },
            },
        ];
        for (const c of cases) {
            const page = await openStudio({ picker: c.picker });
            await makeShow(page);
            const before = await projectOf(page);
            await c.arrange(page);
            const result = await c.act(page);
            assert.deepEqual(result, { op: 'load', success: false, message: 'Load cancelled' }, c.name);
            assert.deepEqual(await notices(page), [], c.name);
            assert.deepEqual(await projectOf(page), before, c.name);
            assert.equal(await page.evaluate(() => document.querySelectorAll('input[type=file]:not(#inspector-file)').length), 0, c.name);
            await page.close();
        }
    });

    it('shows "Failed to load .glw: ..." for a file that is too large or not a project archive', async () => {
        const noProject = await createGlwBytes('{}', {});
        // An archive whose only entry is not project.json.
        const noJson = Buffer.from(noProject);
        const nameAt = noJson.indexOf('project.json');
        noJson.write('projectXjson', nameAt);
        noJson.write('projectXjson', noJson.indexOf('project.json', nameAt + 1));
        const cases = [
            { name: 'random bytes', bytes: Buffer.from('this is not a zip archive at all, just text'), expect: /^Failed to load \.glw: .+/ },
            { name: 'cut short', bytes: Buffer.from(noProject).subarray(0, 40), expect: /^Failed to load \.glw: .+/ },
            { name: 'no project.json', bytes: noJson, expect: /^Failed to load \.glw: Invalid \.glw: missing project\.json$/ },
        ];
        const page = await openStudio({ picker: false });
        for (const c of cases) {
            const chooser = page.waitForEvent('filechooser');
            const before = await page.evaluate(() => window.__results.length);
            await page.click('#btn-open');
            await (await chooser).setFiles({ name: 'broken.glw', mimeType: 'application/zip', buffer: c.bytes });
            await page.waitForFunction((n) => window.__results.length > n, before);
            const result = await page.evaluate(() => window.__results.at(-1));
            assert.equal(result.success, false, c.name);
            assert.match(result.message, c.expect, c.name);
            const shown = await page.evaluate(() => window.__notices.at(-1));
            assert.deepEqual({ message: shown.message, type: shown.type }, { message: result.message, type: 'error' }, c.name);
            assert.equal(await page.textContent('#toast'), result.message, c.name);
        }

        // Larger than 500 MB: refused before a byte is read.
        await page.evaluate(() => {
            window.__read = false;
            const file = {
                name: 'huge.glw',
                size: 524288001,
                arrayBuffer: async () => { window.__read = true; return new ArrayBuffer(0); },
            };
            window.showOpenFilePicker = async () => [{ name: 'huge.glw', kind: 'file', getFile: async () => file }];
        });
        const result = await clickAndWait(page, 'btn-open');
        assert.deepEqual(result, { op: 'load', success: false, message: 'Failed to load .glw: Project file too large (max 500MB)' });
        assert.equal(await page.evaluate(() => window.__read), false);
        assert.equal(await page.textContent('#toast'), 'Failed to load .glw: Project file too large (max 500MB)');
        assert.equal(await page.evaluate(() => document.getElementById('toast').dataset.type), 'error');
        // The show is untouched by the failed loads.
        assert.equal(await page.evaluate(() => window.app.stateManager.get('project.name')), 'My Show');
    });
});

// ---------------------------------------------------------------------------
// Export
// ---------------------------------------------------------------------------

describe('exporting show.bin', () => {
    it('downloads show.bin with the bytes that glowbard-compile makes of the same document', async () => {
        const page = await openStudio({ picker: false });
        await makeShow(page);
        const json = await page.evaluate(() => JSON.stringify(window.app.stateManager.get('project')));
        const input = path.join(tmp, 'export.json');
        const expectedFile = path.join(tmp, 'expected.bin');
        await fs.writeFile(input, json);
        execFileSync(COMPILER, [input, '-o', expectedFile]);
        const expected = await fs.readFile(expectedFile);

        const modal = [];
        await page.exposeFunction('__modal', (v) => modal.push(v));
        await page.evaluate(() => {
            const el = document.getElementById('export-modal');
            new MutationObserver(() => window.__modal(el.getAttribute('aria-hidden'))).observe(el, { attributes: true });
        });
        const download = page.waitForEvent('download');
        const result = await clickAndWait(page, 'btn-export-bin');
        const file = await download;
        assert.deepEqual(result, { op: 'exportBinary', success: true, message: 'Binary Exported' });
        assert.equal(file.suggestedFilename(), 'show.bin');
        assert.deepEqual(await fs.readFile(await file.path()), expected);
        assert.deepEqual(await notices(page), [{ message: 'Binary Exported', type: 'success' }]);
        assert.deepEqual(modal, ['false', 'true'], 'the export dialog is shown while compiling, then hidden');
        assert.deepEqual(page.errors.map(String), []);
    });

    it('writes show.bin through the save picker; a cancelled picker is "Cancelled"', async () => {
        const page = await openStudio();
        await makeShow(page);
        const json = await page.evaluate(() => JSON.stringify(window.app.stateManager.get('project')));
        await fs.writeFile(path.join(tmp, 'export2.json'), json);
        execFileSync(COMPILER, [path.join(tmp, 'export2.json'), '-o', path.join(tmp, 'expected2.bin')]);
        const expected = await fs.readFile(path.join(tmp, 'expected2.bin'));

        await stubSavePicker(page);
        const ok = await clickAndWait(page, 'btn-export-bin');
        assert.deepEqual(ok, { op: 'exportBinary', success: true, message: 'Binary Exported' });
        const picker = await page.evaluate(() => window.__picker);
        assert.deepEqual(picker.calls, [{
            suggestedName: 'show.bin',
            types: [{ description: 'Glowbard Binary', accept: { 'application/octet-stream': ['.bin'] } }],
        }]);
        assert.deepEqual(Buffer.from(picker.writes[0].bytes), expected);

        await stubSavePicker(page, { fail: 'AbortError' });
        const cancelled = await clickAndWait(page, 'btn-export-bin');
        assert.deepEqual(cancelled, { op: 'exportBinary', success: false, message: 'Cancelled' });
        assert.deepEqual((await notices(page)).at(-1), { message: 'Cancelled', type: 'error' });

        // Any other picker failure falls back to the download.
        await stubSavePicker(page, { fail: 'SecurityError' });
        const download = page.waitForEvent('download');
        const fallback = await clickAndWait(page, 'btn-export-bin');
        assert.equal(fallback.success, true);
        assert.deepEqual(await fs.readFile(await (await download).path()), expected);
    });

    it('names the missing generator module in the error notice', async () => {
        const cases = [
            // Either build of the module (the page takes the SIMD one where the engine has SIMD).
            { missing: 'bingen*.wasm', cause: 'Failed to fetch WASM: 404 Not Found' },
            { missing: 'bingen.js', cause: /^Failed to load .*\/src\/wasm\/bingen\.js$/ },
        ];
        for (const c of cases) {
            const page = await openStudio({ picker: false });
            await page.route(`**/src/wasm/${c.missing}`, (route) => route.fulfill({ status: 404, body: '' }));
            await makeShow(page);
            let downloads = 0;
            page.on('download', () => { downloads += 1; });
            const result = await clickAndWait(page, 'btn-export-bin');
            assert.equal(result.success, false, c.missing);
            assert.ok(result.message.startsWith('Error: '), result.message);
            assert.ok(result.message.endsWith(` ${GENERATOR_HINT}`), result.message);
            const cause = result.message.slice('Error: '.length, -GENERATOR_HINT.length - 1);
            if (typeof c.cause === 'string') assert.equal(cause, c.cause);
            else assert.match(cause, c.cause);
            const shown = await page.evaluate(() => ({ text: document.getElementById('toast').textContent, type: document.getElementById('toast').dataset.type }));
            assert.deepEqual(shown, { text: result.message, type: 'error' });
            assert.equal(await page.getAttribute('#export-modal', 'aria-hidden'), 'true');
            assert.equal(downloads, 0);

            // Once the module is served again, the next export works.
            await page.unroute(`**/src/wasm/${c.missing}`);
            const download = page.waitForEvent('download');
            const retry = await clickAndWait(page, 'btn-export-bin');
            assert.equal(retry.success, true, `${c.missing}: ${retry.message}`);
            assert.equal((await download).suggestedFilename(), 'show.bin');
            await page.close();
        }
    });
});

// ---------------------------------------------------------------------------
// Auto-save
// ---------------------------------------------------------------------------

describe('auto-save in the browser', () => {
    it('skips without a file handle, never prompts, and shows the reason at most once per 15 s; with a handle it writes', async () => {
        const page = await openStudio({ clock: true });
        await stubSavePicker(page, { name: 'auto.glw' });
        let downloads = 0;
        page.on('download', () => { downloads += 1; });
        await page.evaluate(() => {
            const backend = window.app.projectService.backend;
            const original = backend.saveProjectToPath.bind(backend);
            window.__autoSaves = [];
            backend.saveProjectToPath = async (...args) => {
                const answer = await original(...args);
                window.__autoSaves.push({ path: args[0], options: args[3], answer, at: Date.now() });
                return answer;
            };
        });
        // The page clock stands still from here on; only runFor moves it.
        const start = (await page.evaluate(() => Date.now())) + 1000;
        await page.clock.pauseAt(start);
        // A project that has a path but whose file this page never got a handle for.
        await page.evaluate(() => window.app.stateManager.update((s) => { s.filePath = 'auto.glw'; s.isDirty = true; s.project.name = 'Auto'; }));

        await page.clock.runFor(1999);
        assert.equal(await page.evaluate(() => window.__autoSaves.length), 0, 'nothing before 2000 ms');
        await page.clock.runFor(1);
        await page.waitForFunction(() => window.__autoSaves.length === 1);
        const firstRun = await page.evaluate(() => window.__autoSaves[0]);
        assert.deepEqual({ ...firstRun, at: firstRun.at - start }, {
            path: 'auto.glw', options: { allowPrompt: false }, answer: { status: 'error', message: 'Auto-save skipped: no file handle available' }, at: 2000,
        });

        // It keeps trying every 2 s while dirty; the notice comes at most once in 15 s.
        for (let t = 2000; t < 20000; t += 1000) await page.clock.runFor(1000);
        const runs = await page.evaluate(() => window.__autoSaves.map((r) => r.at));
        assert.deepEqual(runs.map((at) => at - start), [2000, 4000, 6000, 8000, 10000, 12000, 14000, 16000, 18000, 20000]);
        const shown = await page.evaluate(() => window.__notices);
        assert.deepEqual(shown.map((n) => ({ message: n.message, type: n.type, at: n.at - start })), [
            { message: 'Auto-save skipped: no file handle available', type: 'info', at: 2000 },
            { message: 'Auto-save skipped: no file handle available', type: 'info', at: 18000 },
        ]);
        assert.deepEqual(await page.evaluate(() => window.__picker.calls), [], 'auto-save never prompts');
        assert.equal(downloads, 0);
        assert.equal(await page.evaluate(() => window.app.stateManager.get('isDirty')), true);

        // Save As gives the page a handle; the next change is auto-saved through it.
        const saved = await clickAndWait(page, 'btn-save-as');
        assert.deepEqual(saved, { op: 'save', success: true, message: 'Project Saved', path: 'auto.glw' });
        await page.evaluate(() => window.app.stateManager.update((s) => { s.project.name = 'Auto 2'; s.isDirty = true; }));
        const noticesBefore = await page.evaluate(() => window.__notices.length);
        await page.clock.runFor(2000);
        await page.waitForFunction(() => window.__picker.writes.length === 2);
        const writes = await page.evaluate(() => window.__picker.writes);
        assert.equal(JSON.parse((await parseGlwBytes(new Uint8Array(writes[1].bytes))).projectJson).name, 'Auto 2');
        assert.equal(await page.evaluate(() => window.app.stateManager.get('isDirty')), false);
        assert.equal(await page.evaluate(() => window.__picker.calls.length), 1, 'only Save As asked');
        assert.equal(await page.evaluate(() => window.__notices.length), noticesBefore, 'a silent save shows nothing');
        // The status bar draws at the next display frame, which the paused clock gives only when moved.
        await page.clock.runFor(50);
        assert.equal((await statusBar(page)).dirty, false);
        assert.deepEqual(page.errors.map(String), []);
    });
});

// ---------------------------------------------------------------------------
// Status bar and title link
// ---------------------------------------------------------------------------

describe('status bar', () => {
    it('shows the name, the dirty mark, the selection, snap and grid', async () => {
        const page = await openStudio();
        await makeShow(page);
        // Each case changes the state; the status bar follows the store at the next frame.
        const cases = [
            { change: { selection: [] }, expect: { selection: 'Selection: none' } },
            { change: { selection: ['c_led'] }, expect: { selection: 'Selection: solid · 00:00.50–00:03.50 (3.00 s)' } },
            { change: { selection: ['c_audio'] }, expect: { selection: 'Selection: audio · 00:00.00–00:00.25 (0.25 s)' } },
            { change: { selection: ['gone'] }, expect: { selection: 'Selection: clip' } },
            { change: { selection: ['c_led', 'c_audio'] }, expect: { selection: 'Selection: 2 clips · 00:00.00–00:03.50 (3.50 s)' } },
            { change: { snap: false }, expect: { snap: 'Snap: Off' } },
            { change: { snap: true }, expect: { snap: 'Snap: On' } },
            { change: { grid: 250 }, expect: { grid: 'Grid: 250ms' } },
            { change: { grid: 2000 }, expect: { grid: 'Grid: 2s' } },
            { change: { grid: 1500 }, expect: { grid: 'Grid: 1500ms' } },
            { change: { grid: 0 }, expect: { grid: 'Grid: —' } },
            { change: { grid: -5 }, expect: { grid: 'Grid: —' } },
            { change: { grid: 1000 }, expect: { grid: 'Grid: 1s' } },
            { change: { name: '' }, expect: { project: 'Untitled' } },
            { change: { name: '<i>x</i> & y' }, expect: { project: '<i>x</i> & y' } },
            { change: { dirty: false }, expect: { dirty: false } },
            { change: { dirty: true }, expect: { dirty: true } },
        ];
        for (const c of cases) {
            await page.evaluate(({ change }) => {
                const { stateManager } = window.app;
                if ('name' in change) stateManager.update((s) => { s.project.name = change.name; });
                if ('dirty' in change) stateManager.update((s) => { s.isDirty = change.dirty; }, { skipHistory: true });
                stateManager.update((s) => {
                    if ('selection' in change) s.selection = change.selection;
                    if ('snap' in change) s.ui.snapEnabled = change.snap;
                    if ('grid' in change) s.ui.gridSize = change.grid;
                }, { skipHistory: true });
                window.app.frames.flushNow();
            }, c);
            const bar = await statusBar(page);
            for (const [key, value] of Object.entries(c.expect)) assert.equal(bar[key], value, `${JSON.stringify(c.change)}: ${key}`);
        }
        assert.equal(await page.locator('#status-project i').count(), 0, 'the name is plain text');
    });

    it('Settings clears the selection and the selected cue', async () => {
        const page = await openStudio();
        await makeShow(page);
        await page.evaluate(() => {
            window.app.stateManager.update((s) => { s.selection = ['c_led']; s.ui.selectedCue = 'A'; }, { skipHistory: true });
            window.app.frames.flushNow();
        });
        assert.equal((await statusBar(page)).selection, 'Selection: solid · 00:00.50–00:03.50 (3.00 s) + Cue A');
        const historyBefore = await page.evaluate(() => window.app.stateManager.getHistoryInfo());
        await page.click('#btn-settings');
        const after = await page.evaluate(() => ({
            selection: window.app.stateManager.get('selection'),
            cue: window.app.stateManager.get('ui.selectedCue'),
            history: window.app.stateManager.getHistoryInfo(),
        }));
        assert.deepEqual(after, { selection: [], cue: null, history: historyBefore });
        assert.equal((await statusBar(page)).selection, 'Selection: none');
    });

    it('New resets the show and the status bar', async () => {
        const page = await openStudio();
        await makeShow(page);
        await page.evaluate(() => window.app.stateManager.update((s) => { s.isDirty = false; s.selection = ['c_led']; }, { skipHistory: true }));
        const result = await clickAndWait(page, 'btn-new');
        assert.deepEqual(result, { op: 'createNew', success: true, message: 'New Project Created' });
        const state = await page.evaluate(() => {
            const s = window.app.stateManager.state;
            return { name: s.project.name, clips: s.project.tracks.flatMap((t) => t.clips).length, assets: Object.keys(s.assets), filePath: s.filePath };
        });
        assert.deepEqual(state, { name: 'My Show', clips: 0, assets: [], filePath: null });
        assert.deepEqual(await statusBar(page), {
            project: 'My Show', dirty: false, selection: 'Selection: none', snap: 'Snap: On', grid: 'Grid: 1s',
        });
        assert.deepEqual(await notices(page), [{ message: 'New Project Created', type: 'success' }]);
    });
});

describe('online title link', () => {
    it('opens the product site in a new tab without opener or referrer', async () => {
        const page = await openStudio();
        const look = await page.evaluate(() => {
            const el = document.getElementById('app-title');
            return { cursor: getComputedStyle(el).cursor, tooltip: el.title };
        });
        assert.equal(look.cursor, 'pointer');
        assert.ok(look.tooltip.includes(PRODUCT_SITE_URL), look.tooltip);

        await studio.context.route(`${PRODUCT_SITE_URL}**`, (route) => route.fulfill({
            status: 200, contentType: 'text/html', body: '<!doctype html><title>site</title>',
        }));
        try {
            const opened = studio.context.waitForEvent('page');
            await page.click('#app-title');
            const tab = await opened;
            await tab.waitForLoadState('domcontentloaded');
            const seen = await tab.evaluate(() => ({ url: location.href, opener: window.opener, referrer: document.referrer }));
            assert.deepEqual(seen, { url: PRODUCT_SITE_URL, opener: null, referrer: '' });
            assert.equal(page.url().startsWith(studio.url), true, 'the studio stays where it is');
            await tab.close();
        } finally {
            await studio.context.unroute(`${PRODUCT_SITE_URL}**`);
        }
    });

    it('is not a link in the desktop program', async () => {
        const page = await studio.open({ deskhost: true });
        const look = await page.evaluate(() => {
            const el = document.getElementById('app-title');
            return { kind: window.app.projectService.backend.kind, cursor: getComputedStyle(el).cursor, tooltip: el.title };
        });
        assert.equal(look.kind, 'deskhost');
        assert.notEqual(look.cursor, 'pointer');
        assert.equal(look.tooltip, '');
    });
});
