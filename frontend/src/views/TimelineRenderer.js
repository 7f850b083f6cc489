// Draws the timeline from the state store: track headers, lanes with their
// clip boxes, the ruler with its ticks and cue markers, the playhead, the
// time read-out and the grid. Everything is computed from the store at the
// moment it is drawn.
//
// `render` gives the same page as a rebuild from scratch, but keeps the
// elements it made before, keyed by track and clip id: a clip whose record is
// unchanged is not touched, a changed one has only its box updated, and
// elements are moved only when the order changed. Selection marks are kept
// as a set of marked ids, so a selection change touches only the boxes whose
// mark changes. Audio waveforms come from per-buffer column peaks
// (views/waveform.js) and are drawn only over the visible columns when a
// clip is wider than one canvas may be.
//
// Only the clip boxes near the view exist (views/clipWindow.js): those within
// the visible time span and lanes plus one screen on each side, the focused
// box, and a box asked for by `revealClip`. Scrolling draws the window anew
// (`updateWindow`); boxes that leave it are kept for reuse by the clips that
// enter it. So `getClipElement` is null for a clip far off screen, and code
// that must reach any clip's box asks `revealClip`, which scrolls to it.

import {
    clipAccessibleName, contentWidth, effectiveZoom, formatClock, projectDuration, rulerTicks, timeToX, waveformWidth,
} from './timelineGeometry.js';
import { drawColumns, drawClipWaveform } from './waveform.js';
import { createTrackHeader, headerSignature } from './trackHeaders.js';
import { inWindow, scrollToShow, viewWindow, windowStale } from './clipWindow.js';
import { beatPointsOf } from '../core/beatGrid.js';

export { formatClock } from './timelineGeometry.js';
export { TIMELINE_TAIL_PX } from './timelineGeometry.js';

/** Widest waveform canvas drawn whole; wider clips get a canvas over their visible part. */
export const MAX_WAVEFORM_CANVAS = 8192;
const WAVEFORM_HEIGHT = 80;
const WAVEFORM_RESIZE_COLOR = '#d97706';
const WAVEFORM_DEFAULT_COLOR = '#fb923c';
/** Boxes kept for reuse after they leave the window. */
const POOL_LIMIT = 4096;

function el(doc, tag, className, text) {
    const node = doc.createElement(tag);
    if (className) node.className = className;
    if (text !== undefined) node.textContent = text;
    return node;
}

const sameClip = (a, b) => a === b || (a && b && a.startTime === b.startTime && a.duration === b.duration
    && a.type === b.type && a.bufferId === b.bufferId && (a.props?.name ?? null) === (b.props?.name ?? null));

export class TimelineRenderer {
    /**
     * @param {object} deps  {stateManager, elements, paintCueMarkers(layer, project, zoom) — the cue markers'
     *   painter, getBeatSource() — the clip whose beats are drawn, {clip, trackId, grid} or null (core/beatGrid.js)}
     */
    constructor({ stateManager, elements = {}, paintCueMarkers = null, getBeatSource = () => null }) {
        this.stateManager = stateManager;
        this.getBeatSource = getBeatSource;
        this.beatKey = null;
        this.elements = elements;
        this.paintCueMarkers = paintCueMarkers;
        this.tracks = new Map(); // track id → {header, lane, sig}
        this.clips = new Map(); // clip id → {box, clip, zoom, selected, canvas}
        this.marked = new Set(); // clip ids drawn as selected
        this.rulerKey = null;
        this.groupsRef = null;
        this.groupsKey = '';
        this.layers = null;
        this.generation = 0;
        this.prototypes = null;
        this.drawAll = false; // true: every clip's box, whatever the view
        this.window = null; // the span drawn by the last render (clipWindow.js)
        this.pinned = null; // a clip id whose box is drawn wherever it is
        this.pool = []; // LED boxes that left the window, for reuse
        this.laneHeight = 0;
    }

    get doc() {
        return (this.elements.timelineContent || this.elements.ruler)?.ownerDocument || document;
    }

    getZoom() {
        return effectiveZoom(this.stateManager.get('ui.zoom'));
    }

    durationMs(project) {
        return projectDuration(project);
    }

    /** Clip box element by clip id, or null. */
    getClipElement(clipId) {
        return this.clips.get(clipId)?.box || null;
    }

    /** Lane element by track id, or null. */
    getLaneElement(trackId) {
        return this.tracks.get(trackId)?.lane || null;
    }

    render(project = this.stateManager.get('project')) {
        const { timelineContent: content, trackHeaders: headers, tracksContainer: lanes, ruler } = this.elements;
        if (!content || !headers || !lanes || !project) return;
        const doc = this.doc;
        const zoom = this.getZoom();
        const width = `${contentWidth(this.durationMs(project), zoom)}px`;
        for (const node of [content, ruler, lanes]) {
            if (!node || node.style.width === width) continue;
            node.style.width = width;
            node.style.minWidth = width;
        }
        const groups = Array.isArray(project.propGroups) ? project.propGroups : [];
        if (groups !== this.groupsRef) {
            this.groupsRef = groups;
            this.groupsKey = JSON.stringify(groups.map((g) => [g.id, g.name]));
        }
        const tracks = Array.isArray(project.tracks) ? project.tracks : [];
        const generation = ++this.generation;
        const selected = new Set(this.stateManager.get('selection') || []);
        const assets = this.stateManager.get('assets') || {};
        const win = this.drawAll ? null : viewWindow(this.#viewMetrics(), zoom, this.#laneHeight());
        this.window = win;
        const active = doc.activeElement;
        const held = new Set([this.pinned, active && lanes.contains(active) ? active.dataset?.clipId : null]);

        this.#spacer(doc, headers);
        tracks.forEach((track, t) => {
            const entry = this.#trackEntry(doc, track, groups);
            entry.generation = generation;
            placeAt(headers, entry.header, t + 1);
            placeAt(lanes, entry.lane, t);
            const clips = track.clips || [];
            let placed = 0;
            for (let c = 0; c < clips.length; c++) {
                if (!inWindow(win, t, clips[c]) && !held.has(clips[c].id)) continue;
                const box = this.#clipBox(doc, clips[c], zoom, selected.has(clips[c].id), assets, generation);
                placeAt(entry.lane, box, placed++);
            }
            // Whatever follows belongs to clips of later lanes (they take it
            // when drawn) or to clips that are gone (dropped below).
        });
        this.#dropStale(generation);
        this.drawBeats(project);
        this.marked = new Set([...selected].filter((id) => this.clips.has(id)));
        this.drawRuler(project);
        this.updateGridBackground();
    }

    /** Draws again when the view has moved far from the span drawn last; call on scroll and resize. */
    updateWindow() {
        if (this.drawAll || !windowStale(this.window, this.#viewMetrics())) return false;
        this.render();
        return true;
    }

    /**
     * The box of a clip, drawn and scrolled into the view (sideways) if it
     * was not; null for an unknown clip. Its box stays drawn until another
     * clip is revealed.
     */
    revealClip(clipId) {
        const project = this.stateManager.get('project');
        const track = (project?.tracks || []).find((t) => (t.clips || []).some((c) => c.id === clipId));
        if (!track) return null;
        const clip = track.clips.find((c) => c.id === clipId);
        const scroll = this.elements.timelineScroll;
        if (scroll && scroll.clientWidth > 0) {
            const zoom = this.getZoom();
            const left = timeToX(clip.startTime, zoom);
            const to = scrollToShow(scroll.scrollLeft, scroll.clientWidth, left, left + timeToX(clip.duration, zoom));
            if (to !== scroll.scrollLeft) scroll.scrollLeft = to;
        }
        const known = this.clips.has(clipId);
        this.pinned = clipId;
        if (!known || windowStale(this.window, this.#viewMetrics())) this.render(project);
        return this.getClipElement(clipId);
    }

    #viewMetrics() {
        const scroll = this.elements.timelineScroll;
        if (!scroll) return null;
        return { scrollLeft: scroll.scrollLeft, scrollTop: scroll.scrollTop, width: scroll.clientWidth, height: scroll.clientHeight };
    }

    // Lanes are all one height (a style setting); read once it is laid out.
    #laneHeight() {
        if (this.laneHeight > 0) return this.laneHeight;
        const lane = this.elements.tracksContainer?.firstElementChild;
        this.laneHeight = lane ? lane.offsetHeight : 0;
        return this.laneHeight;
    }

    /** Discards every header, lane and clip element and draws them all anew. */
    rebuildAll(project = this.stateManager.get('project')) {
        const { trackHeaders: headers, tracksContainer: lanes } = this.elements;
        this.tracks.clear();
        this.clips.clear();
        this.marked.clear();
        this.pool = [];
        this.rulerKey = null;
        headers?.replaceChildren();
        lanes?.replaceChildren();
        this.render(project);
    }

    // Forgets the tracks and clips that the last render did not draw, with their elements.
    #dropStale(generation) {
        for (const [id, entry] of this.tracks) {
            if (entry.generation === generation) continue;
            entry.header.remove();
            entry.lane.remove();
            this.tracks.delete(id);
        }
        for (const [id, entry] of this.clips) {
            if (entry.generation === generation) continue;
            entry.box.remove();
            this.clips.delete(id);
            if (entry.clip && entry.clip.type !== 'audio' && this.pool.length < POOL_LIMIT) this.pool.push(entry.box);
        }
    }

    #spacer(doc, headers) {
        let spacer = headers.firstElementChild;
        if (!spacer || !spacer.classList.contains('track-headers-spacer')) {
            spacer = el(doc, 'div', 'track-headers-spacer');
            headers.prepend(spacer);
        }
        return spacer;
    }

    #trackEntry(doc, track, groups) {
        const sig = headerSignature(track, this.groupsKey);
        let entry = this.tracks.get(track.id);
        if (!entry) {
            const lane = el(doc, 'div', track.type === 'audio' ? 'track-lane audio-lane' : 'track-lane');
            lane.dataset.trackId = track.id;
            entry = { header: createTrackHeader(doc, track, groups), lane, sig };
            this.tracks.set(track.id, entry);
        } else if (entry.sig !== sig) {
            const header = createTrackHeader(doc, track, groups);
            entry.header.replaceWith(header);
            entry.header = header;
            entry.lane.className = track.type === 'audio' ? 'track-lane audio-lane' : 'track-lane';
            entry.sig = sig;
        }
        return entry;
    }

    #clipBox(doc, clip, zoom, selected, assets, generation) {
        let entry = this.clips.get(clip.id);
        if (!entry) {
            entry = { box: this.#newBox(doc, clip), clip: null, zoom: null, selected: null, canvas: null, buffer: null };
            this.clips.set(clip.id, entry);
        } else if (entry.clip && entry.clip.type !== clip.type) {
            const box = this.#newBox(doc, clip);
            entry.box.replaceWith(box);
            Object.assign(entry, { box, clip: null, zoom: null, selected: null, canvas: null, buffer: null });
        }
        const changed = !sameClip(entry.clip, clip);
        const { box } = entry;
        if (changed || entry.zoom !== zoom) {
            box.style.cssText = `left:${timeToX(clip.startTime, zoom)}px;width:${timeToX(clip.duration, zoom)}px`;
        }
        if (changed && entry.clip && clip.type === 'audio') {
            box.querySelector('.clip-label').lastChild.textContent = clip.props?.name || 'Audio';
        }
        if (changed || entry.selected !== selected) this.#mark(entry, clip, selected);
        if (clip.type === 'audio') {
            const buffer = clip.bufferId ? assets[clip.bufferId] : null;
            if (changed || entry.zoom !== zoom || entry.buffer !== buffer) this.#drawAudio(entry, clip, zoom, buffer);
        }
        entry.clip = clip;
        entry.zoom = zoom;
        entry.generation = generation;
        return box;
    }

    // Boxes are cloned from one prototype per kind: much cheaper than
    // building thousands of them element by element.
    #newBox(doc, clip) {
        const isAudio = clip.type === 'audio';
        if (!isAudio && this.pool.length > 0) return this.#reuseBox(this.pool.pop(), clip);
        const key = isAudio ? 'audio' : 'led';
        let proto = this.prototypes?.[key];
        if (!proto || proto.ownerDocument !== doc) {
            proto = this.#prototypeBox(doc, isAudio);
            this.prototypes = { ...this.prototypes, [key]: proto };
        }
        const box = proto.cloneNode(true);
        box.className = isAudio ? 'clip audio-clip' : `clip bg-${clip.type}`;
        box.id = `clip-${clip.id}`;
        box.setAttribute('data-clip-id', clip.id);
        // Children: [canvas (audio),] label, left handle, right handle.
        const label = box.children[isAudio ? 1 : 0];
        if (isAudio) label.lastChild.textContent = clip.props?.name || 'Audio';
        else label.textContent = String(clip.type).toUpperCase();
        return box;
    }

    // An LED box that left the window, given to another clip: what the clip's
    // first draw sets (position, mark, accessible name) is set by #clipBox.
    #reuseBox(box, clip) {
        box.className = `clip bg-${clip.type}`;
        box.id = `clip-${clip.id}`;
        box.setAttribute('data-clip-id', clip.id);
        box.children[0].textContent = String(clip.type).toUpperCase();
        return box;
    }

    #prototypeBox(doc, isAudio) {
        const box = el(doc, 'div', 'clip');
        box.tabIndex = 0;
        box.setAttribute('role', 'button');
        const label = el(doc, 'span', 'clip-label');
        if (isAudio) {
            const note = el(doc, 'i', 'fas fa-music');
            note.setAttribute('aria-hidden', 'true');
            label.append(note, el(doc, 'span', '', ''));
            const canvas = el(doc, 'canvas', 'clip-waveform');
            canvas.height = WAVEFORM_HEIGHT;
            box.append(canvas);
        }
        box.append(label, el(doc, 'div', 'clip-handle left'), el(doc, 'div', 'clip-handle right'));
        return box;
    }

    #mark(entry, clip, selected) {
        const { box } = entry;
        if (entry.selected !== selected) box.classList.toggle('selected', selected);
        box.setAttribute('aria-pressed', selected ? 'true' : 'false');
        box.setAttribute('aria-label', clipAccessibleName(clip, selected));
        entry.selected = selected;
    }

    // ---- waveforms ---------------------------------------------------------

    waveformColor() {
        const content = this.elements.timelineContent;
        const view = content?.ownerDocument?.defaultView;
        const value = view ? view.getComputedStyle(content).getPropertyValue('--ui-audio-waveform').trim() : '';
        return value || WAVEFORM_DEFAULT_COLOR;
    }

    #drawAudio(entry, clip, zoom, buffer, color = null, durationMs = clip.duration) {
        const canvas = entry.box.querySelector('canvas.clip-waveform');
        entry.canvas = canvas;
        entry.buffer = buffer;
        if (!canvas) return;
        const width = waveformWidth(durationMs, zoom);
        entry.wave = { width, durationMs, color: color || this.waveformColor() };
        if (width <= MAX_WAVEFORM_CANVAS) {
            // The canvas is stretched to the box's height; its width must not follow.
            canvas.style.left = '';
            canvas.style.width = `${width}px`;
            if (canvas.width !== width) canvas.width = width;
            else canvas.getContext('2d')?.clearRect(0, 0, canvas.width, canvas.height);
            if (buffer) drawClipWaveform(canvas, buffer, entry.wave.color, durationMs);
            entry.windowed = false;
            return;
        }
        entry.windowed = true;
        this.#drawWindow(entry, clip, zoom);
    }

    // A clip wider than one canvas: the canvas covers the visible part of the
    // clip (plus a margin) and is redrawn as the view scrolls.
    #drawWindow(entry, clip, zoom) {
        const { canvas, buffer, wave } = entry;
        const scroll = this.elements.timelineScroll;
        const viewLeft = scroll ? scroll.scrollLeft : 0;
        const viewWidth = scroll && scroll.clientWidth > 0 ? scroll.clientWidth : 1280;
        const clipLeft = timeToX(clip.startTime, zoom);
        const from = Math.max(0, Math.floor(viewLeft - clipLeft - viewWidth / 2));
        const to = Math.min(wave.width, Math.ceil(viewLeft - clipLeft + viewWidth * 1.5));
        const span = Math.max(1, to - from);
        entry.window = { from, to };
        canvas.style.left = `${from}px`;
        canvas.style.width = `${span}px`;
        if (canvas.width !== span) canvas.width = span;
        const ctx = canvas.getContext('2d');
        if (!ctx) return;
        ctx.clearRect(0, 0, canvas.width, canvas.height);
        if (buffer && to > from) {
            drawColumns(ctx, buffer, { durationMs: wave.durationMs, widthPx: wave.width, height: canvas.height, color: wave.color, from, to, offset: from });
        }
    }

    /** Redraws the windowed waveforms whose window no longer covers the view; call on scroll. */
    updateVisibleWaveforms() {
        const scroll = this.elements.timelineScroll;
        if (!scroll) return;
        const zoom = this.getZoom();
        for (const entry of this.clips.values()) {
            if (!entry.windowed || !entry.clip) continue;
            const clipLeft = timeToX(entry.clip.startTime, zoom);
            const a = scroll.scrollLeft - clipLeft;
            const b = a + scroll.clientWidth;
            const { from, to } = entry.window;
            if ((a < from && from > 0) || (b > to && to < entry.wave.width)) this.#drawWindow(entry, entry.clip, zoom);
        }
    }

    drawClipWaveform(canvas, buffer, color, durationMs) {
        drawClipWaveform(canvas, buffer, color, durationMs);
    }

    /** Redraws one audio clip's waveform for a new duration (while it is resized). */
    updateAudioClipWaveform(clipId, durationMs) {
        const entry = this.clips.get(clipId);
        const clip = entry?.clip;
        if (!entry || !clip || clip.type !== 'audio') return;
        const canvas = entry.box.querySelector('canvas.clip-waveform');
        if (!canvas) return;
        const buffer = clip.bufferId ? (this.stateManager.get('assets') || {})[clip.bufferId] : null;
        canvas.height = Math.max(20, entry.box.offsetHeight || WAVEFORM_HEIGHT);
        this.#drawAudio(entry, clip, this.getZoom(), buffer || null, WAVEFORM_RESIZE_COLOR, durationMs);
        // The next render draws it again at the stored duration.
        entry.zoom = null;
    }

    // ---- ruler, grid, playhead, read-out, selection --------------------------

    #rulerLayers() {
        const ruler = this.elements.ruler;
        if (this.layers && this.layers.ticks.parentNode === ruler) return this.layers;
        const doc = this.doc;
        const ticks = el(doc, 'div', 'ruler-ticks');
        const cues = el(doc, 'div', 'ruler-cues');
        const handle = this.elements.playheadHandle;
        ruler.replaceChildren(ticks, cues, ...(handle ? [handle] : []));
        this.layers = { ticks, cues };
        this.rulerKey = null;
        return this.layers;
    }

    /** Ticks and labels (redrawn only when zoom or length change), then the cue markers. */
    drawRuler(project = this.stateManager.get('project')) {
        if (!this.elements.ruler) return;
        const { ticks } = this.#rulerLayers();
        const zoom = this.getZoom();
        const duration = this.durationMs(project);
        const key = `${zoom}|${Math.ceil(duration / 1000)}`;
        if (key !== this.rulerKey) {
            const doc = this.doc;
            const nodes = [];
            for (const tick of rulerTicks(duration, zoom)) {
                const line = el(doc, 'div', tick.major ? 'ruler-tick is-major' : 'ruler-tick');
                line.style.left = `${tick.x}px`;
                nodes.push(line);
                if (tick.label) {
                    const label = el(doc, 'span', 'ruler-label', tick.label);
                    label.style.left = `${tick.x}px`;
                    nodes.push(label);
                }
            }
            ticks.replaceChildren(...nodes);
            this.rulerKey = key;
        }
        this.updateCueMarkers(project);
    }

    /** Beat lines across the lanes (downbeats stronger) and the BPM by the audio track's header. */
    drawBeats(project = this.stateManager.get('project')) {
        const content = this.elements.timelineContent;
        if (!content) return;
        const source = this.getBeatSource(project);
        const zoom = this.getZoom();
        for (const [trackId, entry] of this.tracks) {
            const row = entry.header.querySelector('.track-beat-row');
            if (!row) continue;
            const shown = Boolean(source && source.trackId === trackId);
            row.hidden = !shown;
            const badge = row.querySelector('.track-bpm');
            // A found tempo in whole BPM; one typed or tapped as given (tenths).
            const bpm = shown ? source.grid.bpm : 0;
            const tenths = Math.round(bpm * 10) / 10;
            const value = shown && source.grid.corrected && !Number.isInteger(tenths) ? tenths.toFixed(1) : String(Math.round(bpm));
            const text = shown ? `${value} BPM` : '';
            if (badge && badge.textContent !== text) badge.textContent = text;
        }
        const key = source ? `${zoom}|${source.clip.startTime}|${source.clip.duration}` : '';
        if (key === this.beatKey && source?.grid === this.beatGridShown) return;
        this.beatKey = key;
        this.beatGridShown = source?.grid;
        let layer = content.querySelector(':scope > .beat-lines');
        if (!layer) {
            layer = el(this.doc, 'div', 'beat-lines');
            layer.setAttribute('aria-hidden', 'true');
            content.append(layer);
        }
        const { beats, downbeats } = beatPointsOf(source);
        const doc = this.doc;
        layer.replaceChildren(...beats.map((t) => {
            const line = el(doc, 'div', downbeats.has(t) ? 'beat-line is-downbeat' : 'beat-line');
            line.style.left = `${timeToX(t, zoom)}px`;
            return line;
        }));
    }

    /** Cue markers only: the cue markers' painter redraws its own layer of the ruler. */
    updateCueMarkers(project = this.stateManager.get('project')) {
        if (!this.elements.ruler || typeof this.paintCueMarkers !== 'function') return;
        this.paintCueMarkers(this.#rulerLayers().cues, project, this.getZoom());
    }

    updateGridBackground() {
        const content = this.elements.timelineContent;
        if (!content) return;
        const gridSize = this.stateManager.get('ui.gridSize');
        const spacing = ((typeof gridSize === 'number' && gridSize > 0 ? gridSize : 1000) / 1000) * this.getZoom();
        content.style.setProperty('--grid-spacing', `${spacing}px`);
        content.classList.toggle('grid-hidden', this.stateManager.get('ui.snapEnabled') === false);
        // A beat grid shows the beat lines instead of lines every second.
        content.classList.toggle('grid-beats', typeof gridSize === 'string' && gridSize.startsWith('beat'));
    }

    updateTimeDisplay() {
        const display = this.elements.timeDisplay;
        if (display) display.textContent = formatClock(this.stateManager.get('playback.currentTime'));
    }

    updatePlayheadUI() {
        const x = timeToX(Number(this.stateManager.get('playback.currentTime')) || 0, this.getZoom());
        for (const node of [this.elements.playheadLine, this.elements.playheadHandle]) {
            if (node) node.style.transform = `translateX(${x}px)`;
        }
        const scroll = this.elements.timelineScroll;
        if (scroll && this.stateManager.get('playback.isPlaying') === true
            && x > scroll.scrollLeft + scroll.clientWidth - 50) {
            scroll.scrollLeft = x - 50;
        }
    }

    /** Marks exactly the boxes of the selected clips: touches only those whose mark changes. */
    updateSelectionUI() {
        const selected = new Set(this.stateManager.get('selection') || []);
        for (const id of this.marked) {
            if (selected.has(id)) continue;
            const entry = this.clips.get(id);
            if (entry && entry.clip) this.#mark(entry, entry.clip, false);
        }
        const marked = new Set();
        for (const id of selected) {
            const entry = this.clips.get(id);
            if (!entry || !entry.clip) continue;
            if (!this.marked.has(id) || entry.selected !== true) this.#mark(entry, entry.clip, true);
            marked.add(id);
        }
        this.marked = marked;
    }
}

// Puts `node` at position `index` among the children of `parent`, moving it
// only when it is not there already.
function placeAt(parent, node, index) {
    const at = parent.children[index];
    if (at !== node) parent.insertBefore(node, at || null);
}

export default TimelineRenderer;
