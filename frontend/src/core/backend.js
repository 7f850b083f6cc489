// The back-end adapter: one set of operations over either the desktop program's
// bound App (kind "deskhost") or what a plain browser can do itself (kind "online").
//
// Writing a project, a show or an export and uploading a show resolve to a
// Result {status, message}: status 'ok', 'cancelled' (the user closed the
// dialog) or 'error'; message the text to show, '' for a plain "done". The
// desktop program answers these with texts fixed by its contract (studio/app);
// readDeskAnswer is the one place that reads them, so nothing above this file
// compares answer texts.

import * as generator from './binaryGeneratorWasm.js';
import { messageOf } from './ErrorHandler.js';

const LOADER_SCRIPT = 'bingen.js';
const DEFAULT_PROJECT_NAME = 'myshow.glw';
const MAX_PROJECT_BYTES = 500 * 1024 * 1024;
const PROJECT_TYPE = { description: 'Glowbard Project', accept: { 'application/zip': ['.glw'] } };
const BINARY_TYPE = { description: 'Glowbard Binary', accept: { 'application/octet-stream': ['.bin'] } };

export const RESULT = Object.freeze({ OK: 'ok', CANCELLED: 'cancelled', ERROR: 'error' });

const result = (status, message = '') => Object.freeze({ status, message });
const errorResult = (err) => result(RESULT.ERROR, `Error: ${messageOf(err)}`);

// The desktop program's answers: "Saved" (project written) and "OK" (show or
// export written) say only that it worked; "Success! …" worked with details
// to show (a show compiled by the back end, an upload); "Cancelled" and
// "Export cancelled" are a closed dialog; every other text is a failure,
// worded by the back end.
const DESK_DONE = new Set(['Saved', 'OK']);
const DESK_CANCELLED = new Set(['Cancelled', 'Export cancelled']);
const DESK_SUCCESS_PREFIX = 'Success';

/** A desktop answer text as a Result; anything but a text is an error. */
export function readDeskAnswer(answer) {
    if (typeof answer !== 'string') return result(RESULT.ERROR, 'No answer from the desktop program');
    if (DESK_DONE.has(answer)) return result(RESULT.OK);
    if (answer.startsWith(DESK_SUCCESS_PREFIX)) return result(RESULT.OK, answer);
    if (DESK_CANCELLED.has(answer)) return result(RESULT.CANCELLED, answer);
    return result(RESULT.ERROR, answer);
}

// Why the device was not reset after an upload ("upload:manual-eject"'s
// `reason`): "PORT_LOCKED:<port>" (another program holds the serial port),
// "RESET_FAILED" (no reply), otherwise the back end's own words.
const PORT_LOCKED_PREFIX = 'PORT_LOCKED:';

/** {cause: 'port-locked' | 'no-reply' | 'other', port, message} of a reset failure. */
export function readResetFailure(reason) {
    const text = typeof reason === 'string' ? reason : '';
    if (text.startsWith(PORT_LOCKED_PREFIX)) return { cause: 'port-locked', port: text.slice(PORT_LOCKED_PREFIX.length).split(':')[0], message: '' };
    if (text === 'RESET_FAILED') return { cause: 'no-reply', port: '', message: '' };
    return { cause: 'other', port: '', message: text };
}

function setDialogOpen(id, open) {
    const el = typeof document !== 'undefined' ? document.getElementById(id) : null;
    if (el) el.setAttribute('aria-hidden', open ? 'false' : 'true');
}

/** Where the desktop page posts an audio file for the back end to keep. */
export const AUDIO_UPLOAD_URI = 'glowbard://app/audio';

/** Desktop adapter over the shell's bound App (window.deskhost.App). */
export function createDeskhostBackend(app, deps = {}) {
    const gen = deps.generator || generator;
    return {
        kind: 'deskhost',
        capabilities: { fileIO: true, exportBinary: true, upload: true, picoStatus: true },
        requestSavePath: () => app.RequestSavePath(),
        saveProjectToPath: async (path, json, audio) => readDeskAnswer(await app.SaveProjectToPath(path, json, audio)),
        // The file as saved, kept as PATH.bak before auto-save first overwrites it.
        keepBackup: async (path) => (typeof app.KeepBackup === 'function' ? readDeskAnswer(await app.KeepBackup(path)) : result(RESULT.OK)),
        loadProject: () => app.LoadProject(),
        // Audio of an opened project is held by the back end and named by
        // address; the page says when it has let go of one.
        releaseAudio: (url) => (typeof app.ReleaseAudio === 'function' ? app.ReleaseAudio(url) : undefined),
        // A file the user loads goes to the back end as bytes, which answers its
        // address. Its bytes are read here first: the web view ends the program
        // when a file itself is posted to the program's own scheme.
        keepAudio: async (file) => {
            const answer = await (deps.fetch || globalThis.fetch)(AUDIO_UPLOAD_URI, {
                method: 'POST', body: await file.arrayBuffer(), headers: { 'Content-Type': file.type || 'application/octet-stream' },
            });
            const text = await answer.text();
            if (answer.status !== 201) throw new Error(text.replace(/^Error: /, '') || `the audio was not kept (${answer.status})`);
            return text;
        },
        // A file handed to the program from outside: taken once, then read by its id.
        takeOpenRequest: () => (typeof app.TakeOpenRequest === 'function' ? app.TakeOpenRequest() : null),
        loadRequestedProject: (id) => app.LoadRequestedProject(id),
        // Compiled in the page and written by the back end; when anything on that
        // path fails, the back end compiles the show itself.
        async saveBinary(json) {
            try {
                const { base64 } = await gen.generateBinaryBase64Async(JSON.parse(json));
                return readDeskAnswer(await app.SaveBinaryData(base64));
            } catch (err) {
                console.warn('Page-side compile failed, compiling in the back end:', err);
                try {
                    return readDeskAnswer(await app.SaveBinary(json));
                } catch (err2) {
                    return errorResult(err2);
                }
            }
        },
        uploadToPico: async (json) => readDeskAnswer(await app.UploadToPico(json)),
        getPicoConnectionStatus: () => app.GetPicoConnectionStatus(),
        // Exports of the binary inspector: the back end's save dialog and
        // whole-file write; a back end without it offers a download.
        async saveTextFile(fileName, text, type) {
            if (typeof app.SaveTextFile !== 'function') {
                downloadBytes(text, fileName, type);
                return result(RESULT.OK);
            }
            try {
                return readDeskAnswer(await app.SaveTextFile(fileName, text));
            } catch (err) {
                return errorResult(err);
            }
        },
    };
}

function downloadBytes(bytes, fileName, type) {
    const url = URL.createObjectURL(new Blob([bytes], { type }));
    const a = document.createElement('a');
    a.href = url;
    a.download = fileName;
    a.style.display = 'none';
    document.body.appendChild(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(url), 1000);
}

const CANCELLED = Symbol('cancelled');

/** Browser adapter: File System Access pickers where available, downloads and a file input elsewhere. */
export function createOnlineBackend(deps = {}) {
    const gen = deps.generator || generator;
    const win = deps.window || globalThis;
    const handles = new Map(); // file name -> handle, for the life of the page
    // The project file last saved or opened: the pickers open in its folder.
    let projectHandle = null;
    const keepProject = (handle) => {
        handles.set(handle.name, handle);
        projectHandle = handle;
    };
    const startIn = () => (projectHandle ? { startIn: projectHandle } : {});
    const glw = () => deps.glwFile || import('./glwFile.js');

    // The chosen handle; CANCELLED when the user dismissed the picker (no
    // download then: they said no); null without a picker or when it failed
    // (a download stands in).
    async function pickSaveHandle(suggestedName, type) {
        if (typeof win.showSaveFilePicker !== 'function') return null;
        try {
            return await win.showSaveFilePicker({ suggestedName, types: [type], ...startIn() });
        } catch (err) {
            return err && err.name === 'AbortError' ? CANCELLED : null;
        }
    }

    // Resolves with {file, handle} or null when nothing was chosen.
    async function pickOpenFile() {
        if (typeof win.showOpenFilePicker === 'function') {
            try {
                const [handle] = await win.showOpenFilePicker({ multiple: false, types: [PROJECT_TYPE], ...startIn() });
                return { file: await handle.getFile(), handle };
            } catch {
                return null;
            }
        }
        return new Promise((resolve) => {
            const input = document.createElement('input');
            input.type = 'file';
            input.accept = '.glw,application/zip';
            input.style.position = 'fixed';
            input.style.left = '-10000px';
            input.addEventListener('change', () => {
                const file = input.files && input.files[0];
                input.remove();
                resolve(file ? { file, handle: null } : null);
            });
            // A dismissed chooser ends the load as cancelled.
            input.addEventListener('cancel', () => {
                input.remove();
                resolve(null);
            });
            document.body.appendChild(input);
            input.click();
        });
    }

    async function writeThrough(handle, bytes) {
        const writable = await handle.createWritable();
        await writable.write(bytes);
        await writable.close();
    }

    return {
        kind: 'online',
        capabilities: { fileIO: true, exportBinary: true, upload: false, picoStatus: false },

        async requestSavePath() {
            const handle = await pickSaveHandle(DEFAULT_PROJECT_NAME, PROJECT_TYPE);
            if (handle === CANCELLED) return null;
            if (handle) {
                keepProject(handle);
                return handle.name;
            }
            return DEFAULT_PROJECT_NAME;
        },

        async saveProjectToPath(path, json, audio, options = {}) {
            const allowPrompt = options.allowPrompt !== false;
            let handle = handles.get(path) || null;
            if (!handle && allowPrompt && typeof win.showSaveFilePicker === 'function') {
                handle = await pickSaveHandle(path || DEFAULT_PROJECT_NAME, PROJECT_TYPE);
                if (handle === CANCELLED) return result(RESULT.CANCELLED, 'Save cancelled');
                if (handle) keepProject(handle);
            }
            if (!handle && !allowPrompt) return result(RESULT.ERROR, 'Auto-save skipped: no file handle available');
            try {
                const { createGlwBytes } = await glw();
                const bytes = await createGlwBytes(json, audio, { compress: false });
                if (handle) {
                    await writeThrough(handle, bytes);
                } else {
                    const name = typeof path === 'string' && path.endsWith('.glw') ? path : DEFAULT_PROJECT_NAME;
                    downloadBytes(bytes, name, 'application/zip');
                }
                return result(RESULT.OK);
            } catch (err) {
                return errorResult(err);
            }
        },

        async loadProject() {
            const picked = await pickOpenFile();
            if (!picked) return { error: 'Cancelled' };
            try {
                const { file, handle } = picked;
                if (handle) keepProject(handle);
                if (file.size > MAX_PROJECT_BYTES) throw new Error('Project file too large (max 500MB)');
                const { parseGlwBytes } = await glw();
                const { projectJson, audioFiles } = await parseGlwBytes(new Uint8Array(await file.arrayBuffer()));
                return { projectJson, audioFiles, filePath: file.name, error: '' };
            } catch (err) {
                return { error: `Failed to load .glw: ${messageOf(err)}` };
            }
        },

        async saveBinary(json) {
            let bytes;
            setDialogOpen('export-modal', true);
            try {
                ({ bytes } = await gen.generateBinaryBytesAsync(JSON.parse(json)));
                setDialogOpen('export-modal', false);
                if (typeof win.showSaveFilePicker === 'function') {
                    try {
                        const handle = await win.showSaveFilePicker({ suggestedName: 'show.bin', types: [BINARY_TYPE], ...startIn() });
                        await writeThrough(handle, bytes);
                        return result(RESULT.OK);
                    } catch (err) {
                        if (err && err.name === 'AbortError') return result(RESULT.CANCELLED, 'Cancelled');
                        // Anything else: offer the file as a download instead.
                    }
                }
                downloadBytes(bytes, 'show.bin', 'application/octet-stream');
                return result(RESULT.OK);
            } catch (err) {
                setDialogOpen('export-modal', false);
                return result(RESULT.ERROR, `Error: ${messageOf(err)} (WASM binary generator unavailable; rebuild and deploy /src/wasm/bingen.wasm + ${LOADER_SCRIPT})`);
            }
        },

        async uploadToPico() {
            return result(RESULT.ERROR, 'Not available in online version');
        },

        async saveTextFile(fileName, text, type) {
            downloadBytes(text, fileName, type);
            return result(RESULT.OK);
        },
    };
}

/** The desktop adapter inside the desktop program, the online adapter elsewhere. */
export function getBackend() {
    const app = globalThis.deskhost?.App;
    if (app) return createDeskhostBackend(app);
    return createOnlineBackend();
}
