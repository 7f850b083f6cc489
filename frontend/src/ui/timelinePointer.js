// Pointer editing on the timeline: drops on lanes (palette effects, audio
// files), audio loading, presses on empty space (deselect, rubber band:
// ui/rubberBand.js) and on the ruler
// (scrub), and the clip gestures (select, move, resize, move between
// tracks). The arithmetic is core/clipGestures.js; this module follows the
// pointer, moves the boxes directly while dragging, shows the drag to the
// preview through the timeline controller (`ui.drag`) and changes the
// document once, on release, as one undo step. Every write goes through the
// timeline and cue controllers; the views follow the store.

import { showConfirm } from './confirmDialog.js';
import { APP_EVENTS, listenAppEvent, sendAppEvent } from '../core/events.js';
import { EFFECT_TYPE_KEYS, getDefaultProps } from '../core/effects.js';
import { CONFIG } from '../core/config.js';
import { initPaletteDrag } from './paletteDrag.js';
import { initRubberBand } from './rubberBand.js';
import { DRAG_THRESHOLD_PX, dropTime, moveClips, placeDroppedClip, resizeLeft, resizeRight } from '../core/clipGestures.js';
import { msToPx, pxToMs } from '../core/timeScale.js';
import { indexClips } from '../core/clips.js';
import { clipRange } from '../core/clipSelection.js';
import { showLength } from '../core/time.js';

const EMPTY_SPACE_IDS = new Set(['timeline-content', 'timeline-scroll-area', 'tracks-container']);

/**
 * @param {object} deps  {doc, win, stateManager, controller (TimelineController), cueController,
 *   timeline (ui/timeline.js: revealClip, getZoom, getTimelineRenderer), elements, audioService, errorHandler}
 * @returns {function(): void} removes the listeners
 */
export function initTimelinePointer(deps) {
    const { doc = document, win = doc.defaultView, elements, stateManager, controller, cueController = null, timeline, errorHandler } = deps;
    const ask = deps.confirm || showConfirm;
    const scroll = elements.timelineScroll;
    const stops = [];
    const on = (node, type, handler, options) => {
        if (!node) return;
        node.addEventListener(type, handler, options);
        stops.push(() => node.removeEventListener(type, handler, options));
    };
    const zoom = () => timeline.getZoom();
    const contentX = (clientX) => clientX - scroll.getBoundingClientRect().left + scroll.scrollLeft;
    const snapOptions = () => controller.snapOptions();

    // Effects come from the palette by a mouse drag of their card.
    stops.push(initPaletteDrag({
        doc,
        win,
        list: doc.getElementById('palette-list'),
        lanes: elements.tracksContainer,
        scrollArea: scroll,
        onDrop: ({ type, clientX, trackId }) => dropEffect(type, clientX, trackId),
    }));

    stops.push(
        listenAppEvent(win, APP_EVENTS.DROP_CLIP, (e) => handleDrop(e.detail)),
        listenAppEvent(win, APP_EVENTS.LOAD_AUDIO, (e) => loadAudio(e.detail)),
        listenAppEvent(win, APP_EVENTS.CLIP_MOUSEDOWN, (e) => startClipGesture(e.detail)),
    );
    const band = initRubberBand({ doc, win, elements, stateManager, controller, getZoom: zoom });
    stops.push(() => band.stop());
    on(scroll, 'mousedown', (e) => pressOnScrollArea(e));

    function handleDrop({ event, trackId }) {
        const data = event.dataTransfer;
        const track = (stateManager.get('project.tracks') || []).find((t) => t.id === trackId);
        if (!data || !track) return;
        const file = data.files && data.files[0];
        if (file && typeof file.type === 'string' && file.type.startsWith('audio/')) {
            if (track.type === 'audio') sendAppEvent(win, APP_EVENTS.LOAD_AUDIO, { file, trackId });
            else errorHandler.warning('Audio files can only be dropped on audio tracks');
            return;
        }
        dropEffect(data.getData('type') || data.getData('text/plain'), event.clientX, trackId);
    }

    /** An effect type released over a track's lane at `clientX`: a new clip there, selected alone. */
    function dropEffect(type, clientX, trackId) {
        const track = (stateManager.get('project.tracks') || []).find((t) => t.id === trackId);
        if (!track || !EFFECT_TYPE_KEYS.includes(type)) return;
        const snap = snapOptions();
        const start = placeDroppedClip(track.clips, dropTime(contentX(clientX), zoom(), snap), snap);
        const clip = { id: controller.ids.clip(), type, startTime: start, duration: CONFIG.defaultDuration, props: getDefaultProps(type) };
        const result = controller.addClip(trackId, clip);
        if (!result.success) return;
        controller.selectClips([clip.id]);
    }

    async function loadAudio({ file, trackId }) {
        const bufferId = controller.ids.audioBuffer();
        let buffer;
        try {
            buffer = await deps.audioService.loadAudioFile(file, bufferId);
        } catch (error) {
            errorHandler.handle(error && error.message ? error.message : String(error), { prefix: 'Audio Load Failed' });
            return;
        }
        // A track that already has music: the new file replaces it, or follows its last clip.
        const track = (stateManager.get('project.tracks') || []).find((t) => t.id === trackId);
        const present = (track?.clips || []).filter((c) => c.type === 'audio');
        let replace = false;
        let startTime = Number(stateManager.get('playback.currentTime')) || 0;
        if (present.length > 0) {
            replace = await ask(`Replace the music on "${track.label}" with ${file.name}?\nOK replaces it; Cancel puts ${file.name} after the last clip.`, 'Load Audio');
            if (!replace) startTime = Math.max(...present.map((c) => c.startTime + c.duration));
        }
        const clip = {
            id: controller.ids.audioClip(),
            type: 'audio',
            startTime,
            duration: buffer.duration * 1000,
            bufferId,
            props: { name: file.name },
        };
        const result = replace ? controller.replaceClips(trackId, clip) : controller.addClip(trackId, clip);
        if (!result.success) return;
        errorHandler.success(`Loaded: ${file.name}`);
    }

    // A press on empty space clears the selection and starts a rubber band
    // (left button); with Ctrl, Meta or Shift the band adds to the selection
    // and the press clears nothing.
    function pressOnScrollArea(e) {
        const target = e.target;
        const empty = EMPTY_SPACE_IDS.has(target.id) || target.classList.contains('track-lane');
        if (empty) {
            const active = doc.activeElement;
            if (active && /^(INPUT|SELECT|TEXTAREA)$/.test(active.tagName)) active.blur();
            const adding = e.button === 0 && (e.ctrlKey || e.metaKey || e.shiftKey);
            if (!adding) {
                controller.clearSelection();
                deselectCue();
            }
            if (e.button === 0) band.start(e, adding);
        }
        if (target.closest && target.closest('#ruler')) scrub(e);
    }

    function deselectCue() {
        if (stateManager.get('ui.selectedCue') != null) cueController?.selectCue(null);
    }

    // The playhead follows the pointer from the press until the button is
    // released, with the zoom and length of the press; no snapping.
    function scrub(press) {
        const z = zoom();
        const duration = showLength(stateManager.get('project'));
        const moveTo = (clientX) => {
            const t = Math.min(duration, Math.max(0, pxToMs(contentX(clientX), z)));
            controller.setCurrentTime(t);
        };
        moveTo(press.clientX);
        const move = (e) => moveTo(e.clientX);
        const up = () => {
            win.removeEventListener('mousemove', move);
            win.removeEventListener('mouseup', up);
        };
        win.addEventListener('mousemove', move);
        win.addEventListener('mouseup', up);
    }

    // The clip last pressed without Shift: a Shift press selects from it.
    let anchorId = null;

    function startClipGesture({ event, clipId }) {
        const additive = event.ctrlKey || event.metaKey;
        const selection = stateManager.get('selection') || [];
        // Shift: every clip from the anchor to this one on its track (added with Ctrl).
        const range = event.shiftKey && anchorId ? clipRange(stateManager.get('project.tracks'), anchorId, clipId) : null;
        if (range) controller.selectClips(range, false, additive);
        else if (additive) controller.selectClips(clipId, true);
        else if (!selection.includes(clipId)) controller.selectClips([clipId]);
        if (!range) anchorId = clipId;
        const handle = event.target.closest && event.target.closest('.clip-handle');
        const mode = handle ? (handle.classList.contains('right') ? 'resize-right' : 'resize-left') : 'move';
        const gesture = new ClipGesture({
            stateManager, controller, timeline, elements, mode, clipId, event,
            ids: mode === 'move' ? stateManager.get('selection') || [] : [clipId],
            zoom: zoom(), snap: snapOptions(),
        });
        // The cursor for the whole window comes from a sheet over it: a class
        // on the body would make the browser restyle every element of the page.
        const veil = doc.createElement('div');
        veil.className = 'pointer-veil';
        veil.style.cursor = mode === 'move' ? 'grabbing' : 'ew-resize';
        doc.body.append(veil);
        const move = (e) => gesture.follow(e);
        const up = () => {
            win.removeEventListener('mousemove', move);
            win.removeEventListener('mouseup', up);
            veil.remove();
            gesture.clearHighlights();
            if (gesture.passed) {
                gesture.commit();
            } else if (!additive && !range) {
                const now = stateManager.get('selection') || [];
                if (now.length > 1 && now.includes(clipId)) controller.selectClips([clipId]);
            }
        };
        win.addEventListener('mousemove', move);
        win.addEventListener('mouseup', up);
    }

    return () => stops.splice(0).forEach((stop) => stop());
}

/** One clip gesture from press to release: what is dragged and where it is so far. */
class ClipGesture {
    constructor({ stateManager, controller, timeline, elements, mode, clipId, event, ids, zoom, snap }) {
        Object.assign(this, { stateManager, controller, timeline, elements, mode, clipId, zoom, snap });
        this.pressX = event.clientX;
        this.passed = false;
        this.targetTrackId = null;
        const tracks = stateManager.get('project.tracks') || [];
        // One pass over the show for all the dragged clips; kept for the
        // release while the tracks are unchanged.
        this.tracksAtPress = tracks;
        this.index = indexClips(tracks);
        const pressed = this.index.get(clipId);
        this.pressedTrack = pressed ? pressed.track : null;
        this.dragged = [];
        for (const id of ids) {
            const found = this.index.get(id);
            if (!found) continue;
            const { clip, track } = found;
            this.dragged.push({
                id, trackId: track.id, trackType: track.type, type: clip.type,
                left: msToPx(clip.startTime, zoom), width: msToPx(clip.duration, zoom),
                startAtPress: clip.startTime, durationAtPress: clip.duration,
                start: clip.startTime, duration: clip.duration,
            });
        }
        this.lead = this.dragged.find((d) => d.id === clipId) || null;
    }

    follow(e) {
        const dx = e.clientX - this.pressX;
        if (!this.passed && Math.abs(dx) <= DRAG_THRESHOLD_PX) return;
        this.passed = true;
        const opts = { zoom: this.zoom, ...this.snap };
        if (this.mode === 'move') {
            if (this.lead) {
                const moved = moveClips({ clips: this.dragged.map((d) => ({ id: d.id, start: d.startAtPress })), leadId: this.clipId, leadLeft: this.lead.left, dx, ...opts });
                moved.forEach((m, i) => { this.dragged[i].start = m.start; });
            }
            this.#followLanes(e.clientY);
        } else {
            const d = this.dragged[0];
            if (!d) return;
            const r = this.mode === 'resize-right'
                ? resizeRight({ width: d.width, start: d.startAtPress, dx, ...opts })
                : resizeLeft({ left: d.left, width: d.width, dx, ...opts });
            d.start = r.start;
            d.duration = r.duration;
            if (d.type === 'audio') this.timeline.getTimelineRenderer().updateAudioClipWaveform(d.id, d.duration);
        }
        for (const d of this.dragged) {
            const box = this.#box(d);
            if (!box) continue;
            box.style.left = `${msToPx(d.start, this.zoom)}px`;
            box.style.width = `${msToPx(d.duration, this.zoom)}px`;
        }
        this.controller.showDrag(this.#change());
    }

    // The drag so far, as the timeline controller takes it.
    #change() {
        return {
            dragged: this.dragged.map(({ id, trackId, start, duration }) => ({ id, trackId, start, duration })),
            mode: this.mode,
            pressedTrackId: this.pressedTrack?.id,
            targetTrackId: this.targetTrackId,
        };
    }

    // The first lane under the pointer, if its track is of the pressed clip's
    // track type, becomes the target and shows the dragged boxes.
    #followLanes(clientY) {
        this.clearHighlights();
        // Lane extents are read once per scroll position, not on every move.
        const scrollTop = this.elements.timelineScroll?.scrollTop ?? 0;
        if (!this.lanes || this.lanesScrollTop !== scrollTop) {
            const lanes = this.elements.tracksContainer ? [...this.elements.tracksContainer.querySelectorAll('.track-lane')] : [];
            this.lanes = lanes.map((l) => ({ lane: l, rect: l.getBoundingClientRect() }));
            this.lanesScrollTop = scrollTop;
        }
        const lane = this.lanes.find(({ rect }) => clientY >= rect.top && clientY <= rect.bottom)?.lane;
        const tracks = this.stateManager.get('project.tracks') || [];
        const track = lane && tracks.find((t) => t.id === lane.dataset.trackId);
        if (!track || !this.pressedTrack || track.type !== this.pressedTrack.type) return;
        this.targetTrackId = track.id;
        lane.classList.add('drag-over');
        this.highlighted = lane;
        for (const d of this.dragged) {
            const box = this.#box(d);
            if (box && box.parentNode !== lane) lane.append(box);
        }
    }

    // Looked up on every move: only the boxes near the view are drawn, and
    // scrolling during the drag draws other ones (and reuses those that left).
    // Clips without a box move on release only.
    #box(d) {
        return this.timeline.getTimelineRenderer().getClipElement(d.id);
    }

    clearHighlights() {
        this.highlighted?.classList.remove('drag-over');
        this.highlighted = null;
    }

    /**
     * One store change, one undo step, copying only what it changes (the
     * dragged clips' records; the two clip lists of a move onto another
     * track): the rest of the show stays shared with the tree before it.
     */
    commit() {
        this.controller.commitDrag(this.#change(), { tracks: this.tracksAtPress, index: this.index });
    }
}
