// The whole timeline drawn from the state store, out of its parts: the lanes
// with their clip boxes (views/TimelineLanes.js), the beat layer
// (views/beatLayer.js), the ruler with its cue markers and the grid
// (views/timelineRuler.js), and the playhead with the time read-out
// (views/playhead.js). Everything is computed from the store at the moment
// it is drawn.
//
// `render` sizes the content, the ruler and the lanes to the show and draws
// every part; each part keeps what it drew and touches only what changed.
// The other methods draw one part, for the store paths that only it
// depends on (ui/timeline.js decides which). `rebuildAll` discards the
// lanes' elements and the ruler's ticks and draws them anew. `drawAll`
// gives every clip its box, wherever the view is.

import { contentWidth, effectiveZoom } from './timelineGeometry.js';
import { showLength } from '../core/time.js';
import { TimelineLanes } from './TimelineLanes.js';
import { BeatLayer } from './beatLayer.js';
import { TimelineRuler, drawGrid } from './timelineRuler.js';
import { drawPlayhead, drawTimeDisplay } from './playhead.js';

export class TimelineRenderer {
    /**
     * @param {object} deps  {stateManager, elements, paintCueMarkers(layer, project, zoom) — the cue markers'
     *   painter, getBeatSources(project) — the clips whose beats are drawn, [{clip, trackId, grid}] (core/beatGrid.js)}
     */
    constructor({ stateManager, elements = {}, paintCueMarkers = null, getBeatSources = () => [] }) {
        this.stateManager = stateManager;
        this.elements = elements;
        this.lanes = new TimelineLanes({ stateManager, elements, redraw: () => this.render() });
        this.beats = new BeatLayer({ elements, getBeatSources });
        this.ruler = new TimelineRuler({ elements, paintCueMarkers });
    }

    get drawAll() {
        return this.lanes.drawAll;
    }

    set drawAll(on) {
        this.lanes.drawAll = on;
    }

    getZoom() {
        return effectiveZoom(this.stateManager.get('ui.zoom'));
    }

    /** Clip box element by clip id, or null. */
    getClipElement(clipId) {
        return this.lanes.getClipElement(clipId);
    }

    /** Lane element by track id, or null. */
    getLaneElement(trackId) {
        return this.lanes.getLaneElement(trackId);
    }

    render(project = this.stateManager.get('project')) {
        const { timelineContent: content, trackHeaders: headers, tracksContainer: lanes, ruler } = this.elements;
        if (!content || !headers || !lanes || !project) return;
        const zoom = this.getZoom();
        const duration = showLength(project);
        const width = `${contentWidth(duration, zoom)}px`;
        for (const node of [content, ruler, lanes]) {
            if (!node || node.style.width === width) continue;
            node.style.width = width;
            node.style.minWidth = width;
        }
        this.lanes.render(project, zoom);
        this.beats.draw(project, zoom, this.lanes.headers());
        this.ruler.draw(project, duration, zoom);
        this.updateGridBackground();
    }

    /** Draws again when the view has moved far from the span drawn last; call on scroll and resize. */
    updateWindow() {
        return this.lanes.updateWindow();
    }

    /** The box of a clip, drawn and scrolled into view if it was not; null for an unknown clip. */
    revealClip(clipId) {
        return this.lanes.revealClip(clipId);
    }

    /** Discards every header, lane and clip element and the ruler's ticks, and draws them all anew. */
    rebuildAll(project = this.stateManager.get('project')) {
        this.lanes.clear();
        this.ruler.invalidate();
        this.render(project);
    }

    /** Redraws the windowed waveforms whose window no longer covers the view; call on scroll. */
    updateVisibleWaveforms() {
        this.lanes.updateVisibleWaveforms();
    }

    /** Redraws one audio clip's waveform for a new duration (while it is resized). */
    updateAudioClipWaveform(clipId, durationMs) {
        this.lanes.updateAudioClipWaveform(clipId, durationMs);
    }

    /** Marks exactly the boxes of the selected clips. */
    drawSelection() {
        this.lanes.updateSelection();
    }

    /** Ticks and labels (redrawn only when zoom or length change), then the cue markers. */
    drawRuler(project = this.stateManager.get('project')) {
        this.ruler.draw(project, showLength(project), this.getZoom());
    }

    /** Cue markers only. */
    updateCueMarkers(project = this.stateManager.get('project')) {
        this.ruler.drawCues(project, this.getZoom());
    }

    /** Beat lines across the lanes and the BPM by the audio track's header. */
    drawBeats(project = this.stateManager.get('project')) {
        this.beats.draw(project, this.getZoom(), this.lanes.headers());
    }

    updateGridBackground() {
        const content = this.elements.timelineContent;
        if (!content) return;
        drawGrid(content, this.stateManager.get('ui.gridSize'), this.stateManager.get('ui.snapEnabled'), this.getZoom());
    }

    updateTimeDisplay() {
        drawTimeDisplay(this.elements, this.stateManager.get('playback.currentTime'));
    }

    updatePlayheadUI() {
        drawPlayhead(this.elements, this.stateManager.get('playback.currentTime'), this.getZoom(),
            this.stateManager.get('playback.isPlaying') === true);
    }
}

export default TimelineRenderer;
