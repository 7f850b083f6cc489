// "Export Video…": the dialog that asks for the size, rate, view, range and
// format, then shows the export's progress (frame count, time left, Cancel)
// while services/VideoExporter.js renders it. The studio stays usable: the
// export yields to the page between frames, and the dialog is the only thing
// it blocks.
//
//   initVideoExport({doc, stateManager, audioService, backend, notices}) →
//     {open(), exportVideo({options, path?, file?, onProgress?, signal?}), formats()}
//
// `exportVideo` is the whole export without the dialog (the command-line
// batch and the benchmarks use it): it resolves to {status: 'ok' | 'cancelled'
// | 'error', message, path, frames, drawMs, encodeMs, totalMs}.

import { messageOf } from '../core/ErrorHandler.js';
import {
    DEFAULT_VIDEO_OPTIONS, VIDEO_FORMATS, VIDEO_RANGES, VIDEO_RATES, VIDEO_SIZES, VIDEO_VIEWS,
    formatTimeLeft, planVideoExport, videoFileName, videoFormat,
} from '../core/videoExport.js';
import { ExportCancelled, runVideoExport } from '../services/VideoExporter.js';
import { createFrameDrawer } from '../views/videoFrames.js';
import { openDeskVideoSink, openWebCodecsSink, webCodecsFormats } from '../services/videoSinks.js';
import { runVideoBatch } from './videoBatch.js';

const MODAL_ID = 'video-export-modal';

function el(doc, tag, attrs = {}, children = []) {
    const node = doc.createElement(tag);
    for (const [k, v] of Object.entries(attrs)) {
        if (k === 'text') node.textContent = v;
        else node.setAttribute(k, v);
    }
    node.append(...children);
    return node;
}

function selectRow(doc, id, label, options) {
    const select = el(doc, 'select', { id, class: 'select' }, options.map(([value, text]) => el(doc, 'option', { value: String(value), text })));
    const row = el(doc, 'label', { class: 'video-export-row', style: 'display:flex;justify-content:space-between;gap:12px;align-items:center;margin:6px 0' }, [el(doc, 'span', { text: label }), select]);
    return { row, select };
}

function buildModal(doc) {
    const fields = {
        size: selectRow(doc, 'video-export-size', 'Resolution', VIDEO_SIZES.map((s) => [s.id, s.label])),
        fps: selectRow(doc, 'video-export-fps', 'Frame rate', VIDEO_RATES.map((r) => [r, `${r} frames per second`])),
        view: selectRow(doc, 'video-export-view', 'View', VIDEO_VIEWS.map((v) => [v.id, v.label])),
        range: selectRow(doc, 'video-export-range', 'Part', VIDEO_RANGES.map((r) => [r.id, r.label])),
        format: selectRow(doc, 'video-export-format', 'Format', VIDEO_FORMATS.map((f) => [f.id, f.label])),
    };
    const error = el(doc, 'p', { id: 'video-export-error', class: 'progress-detail', role: 'alert', hidden: '' });
    const start = el(doc, 'button', { type: 'button', class: 'btn btn-primary', id: 'video-export-start', text: 'Export…' });
    const close = el(doc, 'button', { type: 'button', class: 'btn', id: 'video-export-close', text: 'Close' });
    const settings = el(doc, 'div', { id: 'video-export-settings' }, [
        el(doc, 'div', { class: 'modal-body' }, [...Object.values(fields).map((f) => f.row), error]),
        el(doc, 'div', { class: 'modal-footer' }, [close, start]),
    ]);
    const bar = el(doc, 'progress', { id: 'video-export-bar', max: '1', value: '0', style: 'width:100%' });
    const count = el(doc, 'p', { id: 'video-export-count', class: 'progress-text', 'aria-live': 'polite', text: '' });
    const left = el(doc, 'p', { id: 'video-export-left', class: 'progress-detail', text: '' });
    const cancel = el(doc, 'button', { type: 'button', class: 'btn', id: 'video-export-cancel', text: 'Cancel' });
    const progress = el(doc, 'div', { id: 'video-export-progress', hidden: '' }, [
        el(doc, 'div', { class: 'modal-body' }, [count, bar, left]),
        el(doc, 'div', { class: 'modal-footer' }, [cancel]),
    ]);
    const modal = el(doc, 'div', { class: 'modal-overlay', id: MODAL_ID, role: 'dialog', 'aria-modal': 'true', 'aria-labelledby': 'video-export-title', 'aria-hidden': 'true' }, [
        el(doc, 'div', { class: 'modal-panel modal-md' }, [
            el(doc, 'div', { class: 'modal-header' }, [el(doc, 'h2', { class: 'modal-title', id: 'video-export-title', text: 'Export Video' })]),
            settings, progress,
        ]),
    ]);
    doc.body.append(modal);
    return { modal, fields, error, start, close, settings, progress, bar, count, left, cancel };
}

/** Wires the export; returns {open, exportVideo, formats}. */
export function initVideoExport({ doc = document, stateManager, audioService, backend, notices }) {
    const win = doc.defaultView;
    const desk = backend?.kind === 'deskhost' ? win.deskhost?.App : null;
    let ui = null;
    let running = null; // AbortController of the export under way

    async function formats(plan = {}) {
        if (desk) {
            const list = typeof desk.VideoExportFormats === 'function' ? await desk.VideoExportFormats() : [];
            return Array.isArray(list) ? list : [];
        }
        return webCodecsFormats(plan, win);
    }

    async function openSink(plan, { path = '', file }) {
        const name = videoFileName(stateManager.get('project.name'), plan.format);
        if (desk) return openDeskVideoSink({ app: desk, plan, suggestedName: name, path });
        let handle = file === undefined ? null : file;
        if (file === undefined && typeof win.showSaveFilePicker === 'function') {
            const f = videoFormat(plan.format);
            try {
                handle = await win.showSaveFilePicker({ suggestedName: name, types: [{ description: f.label, accept: { [f.mime]: [f.extension] } }] });
            } catch (err) {
                if (err && err.name === 'AbortError') return { status: 'cancelled' };
                handle = null; // no picker here: a download instead
            }
        }
        const sink = await openWebCodecsSink({ plan, file: handle, win });
        return { status: 'ok', path: handle ? handle.name : name, sink, download: handle ? null : name, mime: videoFormat(plan.format).mime };
    }

    async function exportVideo({
        options = {}, path = '', file, onProgress = () => {}, signal = null,
        project = stateManager.get('project'), assets = stateManager.get('assets'),
    }) {
        let plan;
        try {
            plan = planVideoExport(project, options);
            const available = await formats(plan);
            if (!available.includes(plan.format)) {
                return { status: 'error', message: `${videoFormat(plan.format).label} cannot be encoded here${available.length ? `; choose ${available.join(' or ')}` : ''}` };
            }
        } catch (err) {
            return { status: 'error', message: messageOf(err) };
        }
        const opened = await openSink(plan, { path, file }).catch((err) => ({ status: 'error', message: messageOf(err) }));
        if (opened.status !== 'ok') return opened;
        try {
            const timing = await runVideoExport({
                plan, project, assets, masterVolume: audioService?.getVolume?.() ?? 1,
                sink: opened.sink, drawer: createFrameDrawer({ project, plan, doc, readBack: Boolean(desk) }), signal, onProgress,
            });
            const { output, ...figures } = timing;
            return { status: 'ok', message: '', path: opened.path, ...figures, bytes: output, download: opened.download, mime: opened.mime };
        } catch (err) {
            if (err instanceof ExportCancelled) return { status: 'cancelled', message: 'Export cancelled' };
            return { status: 'error', message: messageOf(err) };
        }
    }

    function show(page) {
        ui.settings.hidden = page !== 'settings';
        ui.progress.hidden = page !== 'progress';
    }

    function closeDialog() {
        if (running) return;
        ui.modal.setAttribute('aria-hidden', 'true');
    }

    function showProgress({ done, total, fraction, leftMs }) {
        ui.count.textContent = `Frame ${done} of ${total}`;
        ui.bar.value = fraction;
        ui.left.textContent = formatTimeLeft(leftMs);
    }

    async function startFromDialog() {
        const options = Object.fromEntries(Object.entries(ui.fields).map(([k, f]) => [k, f.select.value]));
        ui.error.hidden = true;
        running = new AbortController();
        showProgress({ done: 0, total: 0, fraction: 0, leftMs: null });
        show('progress');
        const outcome = await exportVideo({ options, onProgress: showProgress, signal: running.signal, file: undefined });
        running = null;
        if (outcome.status === 'ok' && outcome.download) downloadFile(doc, outcome);
        if (outcome.status === 'error') {
            ui.error.textContent = outcome.message;
            ui.error.hidden = false;
            show('settings');
            return outcome;
        }
        closeDialog();
        if (outcome.status === 'ok') notices?.success?.(`Video exported: ${outcome.path} (${outcome.frames} frames)`);
        else if (outcome.message) notices?.info?.(outcome.message);
        return outcome;
    }

    async function open() {
        if (!ui) {
            ui = buildModal(doc);
            ui.start.addEventListener('click', () => { startFromDialog(); });
            ui.close.addEventListener('click', closeDialog);
            ui.cancel.addEventListener('click', () => running?.abort());
            ui.modal.addEventListener('keydown', (e) => {
                e.stopPropagation(); // the studio's own keys wait while the dialog is up
                if (e.key === 'Escape') (running ? running.abort() : closeDialog());
            });
        }
        if (running) return;
        const mode = stateManager.get('ui.previewMode');
        ui.fields.view.select.value = mode === 'field' ? 'field' : DEFAULT_VIDEO_OPTIONS.view;
        const available = await formats();
        for (const option of ui.fields.format.select.options) option.disabled = !available.includes(option.value);
        ui.fields.format.select.value = available[0] || DEFAULT_VIDEO_OPTIONS.format;
        ui.start.disabled = available.length === 0;
        ui.error.textContent = available.length === 0 ? 'No video encoder is available here' : '';
        ui.error.hidden = available.length > 0;
        show('settings');
        ui.modal.setAttribute('aria-hidden', 'false');
        ui.start.focus();
    }

    if (desk && typeof desk.TakeVideoBatch === 'function') runVideoBatch({ app: desk, exportVideo, stateManager, audioService });
    return { open, exportVideo, formats };
}

function downloadFile(doc, { bytes, download, mime }) {
    if (!bytes) return;
    const url = URL.createObjectURL(new Blob([bytes], { type: mime }));
    const a = el(doc, 'a', { href: url, download, style: 'display:none' });
    doc.body.append(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(url), 10000);
}
