// The beats of the music on the timeline: a layer of lines across the lanes
// (downbeats stronger) and the tempo badge in the header of the audio track
// whose beats they are.
//
// Whose beats, if any, is `getBeatSources(project)`: [{clip, trackId, grid}]
// (core/beatGrid.js), each over its own clip; the first names the tempo. The
// lines are drawn again only when the zoom, a source clip's place or length,
// or a grid changed; the badges of every track header given are set on each
// draw (a header drawn anew has none).

import { msToPx } from '../core/timeScale.js';
import { beatPointsOf } from '../core/beatGrid.js';

/** The badge's text: a found tempo in whole BPM; one typed or tapped as given (tenths). */
export function bpmText(grid) {
    const bpm = grid.bpm;
    const tenths = Math.round(bpm * 10) / 10;
    const value = grid.corrected && !Number.isInteger(tenths) ? tenths.toFixed(1) : String(Math.round(bpm));
    return `${value} BPM`;
}

export class BeatLayer {
    /** @param {object} deps  {elements (timelineContent), getBeatSources(project)} */
    constructor({ elements = {}, getBeatSources = () => [] }) {
        this.elements = elements;
        this.getBeatSources = getBeatSources;
        this.key = null;
        this.gridsShown = [];
    }

    /** Draws the beats of `project` at `zoom`; `headers` gives [track id, header element] of each track. */
    draw(project, zoom, headers) {
        const content = this.elements.timelineContent;
        if (!content) return;
        const sources = this.getBeatSources(project) || [];
        const source = sources[0] ?? null;
        for (const [trackId, header] of headers) {
            const row = header.querySelector('.track-beat-row');
            if (!row) continue;
            const shown = Boolean(source && source.trackId === trackId);
            row.hidden = !shown;
            const badge = row.querySelector('.track-bpm');
            const text = shown ? bpmText(source.grid) : '';
            if (badge && badge.textContent !== text) badge.textContent = text;
        }
        const key = `${zoom}|${sources.map((s) => `${s.clip.startTime}+${s.clip.duration}`).join(',')}`;
        const grids = sources.map((s) => s.grid);
        if (key === this.key && grids.length === this.gridsShown.length && grids.every((g, i) => g === this.gridsShown[i])) return;
        this.key = key;
        this.gridsShown = grids;
        const doc = content.ownerDocument;
        let layer = content.querySelector(':scope > .beat-lines');
        if (!layer) {
            layer = doc.createElement('div');
            layer.className = 'beat-lines';
            layer.setAttribute('aria-hidden', 'true');
            content.append(layer);
        }
        const { beats, downbeats } = beatPointsOf(sources);
        layer.replaceChildren(...beats.map((t) => {
            const line = doc.createElement('div');
            line.className = downbeats.has(t) ? 'beat-line is-downbeat' : 'beat-line';
            line.style.left = `${msToPx(t, zoom)}px`;
            return line;
        }));
    }
}
