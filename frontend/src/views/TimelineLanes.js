// The timeline's tracks: a header and a lane per track, and in the lanes the
// clip boxes near the view, with their selection marks and (audio) waveforms.
//
// `render(project, zoom)` gives the same elements as a drawing from scratch,
// but keeps the elements it made before, keyed by track and clip id: a clip
// whose record is unchanged is not touched, a changed one has only its box
// updated, and elements are moved only when the order changed. Selection
// marks are kept as a set of marked ids, so `updateSelection` touches only
// the boxes whose mark changes. The box elements are views/ClipBoxes.js's,
// the waveforms in them views/clipWaveforms.js's.
//
// Only the clip boxes near the view exist (views/clipWindow.js): those within
// the visible time span and lanes plus one screen on each side, the focused
// box, and the box asked for by `revealClip`. When the view has moved far
// from the span drawn (`updateWindow`) or a revealed box is missing, the
// lanes call `redraw`, which draws the whole timeline (the lanes' own render
// when none is given). Boxes that leave the window are kept for reuse by the
// clips that enter it, so `getClipElement` is null for a clip far off screen.
// `drawAll` turns the window off: every clip gets its box.

import { effectiveZoom } from './timelineGeometry.js';
import { msToPx } from '../core/timeScale.js';
import { createTrackHeader, headerSignature } from './trackHeaders.js';
import { inWindow, scrollToShow, viewWindow, windowStale } from './clipWindow.js';
import { ClipBoxes, markClipBox, sameClip } from './ClipBoxes.js';
import { clipColorMode, clipLookStyle } from './clipLook.js';
import { drawAudioWaveform, drawResizePreview, redrawScrolledWaveforms } from './clipWaveforms.js';

function el(doc, tag, className, text) {
    const node = doc.createElement(tag);
    if (className) node.className = className;
    if (text !== undefined) node.textContent = text;
    return node;
}

export class TimelineLanes {
    /**
     * @param {object} deps  {stateManager (selection and assets are read from it), elements (timelineContent,
     *   trackHeaders, tracksContainer, timelineScroll), redraw() — draws the whole timeline anew}
     */
    constructor({ stateManager, elements = {}, redraw = null }) {
        this.stateManager = stateManager;
        this.elements = elements;
        this.redraw = redraw || (() => this.render(this.stateManager.get('project'), this.getZoom()));
        this.tracks = new Map(); // track id → {header, lane, sig}
        this.clips = new Map(); // clip id → {box, clip, zoom, selected, canvas}
        this.marked = new Set(); // clip ids drawn as selected
        this.groupsRef = null;
        this.groupsKey = '';
        this.generation = 0;
        this.boxes = new ClipBoxes();
        this.drawAll = false; // true: every clip's box, whatever the view
        this.window = null; // the span drawn by the last render (clipWindow.js)
        this.pinned = null; // a clip id whose box is drawn wherever it is
        this.laneHeight = 0;
        this.colorMode = 'clip'; // how boxes are filled (views/clipLook.js)
    }

    get doc() {
        return (this.elements.timelineContent || this.elements.ruler)?.ownerDocument || document;
    }

    getZoom() {
        return effectiveZoom(this.stateManager.get('ui.zoom'));
    }

    /** Clip box element by clip id, or null. */
    getClipElement(clipId) {
        return this.clips.get(clipId)?.box || null;
    }

    /** Lane element by track id, or null. */
    getLaneElement(trackId) {
        return this.tracks.get(trackId)?.lane || null;
    }

    /** Header element by track id, or null. */
    getHeaderElement(trackId) {
        return this.tracks.get(trackId)?.header || null;
    }

    /** [track id, header element] of every drawn track. */
    *headers() {
        for (const [trackId, entry] of this.tracks) yield [trackId, entry.header];
    }

    /** Draws the headers, lanes and the boxes of the clips in the window. */
    render(project, zoom) {
        const { trackHeaders: headers, tracksContainer: lanes } = this.elements;
        if (!headers || !lanes || !project) return;
        const doc = this.doc;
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
        this.colorMode = clipColorMode(this.stateManager.get('ui.clipColors'));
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
        this.marked = new Set([...selected].filter((id) => this.clips.has(id)));
    }

    /** Draws again when the view has moved far from the span drawn last; call on scroll and resize. */
    updateWindow() {
        if (this.drawAll || !windowStale(this.window, this.#viewMetrics())) return false;
        this.redraw();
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
            const left = msToPx(clip.startTime, zoom);
            const to = scrollToShow(scroll.scrollLeft, scroll.clientWidth, left, left + msToPx(clip.duration, zoom));
            if (to !== scroll.scrollLeft) scroll.scrollLeft = to;
        }
        const known = this.clips.has(clipId);
        this.pinned = clipId;
        if (!known || windowStale(this.window, this.#viewMetrics())) this.redraw();
        return this.getClipElement(clipId);
    }

    /** Forgets every header, lane and clip element; the next render makes them anew. */
    clear() {
        const { trackHeaders: headers, tracksContainer: lanes } = this.elements;
        this.tracks.clear();
        this.clips.clear();
        this.marked.clear();
        this.boxes.clear();
        headers?.replaceChildren();
        lanes?.replaceChildren();
    }

    /** Marks exactly the boxes of the selected clips: touches only those whose mark changes. */
    updateSelection() {
        const selected = new Set(this.stateManager.get('selection') || []);
        for (const id of this.marked) {
            if (selected.has(id)) continue;
            const entry = this.clips.get(id);
            if (entry && entry.clip) markClipBox(entry, entry.clip, false);
        }
        const marked = new Set();
        for (const id of selected) {
            const entry = this.clips.get(id);
            if (!entry || !entry.clip) continue;
            if (!this.marked.has(id) || entry.selected !== true) markClipBox(entry, entry.clip, true);
            marked.add(id);
        }
        this.marked = marked;
    }

    /** Redraws the windowed waveforms whose window no longer covers the view; call on scroll. */
    updateVisibleWaveforms() {
        const scroll = this.elements.timelineScroll;
        if (!scroll) return;
        redrawScrolledWaveforms(scroll, this.clips.values(), this.getZoom());
    }

    /** Redraws one audio clip's waveform for a new duration (while it is resized). */
    updateAudioClipWaveform(clipId, durationMs) {
        const entry = this.clips.get(clipId);
        const clip = entry?.clip;
        if (!entry || !clip || clip.type !== 'audio') return;
        const buffer = clip.bufferId ? (this.stateManager.get('assets') || {})[clip.bufferId] : null;
        if (!drawResizePreview(this.elements, entry, this.getZoom(), buffer || null, durationMs)) return;
        // The next render draws it again at the stored duration.
        entry.zoom = null;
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
            this.boxes.recycle(entry.box, entry.clip);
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
            entry = { box: this.boxes.make(doc, clip), clip: null, zoom: null, selected: null, canvas: null, buffer: null };
            this.clips.set(clip.id, entry);
        } else if (entry.clip && entry.clip.type !== clip.type) {
            const box = this.boxes.make(doc, clip);
            entry.box.replaceWith(box);
            Object.assign(entry, { box, clip: null, zoom: null, selected: null, canvas: null, buffer: null });
        }
        const changed = !sameClip(entry.clip, clip);
        const { box } = entry;
        if (changed || entry.zoom !== zoom || entry.mode !== this.colorMode) {
            box.style.cssText = `left:${msToPx(clip.startTime, zoom)}px;width:${msToPx(clip.duration, zoom)}px;${clipLookStyle(clip, this.colorMode)}`;
            entry.mode = this.colorMode;
        }
        if (changed && entry.clip && clip.type === 'audio') {
            box.querySelector('.clip-label').lastChild.textContent = clip.props?.name || 'Audio';
        }
        if (changed || entry.selected !== selected) markClipBox(entry, clip, selected);
        if (clip.type === 'audio') {
            const buffer = clip.bufferId ? assets[clip.bufferId] : null;
            if (changed || entry.zoom !== zoom || entry.buffer !== buffer) drawAudioWaveform(this.elements, entry, clip, zoom, buffer);
        }
        entry.clip = clip;
        entry.zoom = zoom;
        entry.generation = generation;
        return box;
    }
}

// Puts `node` at position `index` among the children of `parent`, moving it
// only when it is not there already.
function placeAt(parent, node, index) {
    const at = parent.children[index];
    if (at !== node) parent.insertBefore(node, at || null);
}
