// The clip box elements of the lanes: making one for a clip, taking back the
// LED boxes that left the view for reuse, and drawing a box's selection mark.
//
// A box is [canvas (audio),] label, left handle, right handle, with the
// clip's id as `clip-<id>` and `data-clip-id`. A made or reused box has its
// kind and label; its position, mark and accessible name are set by the
// lanes' first draw of the clip (views/TimelineLanes.js). Audio boxes are
// not reused: their canvas belongs to one clip's waveform.

import { clipAccessibleName } from './timelineGeometry.js';
import { WAVEFORM_HEIGHT } from './clipWaveforms.js';

/** Boxes kept for reuse after they leave the window. */
const POOL_LIMIT = 4096;

function el(doc, tag, className, text) {
    const node = doc.createElement(tag);
    if (className) node.className = className;
    if (text !== undefined) node.textContent = text;
    return node;
}

/** Whether two clip records draw the same box (apart from selection and zoom). */
export const sameClip = (a, b) => a === b || (a && b && a.startTime === b.startTime && a.duration === b.duration
    && a.type === b.type && a.bufferId === b.bufferId && (a.props?.name ?? null) === (b.props?.name ?? null));

export class ClipBoxes {
    constructor() {
        this.prototypes = null;
        this.pool = []; // LED boxes that left the window, for reuse
    }

    /**
     * A box for `clip`: a reused LED box, or a clone of the prototype of its
     * kind (much cheaper than building thousands element by element).
     */
    make(doc, clip) {
        const isAudio = clip.type === 'audio';
        if (!isAudio && this.pool.length > 0) return reuseBox(this.pool.pop(), clip);
        const key = isAudio ? 'audio' : 'led';
        let proto = this.prototypes?.[key];
        if (!proto || proto.ownerDocument !== doc) {
            proto = prototypeBox(doc, isAudio);
            this.prototypes = { ...this.prototypes, [key]: proto };
        }
        const box = proto.cloneNode(true);
        box.className = isAudio ? 'clip audio-clip' : `clip bg-${clip.type}`;
        box.id = `clip-${clip.id}`;
        box.setAttribute('data-clip-id', clip.id);
        const label = box.children[isAudio ? 1 : 0];
        if (isAudio) label.lastChild.textContent = clip.props?.name || 'Audio';
        else label.textContent = String(clip.type).toUpperCase();
        return box;
    }

    /** Takes back the (removed) box of `clip` for reuse, while the pool has room. */
    recycle(box, clip) {
        if (clip && clip.type !== 'audio' && this.pool.length < POOL_LIMIT) this.pool.push(box);
    }

    /** Forgets the boxes kept for reuse. */
    clear() {
        this.pool = [];
    }
}

/** Draws a lane entry's box as selected or not; `entry.selected` remembers the mark. */
export function markClipBox(entry, clip, selected) {
    const { box } = entry;
    if (entry.selected !== selected) box.classList.toggle('selected', selected);
    box.setAttribute('aria-pressed', selected ? 'true' : 'false');
    box.setAttribute('aria-label', clipAccessibleName(clip, selected));
    entry.selected = selected;
}

// An LED box that left the window, given to another clip.
function reuseBox(box, clip) {
    box.className = `clip bg-${clip.type}`;
    box.id = `clip-${clip.id}`;
    box.setAttribute('data-clip-id', clip.id);
    box.children[0].textContent = String(clip.type).toUpperCase();
    return box;
}

function prototypeBox(doc, isAudio) {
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
