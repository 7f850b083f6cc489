// Binary inspector dialog (`inspector-modal`): the user drops or picks any
// show.bin and sees its header, prop configuration, events, warnings and
// figures, exports the parse as JSON or CSV, and plays the file in the Play
// view. It reads files only and never changes the open project.
//
//   initBinaryInspector({doc, saveExport, getProject, play}) → {open, close, loadFile, loadBytes, isOpen}
//
// saveExport(fileName, text, mimeType) writes an export and resolves to the
// back-end adapter's {status, message}: the desktop passes its back end's
// save path, the browser downloads (downloadText below). Closing resets everything: no file, prop 1,
// the "Only selected prop" filter off.

import { exportAsCSV, exportAsJSON, parseShowBin } from '../core/showBinParser.js';
import {
    renderEvents, renderHeader, renderNoEvents, renderPropConfig, renderPropSelect, renderStats, renderValidation,
} from './binaryInspectorPanels.js';
import { initInspectorPlayView } from './inspectorPlayView.js';
import { RESULT } from '../core/backend.js';

export const INSPECTOR_TEXTS = Object.freeze({
    idle: 'Select or drop a file...',
    reading: 'Reading file...',
    parseError: 'Parse error',
    parsed: (version, count) => `Parsed V${version} (${count} events)`,
});

/** Offers `text` as a download named `fileName` through a temporary object URL and link. */
export function downloadText(fileName, text, type, doc = document) {
    const win = doc.defaultView;
    const url = win.URL.createObjectURL(new win.Blob([text], { type }));
    const a = doc.createElement('a');
    a.href = url;
    a.download = fileName;
    a.style.display = 'none';
    doc.body.append(a);
    try {
        a.click();
    } finally {
        a.remove();
        win.URL.revokeObjectURL(url);
    }
    return Promise.resolve({ status: RESULT.OK, message: '' });
}

/** Base of the export names: the file's name, or "show" without one. */
/** Reports the result of an export: a failure is shown, cancelling and a plain "done" are quiet. */
export function reportExport(errorHandler, result) {
    if (!result || result.status === RESULT.CANCELLED) return;
    if (result.status === RESULT.ERROR) errorHandler.handle(new Error(result.message), { prefix: '' });
    else if (result.message) errorHandler.success(result.message);
}

export function exportName(fileName, ext) {
    return `${fileName || 'show'}_export.${ext}`;
}

export function initBinaryInspector({
    doc = document,
    saveExport = (name, text, type) => downloadText(name, text, type, doc),
    getProject = () => null,
    onExportResult = () => {},
    play = null,
} = {}) {
    const $ = (id) => doc.getElementById(id);
    const modal = $('inspector-modal');
    const dropZone = $('inspector-drop-zone');
    const fileInput = $('inspector-file');
    const status = $('inspector-status');
    const statusText = $('inspector-status-text');
    const errorBox = $('inspector-error');
    const stats = $('inspector-stats');
    const details = $('inspector-details');
    const headerBody = $('inspector-header-table').tBodies[0];
    const propSelect = $('inspector-prop-select');
    const propBody = $('inspector-prop-table').tBodies[0];
    const validation = {
        panel: $('inspector-validation'),
        count: $('inspector-validation-count'),
        list: $('inspector-validation-list'),
    };
    const eventsPanel = $('inspector-events-panel');
    const eventsBody = $('inspector-events-table').tBodies[0];
    const filter = $('inspector-filter-prop');
    const playView = play || initInspectorPlayView({ doc, getProject });

    let bytes = null;
    let parsed = null;
    let fileName = null;
    let selectedProp = 1;
    let loadToken = 0;

    function setStatus(text, state = '') {
        statusText.textContent = text;
        status.classList.toggle('is-ok', state === 'ok');
        status.classList.toggle('is-error', state === 'error');
    }

    function showPanels(visible) {
        stats.hidden = !visible;
        details.hidden = !visible;
        eventsPanel.hidden = !visible;
        if (!visible) validation.panel.hidden = true;
    }

    function showError(message) {
        parsed = null;
        errorBox.textContent = message;
        errorBox.hidden = false;
        setStatus(INSPECTOR_TEXTS.parseError, 'error');
        showPanels(false);
        playView.clear();
    }

    function drawEvents() {
        if (parsed) renderEvents(eventsBody, doc, parsed, { onlyProp: filter.checked, propId: selectedProp });
    }

    function drawAll() {
        setStatus(INSPECTOR_TEXTS.parsed(parsed.header.version, parsed.events.length), 'ok');
        renderStats(stats, parsed);
        renderHeader(headerBody, doc, parsed);
        renderPropSelect(propSelect, doc, parsed, selectedProp);
        renderPropConfig(propBody, doc, parsed, selectedProp);
        renderValidation(validation, doc, parsed);
        drawEvents();
        showPanels(true);
        playView.show(parsed);
    }

    function resetState() {
        loadToken++;
        bytes = null;
        parsed = null;
        fileName = null;
        errorBox.hidden = true;
        errorBox.textContent = '';
    }

    /** Shows the parse of `data` (bytes of a file named `name`). */
    function loadBytes(data, name = null) {
        resetState();
        fileName = name;
        bytes = data;
        const result = parseShowBin(data);
        if (result.error) {
            showError(result.error);
            return result;
        }
        parsed = result;
        drawAll();
        return result;
    }

    /** Reads and shows a File (or any Blob with a name). */
    async function loadFile(file) {
        resetState();
        if (!file) return null;
        const token = loadToken;
        fileName = file.name || null;
        setStatus(INSPECTOR_TEXTS.reading);
        let data;
        try {
            data = new Uint8Array(await file.arrayBuffer());
        } catch (err) {
            if (token === loadToken) showError(err && err.message ? err.message : String(err));
            return null;
        }
        // A later file, or closing the dialog, replaced this one meanwhile.
        if (token !== loadToken) return null;
        return loadBytes(data, file.name || null);
    }

    async function exportAs(kind) {
        if (!parsed) return null;
        const [text, ext, type] = kind === 'json'
            ? [JSON.stringify(exportAsJSON(parsed), null, 2), 'json', 'application/json']
            : [exportAsCSV(parsed), 'csv', 'text/csv'];
        let result;
        try {
            result = await saveExport(exportName(fileName, ext), text, type);
        } catch (err) {
            result = { status: RESULT.ERROR, message: `Error: ${err && err.message ? err.message : String(err)}` };
        }
        onExportResult(result);
        return result;
    }

    function isOpen() {
        return modal.getAttribute('aria-hidden') === 'false';
    }

    function open() {
        modal.classList.add('active');
        modal.setAttribute('aria-hidden', 'false');
        doc.body.style.overflow = 'hidden';
        // Keys go to the dialog (Escape closes it from inside).
        dropZone.focus({ preventScroll: true });
    }

    function close() {
        modal.classList.remove('active');
        modal.setAttribute('aria-hidden', 'true');
        doc.body.style.overflow = '';
        resetState();
        selectedProp = 1;
        setStatus(INSPECTOR_TEXTS.idle);
        showPanels(false);
        playView.clear();
        renderNoEvents(eventsBody, doc);
        fileInput.value = '';
        filter.checked = false;
    }

    dropZone.addEventListener('click', () => fileInput.click());
    dropZone.addEventListener('keydown', (e) => {
        if (e.key === 'Enter' || e.key === ' ') {
            e.preventDefault();
            fileInput.click();
        }
    });
    fileInput.addEventListener('change', () => {
        const file = fileInput.files && fileInput.files[0];
        if (file) loadFile(file);
    });
    dropZone.addEventListener('dragover', (e) => {
        e.preventDefault();
        dropZone.classList.add('is-dragover');
    });
    dropZone.addEventListener('dragleave', () => dropZone.classList.remove('is-dragover'));
    dropZone.addEventListener('drop', (e) => {
        e.preventDefault();
        dropZone.classList.remove('is-dragover');
        const file = e.dataTransfer && e.dataTransfer.files && e.dataTransfer.files[0];
        fileInput.value = '';
        if (file) loadFile(file);
    });
    propSelect.addEventListener('change', () => {
        const n = parseInt(propSelect.value, 10);
        selectedProp = Number.isFinite(n) ? n : 1;
        if (parsed) renderPropConfig(propBody, doc, parsed, selectedProp);
        drawEvents();
    });
    filter.addEventListener('change', drawEvents);
    $('btn-inspector-export-json').addEventListener('click', () => exportAs('json'));
    $('btn-inspector-export-csv').addEventListener('click', () => exportAs('csv'));
    $('btn-inspector-close').addEventListener('click', close);
    // A file dropped beside the drop zone must not make the page open it
    // (the browser would navigate away from the studio).
    for (const type of ['dragover', 'drop']) modal.addEventListener(type, (e) => e.preventDefault());
    modal.addEventListener('click', (e) => {
        if (e.target === modal) close();
    });
    modal.addEventListener('keydown', (e) => {
        if (e.key === 'Escape') {
            e.preventDefault();
            e.stopPropagation();
            close();
        }
    });

    return { open, close, loadFile, loadBytes, isOpen, exportAs, bytes: () => bytes };
}
