// The back-end adapter: one set of operations over either the desktop program's
// bound App (kind "deskhost") or what a plain browser can do itself (kind "online").

import * as generator from './BinaryGeneratorWasm.js';
import { messageOf } from './ErrorHandler.js';

const LOADER_SCRIPT = 'bingen.js';
const DEFAULT_PROJECT_NAME = 'myshow.glw';
const MAX_PROJECT_BYTES = 500 * 1024 * 1024;
const PROJECT_TYPE = { description: 'Glowbard Project', accept: { 'application/zip': ['.glw'] } };
const BINARY_TYPE = { description: 'Glowbard Binary', accept: { 'application/octet-stream': ['.bin'] } };

function setDialogOpen(id, open) {
    const el = typeof document !== 'undefined' ? document.getElementById(id) : null;
    if (el) el.setAttribute('aria-hidden', open ? 'false' : 'true');
}

/** Desktop adapter over the shell's bound App (window.deskhost.App). */
export function createDeskhostBackend(app, deps = {}) {
    const gen = deps.generator || generator;
    return {
        kind: 'deskhost',
        capabilities: { fileIO: true, exportBinary: true, upload: true, picoStatus: true },
        requestSavePath: () => app.RequestSavePath(),
        saveProjectToPath: (path, json, audio) => app.SaveProjectToPath(path, json, audio),
        loadProject: () => app.LoadProject(),
        // A file handed to the program from outside: taken once, then read by its id.
        takeOpenRequest: () => (typeof app.TakeOpenRequest === 'function' ? app.TakeOpenRequest() : null),
        loadRequestedProject: (id) => app.LoadRequestedProject(id),
        // Compiled in the page and written by the back end; when anything on that
        // path fails, the back end compiles the show itself.
        async saveBinary(json) {
            try {
                const { base64 } = await gen.generateBinaryBase64Async(JSON.parse(json));
                return await app.SaveBinaryData(base64);
            } catch (err) {
                console.warn('Page-side compile failed, compiling in the back end:', err);
                try {
                    return await app.SaveBinary(json);
                } catch (err2) {
                    return `Error: ${messageOf(err2)}`;
                }
            }
        },
        uploadToPico: (json) => app.UploadToPico(json),
        getPicoConnectionStatus: () => app.GetPicoConnectionStatus(),
        // Exports of the binary inspector: the back end's save dialog and
        // whole-file write; a back end without it offers a download.
        async saveTextFile(fileName, text, type) {
            if (typeof app.SaveTextFile !== 'function') {
                downloadBytes(text, fileName, type);
                return 'OK';
            }
            try {
                return await app.SaveTextFile(fileName, text);
            } catch (err) {
                return `Error: ${messageOf(err)}`;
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

/** Browser adapter: File System Access pickers where available, downloads and a file input elsewhere. */
export function createOnlineBackend(deps = {}) {
    const gen = deps.generator || generator;
    const win = deps.window || globalThis;
    const handles = new Map(); // file name -> handle, for the life of the page
    const glw = () => deps.glwFile || import('./GlwFile.js');

    async function pickSaveHandle(suggestedName, type) {
        if (typeof win.showSaveFilePicker !== 'function') return null;
        try {
            return await win.showSaveFilePicker({ suggestedName, types: [type] });
        } catch {
            return null;
        }
    }

    // Resolves with {file, handle} or null when nothing was chosen.
    async function pickOpenFile() {
        if (typeof win.showOpenFilePicker === 'function') {
            try {
                const [handle] = await win.showOpenFilePicker({ multiple: false, types: [PROJECT_TYPE] });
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
            if (handle) {
                handles.set(handle.name, handle);
                return handle.name;
            }
            return DEFAULT_PROJECT_NAME;
        },

        async saveProjectToPath(path, json, audio, options = {}) {
            const allowPrompt = options.allowPrompt !== false;
            let handle = handles.get(path) || null;
            if (!handle && allowPrompt && typeof win.showSaveFilePicker === 'function') {
                handle = await pickSaveHandle(path || DEFAULT_PROJECT_NAME, PROJECT_TYPE);
                if (handle) handles.set(handle.name, handle);
            }
            if (!handle && !allowPrompt) return 'Auto-save skipped: no file handle available';
            try {
                const { createGlwBytes } = await glw();
                const bytes = await createGlwBytes(json, audio, { compress: false });
                if (handle) {
                    await writeThrough(handle, bytes);
                } else {
                    const name = typeof path === 'string' && path.endsWith('.glw') ? path : DEFAULT_PROJECT_NAME;
                    downloadBytes(bytes, name, 'application/zip');
                }
                return 'Saved';
            } catch (err) {
                return `Error: ${messageOf(err)}`;
            }
        },

        async loadProject() {
            const picked = await pickOpenFile();
            if (!picked) return { error: 'Cancelled' };
            try {
                const { file, handle } = picked;
                if (handle) handles.set(file.name, handle);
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
                        const handle = await win.showSaveFilePicker({ suggestedName: 'show.bin', types: [BINARY_TYPE] });
                        await writeThrough(handle, bytes);
                        return 'OK';
                    } catch (err) {
                        if (err && err.name === 'AbortError') return 'Cancelled';
                        // Anything else: offer the file as a download instead.
                    }
                }
                downloadBytes(bytes, 'show.bin', 'application/octet-stream');
                return 'OK';
            } catch (err) {
                setDialogOpen('export-modal', false);
                return `Error: ${messageOf(err)} (WASM binary generator unavailable; rebuild and deploy /src/wasm/bingen.wasm + ${LOADER_SCRIPT})`;
            }
        },

        async uploadToPico() {
            return 'Not available in online version';
        },

        async saveTextFile(fileName, text, type) {
            downloadBytes(text, fileName, type);
            return 'OK';
        },
    };
}

/** The desktop adapter inside the desktop program, the online adapter elsewhere. */
export function getBackend() {
    const app = globalThis.deskhost?.App;
    if (app) return createDeskhostBackend(app);
    return createOnlineBackend();
}
