// The timeline's time scale: the ruler's ticks and labels, its layer of cue
// markers, and the grid lines behind the lanes.
//
// The ruler holds two layers, ticks and cues, followed by the playhead's
// handle (elements.playheadHandle), made on first use and again if something
// else replaced the ruler's children. The ticks are drawn again only when the
// zoom or the show's length in whole seconds changes (or after `invalidate`);
// the cue layer is the cue markers' painter's (views/cueMarkers.js), called
// on every `draw` and `drawCues`. The grid is drawn by the style sheet from
// the content's `--grid-spacing`, `grid-hidden` and `grid-beats`.

import { rulerTicks } from './timelineGeometry.js';

function el(doc, tag, className, text) {
    const node = doc.createElement(tag);
    if (className) node.className = className;
    if (text !== undefined) node.textContent = text;
    return node;
}

export class TimelineRuler {
    /**
     * @param {object} deps  {elements (ruler, playheadHandle, timelineContent), paintCueMarkers(layer, project,
     *   zoom) — the cue markers' painter, or null for a ruler without markers}
     */
    constructor({ elements = {}, paintCueMarkers = null }) {
        this.elements = elements;
        this.paintCueMarkers = paintCueMarkers;
        this.layers = null;
        this.key = null;
    }

    /** Draws the ticks anew on the next `draw`. */
    invalidate() {
        this.key = null;
    }

    /** Ticks and labels for a show of `durationMs` at `zoom` (when they changed), then the cue markers. */
    draw(project, durationMs, zoom) {
        if (!this.elements.ruler) return;
        const { ticks } = this.#layers();
        const key = `${zoom}|${Math.ceil(durationMs / 1000)}`;
        if (key !== this.key) {
            const doc = ticks.ownerDocument;
            const nodes = [];
            for (const tick of rulerTicks(durationMs, zoom)) {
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
            this.key = key;
        }
        this.drawCues(project, zoom);
    }

    /** Cue markers only: the painter redraws its own layer of the ruler. */
    drawCues(project, zoom) {
        if (!this.elements.ruler || typeof this.paintCueMarkers !== 'function') return;
        this.paintCueMarkers(this.#layers().cues, project, zoom);
    }

    #layers() {
        const { ruler, playheadHandle: handle } = this.elements;
        if (this.layers && this.layers.ticks.parentNode === ruler) return this.layers;
        const doc = (this.elements.timelineContent || ruler).ownerDocument;
        const ticks = el(doc, 'div', 'ruler-ticks');
        const cues = el(doc, 'div', 'ruler-cues');
        ruler.replaceChildren(ticks, cues, ...(handle ? [handle] : []));
        this.layers = { ticks, cues };
        this.key = null;
        return this.layers;
    }
}

/**
 * The grid behind the lanes: a line every grid step (every second when the
 * step is not a number of ms), hidden with snapping off; a beat grid shows
 * the beat layer's lines instead of lines every second.
 */
export function drawGrid(content, gridSize, snapEnabled, zoom) {
    const spacing = ((typeof gridSize === 'number' && gridSize > 0 ? gridSize : 1000) / 1000) * zoom;
    content.style.setProperty('--grid-spacing', `${spacing}px`);
    content.classList.toggle('grid-hidden', snapEnabled === false);
    content.classList.toggle('grid-beats', typeof gridSize === 'string' && gridSize.startsWith('beat'));
}
