// The effect palette pane: one card per effect type, in catalogue order, each
// with its swatch, label and description. Dragging a card onto a lane is the
// timeline's pointer editing (ui/paletteDrag.js, with the mouse, not the
// platform's drag and drop); the cards carry their type in `data-type`.

import { EFFECT_TYPES } from '../core/effects.js';

function card(doc, effect) {
    const item = doc.createElement('div');
    item.className = 'palette-item';
    item.dataset.type = effect.type;
    item.title = `${effect.label}: ${effect.subtitle}`;
    const swatch = doc.createElement('div');
    swatch.className = `palette-swatch bg-${effect.type}`;
    const text = doc.createElement('div');
    text.className = 'palette-text';
    const title = doc.createElement('span');
    title.className = 'palette-title';
    title.textContent = effect.label;
    const subtitle = doc.createElement('span');
    subtitle.className = 'palette-subtitle';
    subtitle.textContent = effect.subtitle;
    text.append(title, subtitle);
    item.append(swatch, text);
    return item;
}

/** Fills `palette-list` with the cards; returns the list element, or null without one. */
export function initEffectPalette({ doc = document } = {}) {
    const list = doc.getElementById('palette-list');
    if (!list) return null;
    list.replaceChildren(...EFFECT_TYPES.map((effect) => card(doc, effect)));
    return list;
}
