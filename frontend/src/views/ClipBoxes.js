// The clip box elements of the lanes: making one for a clip, taking back the
// LED boxes that left the view for reuse, and drawing a box's selection mark.
//
// A box is [canvas (audio),] label, left handle, right handle, with the
// clip's id as `clip-<id>` and `data-clip-id`. The label is an icon and a
// name: the effect's icon and name, or the music note and the file's name.
// A made or reused box has its kind and label; its position, fill, mark and
// accessible name are set by the lanes' first draw of the clip
// (views/TimelineLanes.js). Audio boxes are not reused: their canvas belongs
// to one clip's waveform.

import { clipAccessibleName } from './timelineGeometry.js';
import { WAVEFORM_HEIGHT } from './clipWaveforms.js';
import { EFFECT_ICONS, EFFECT_LABELS } from '../core/effects.js';
import { sameLook } from './clipLook.js';

/** Boxes kept for reuse after they leave the window. */
const POOL_LIMIT = 4096;

function el(doc, tag, className, text) {
    const node = doc.createElement(tag);
    if (className) node.className = className;
    if (text !== undefined) node.textContent = text;
    return node;
}

/** Whether two clip records draw the same box (apart from selection, zoom and the fill setting). */
export const sameClip = (a, b) => a === b || (a && b && a.startTime === b.startTime && a.duration === b.duration
    && a.type === b.type && a.bufferId === b.bufferId && (a.props?.name ?? null) === (b.props?.name ?? null)
    && sameLook(a.props, b.props));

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
        else labelEffect(label, clip);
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
    labelEffect(box.children[0], clip);
    return box;
}

// An LED box's label: the effect's icon and name.
function labelEffect(label, clip) {
    label.firstChild.className = `fas ${EFFECT_ICONS[clip.type] ?? 'fa-square'} clip-icon`;
    label.lastChild.textContent = EFFECT_LABELS[clip.type] ?? String(clip.type);
}

function prototypeBox(doc, isAudio) {
    const box = el(doc, 'div', 'clip');
    box.tabIndex = 0;
    box.setAttribute('role', 'button');
    const label = el(doc, 'span', 'clip-label');
    const icon = el(doc, 'i', isAudio ? 'fas fa-music' : 'fas clip-icon');
    icon.setAttribute('aria-hidden', 'true');
    label.append(icon, el(doc, 'span', isAudio ? '' : 'clip-name', ''));
    if (isAudio) {
        const canvas = el(doc, 'canvas', 'clip-waveform');
        canvas.height = WAVEFORM_HEIGHT;
        box.append(canvas);
    }
    box.append(label, el(doc, 'div', 'clip-handle left'), el(doc, 'div', 'clip-handle right'));
    return box;
}
