// Track headers: how one header looks (icon, label, load and delete buttons,
// prop-group list) and what the header column does with the pointer: reorder
// by dragging, rename by double-click, load audio, delete after a question,
// choose the prop group. The listeners sit once on the header column, so
// headers can be made and dropped freely by the renderer.

import { APP_EVENTS, sendAppEvent } from '../core/events.js';

function el(doc, tag, className, text) {
    const node = doc.createElement(tag);
    if (className) node.className = className;
    if (text !== undefined) node.textContent = text;
    return node;
}

function icon(doc, classes) {
    const i = doc.createElement('i');
    i.className = classes;
    i.setAttribute('aria-hidden', 'true');
    return i;
}

function iconButton(doc, className, label, iconClass) {
    const button = el(doc, 'button', `icon-btn ${className}`);
    button.type = 'button';
    button.title = label;
    button.setAttribute('aria-label', label);
    button.append(icon(doc, iconClass));
    return button;
}

/** What a header shows; the renderer redraws a header when this changes. */
export const headerSignature = (track, groupsKey) => `${track.type}\u0000${track.label}\u0000${track.groupId}\u0000${track.type === 'audio' ? '' : groupsKey}`;

/** A new header element for a track. */
export function createTrackHeader(doc, track, groups) {
    const isAudio = track.type === 'audio';
    const header = el(doc, 'div', `track-header ${isAudio ? 'is-audio' : 'is-led'}`);
    header.dataset.trackId = track.id;
    header.draggable = true;
    const row = el(doc, 'div', 'track-header-row');
    row.append(
        icon(doc, `fas ${isAudio ? 'fa-music' : 'fa-lightbulb'} track-header-icon`),
        labelOf(doc, track),
    );
    if (isAudio) row.append(iconButton(doc, 'is-load-audio', 'Load audio file', 'fas fa-upload'));
    row.append(iconButton(doc, 'is-delete', 'Delete track', 'fas fa-trash'));
    header.append(row);
    if (isAudio) header.append(beatRow(doc));
    if (!isAudio) {
        const select = el(doc, 'select', 'select track-group');
        select.setAttribute('aria-label', 'Prop group');
        for (const group of groups) {
            const option = el(doc, 'option', '', group.name ?? '');
            option.value = group.id;
            if (group.id === track.groupId) option.selected = true;
            select.append(option);
        }
        header.append(select);
    }
    return header;
}

/** The track's name; a double-click opens it for editing. */
function labelOf(doc, track) {
    const label = el(doc, 'span', 'track-label', track.label ?? '');
    label.title = 'Double-click to rename';
    return label;
}

// The beat tools of an audio track, shown while its music has beats: the
// tempo (press to type it), twice or half the tempo (when the analysis took
// the wrong octave), tap tempo, and the first beat at the playhead.
function beatRow(doc) {
    const row = el(doc, 'div', 'track-header-row track-beat-row');
    row.hidden = true;
    const bpm = el(doc, 'button', 'track-bpm');
    bpm.type = 'button';
    bpm.title = 'Tempo: press to type it';
    const tap = el(doc, 'button', 'tl-btn is-tap', 'Tap');
    tap.type = 'button';
    tap.title = 'Tap the tempo (press four times or more, with the mouse or Enter)';
    const double = el(doc, 'button', 'tl-btn is-tempo-double', '×2');
    double.type = 'button';
    double.title = 'Twice the tempo';
    const half = el(doc, 'button', 'tl-btn is-tempo-half', '÷2');
    half.type = 'button';
    half.title = 'Half the tempo';
    const first = iconButton(doc, 'is-first-beat', 'First beat at the playhead', 'fas fa-arrow-right-to-bracket');
    row.append(bpm, double, half, tap, first);
    return row;
}

/** Index of the dragged track from the drag's text, or -1. */
export function parseTrackIndex(text, count) {
    if (typeof text !== 'string' || !/^\d+$/.test(text.trim())) return -1;
    const index = Number(text.trim());
    return index < count ? index : -1;
}

/**
 * Installs the header column's pointer handling.
 * @param {object} deps  {headers (the column), controller, stateManager, confirm (async question → boolean), win, doc,
 *   beats: {source() → {clip} of the music whose beats are shown, correct(bufferId, fields), tap(bufferId)}}
 * @returns {function(): void} removes the listeners
 */
export function installHeaderInteractions({ headers, controller, stateManager, confirm, win, beats = null, doc = headers.ownerDocument }) {
    const stops = [];
    const on = (type, handler) => {
        headers.addEventListener(type, handler);
        stops.push(() => headers.removeEventListener(type, handler));
    };
    const headerOf = (node) => (node && node.closest ? node.closest('.track-header') : null);
    const trackIds = () => (stateManager.get('project.tracks') || []).map((t) => t.id);
    const clearMarks = () => {
        for (const h of headers.querySelectorAll('.track-header.is-dragging, .track-header.drop-target')) {
            h.classList.remove('is-dragging', 'drop-target');
        }
    };

    on('dragstart', (e) => {
        const header = headerOf(e.target);
        if (!header || !e.dataTransfer) return;
        e.dataTransfer.setData('text/plain', String(trackIds().indexOf(header.dataset.trackId)));
        e.dataTransfer.effectAllowed = 'move';
        header.classList.add('is-dragging');
    });
    on('dragover', (e) => {
        const header = headerOf(e.target);
        if (!header) return;
        e.preventDefault();
        header.classList.add('drop-target');
    });
    on('dragleave', (e) => {
        const header = headerOf(e.target);
        if (header && !header.contains(e.relatedTarget)) header.classList.remove('drop-target');
    });
    on('drop', (e) => {
        const header = headerOf(e.target);
        if (!header) return;
        e.preventDefault();
        clearMarks();
        const ids = trackIds();
        const from = parseTrackIndex(e.dataTransfer ? e.dataTransfer.getData('text/plain') : '', ids.length);
        const to = ids.indexOf(header.dataset.trackId);
        if (from < 0 || to < 0 || from === to) return;
        controller.moveTrack(from, to);
    });
    on('dragend', clearMarks);

    on('dblclick', (e) => {
        const label = e.target.closest && e.target.closest('.track-label');
        const header = headerOf(label);
        if (!label || !header) return;
        startRename(doc, label, header.dataset.trackId, controller);
    });

    on('click', (e) => {
        const button = e.target.closest && e.target.closest('button');
        const header = headerOf(button);
        if (!button || !header) return;
        const trackId = header.dataset.trackId;
        if (button.classList.contains('is-delete')) {
            Promise.resolve(confirm('Delete this track?')).then((ok) => {
                if (ok) controller.deleteTrack(trackId);
            });
        } else if (button.classList.contains('is-load-audio')) {
            chooseAudioFile(doc, (file) => sendAppEvent(win, APP_EVENTS.LOAD_AUDIO, { file, trackId }));
        } else if (beats && button.closest('.track-beat-row')) {
            beatTool(button, beats, stateManager, doc);
        }
    });

    on('change', (e) => {
        const select = e.target;
        const header = headerOf(select);
        if (!header || !select.classList.contains('track-group')) return;
        controller.setTrackGroup(header.dataset.trackId, select.value);
    });

    // A press on the header's controls must not start a header drag.
    on('mousedown', (e) => {
        const header = headerOf(e.target);
        if (header) header.draggable = !(e.target.closest('input, select, button'));
    });
    return () => stops.splice(0).forEach((stop) => stop());
}

function beatTool(button, beats, stateManager, doc) {
    const clip = beats.source()?.clip;
    if (!clip) return;
    if (button.classList.contains('is-tap')) {
        beats.tap(clip.bufferId);
    } else if (button.classList.contains('is-tempo-double') || button.classList.contains('is-tempo-half')) {
        const bpm = beats.source()?.grid?.bpm;
        const next = bpm * (button.classList.contains('is-tempo-double') ? 2 : 0.5);
        if (next >= 20 && next <= 400) beats.correct(clip.bufferId, { bpm: next });
    } else if (button.classList.contains('is-first-beat')) {
        const now = Number(stateManager.get('playback.currentTime')) || 0;
        beats.correct(clip.bufferId, { firstBeat: (now - clip.startTime) / 1000 });
    } else if (button.classList.contains('track-bpm')) {
        const input = el(doc, 'input', 'track-bpm-input');
        input.type = 'number';
        input.min = '20';
        input.max = '400';
        input.step = '0.1';
        input.value = String(parseFloat(button.textContent) || '');
        input.setAttribute('aria-label', 'Tempo in BPM');
        button.replaceWith(input);
        input.focus();
        input.select();
        let closed = false;
        const close = (save) => {
            // Taking the focused field out blurs it, which asks to close again.
            if (closed) return;
            closed = true;
            const bpm = Number(input.value);
            input.replaceWith(button);
            if (save && bpm >= 20 && bpm <= 400) beats.correct(clip.bufferId, { bpm });
        };
        input.addEventListener('keydown', (e) => {
            e.stopPropagation();
            if (e.key === 'Enter') close(true);
            else if (e.key === 'Escape') close(false);
        });
        input.addEventListener('blur', () => close(true), { once: true });
    }
}

/**
 * Opens the name of a drawn track's header for editing (a new track's, or
 * one double-clicked); the field takes the focus. Returns the field, or null
 * when the header has no name.
 */
export function editTrackLabel(header, controller) {
    const label = header?.querySelector('.track-label');
    if (!label) return null;
    return startRename(header.ownerDocument, label, header.dataset.trackId, controller);
}

// Enter or leaving the field saves the name; Escape keeps the old one.
function startRename(doc, label, trackId, controller) {
    const open = label.querySelector('input');
    if (open) return open;
    const before = label.textContent;
    const input = el(doc, 'input', 'track-label-input');
    input.type = 'text';
    input.value = before;
    input.setAttribute('aria-label', 'Track name');
    label.replaceChildren(input);
    input.focus({ preventScroll: true });
    input.select();
    const close = (text) => {
        input.removeEventListener('blur', save);
        label.textContent = text;
    };
    function save() {
        const text = input.value.trim();
        // An empty name saves nothing and leaves the field open.
        if (text === '') return;
        close(text);
        // The name as it was (a new track's name taken as offered) is no change to undo.
        if (text !== before) controller.renameTrack(trackId, text);
    }
    input.addEventListener('keydown', (e) => {
        e.stopPropagation();
        if (e.key === 'Enter') save();
        else if (e.key === 'Escape') close(before);
    });
    input.addEventListener('blur', save);
    return input;
}

// The chooser's input stays in the page until it answers: an input held by
// nothing else may be collected while the file dialog is open (the desktop's
// web view did so on the first choice), and its change would never come.
function chooseAudioFile(doc, onFile) {
    const input = doc.createElement('input');
    input.type = 'file';
    input.accept = 'audio/*';
    input.hidden = true;
    input.className = 'audio-file-chooser';
    const done = () => input.remove();
    input.addEventListener('change', () => {
        const file = input.files && input.files[0];
        done();
        if (file) onFile(file);
    }, { once: true });
    input.addEventListener('cancel', done, { once: true });
    doc.body.append(input);
    input.click();
}
