// The element map: the page's often-used controls looked up once, each under
// its id and its camel-case name ("btn-add-track-led" → btnAddTrackLed).

/** Ids of the controls that the element map holds, each also under its camel-case name. */
export const ELEMENT_IDS = Object.freeze([
    'timeline-scroll-area', 'timeline-content', 'tracks-container', 'track-headers', 'ruler',
    'playhead-handle', 'playhead-line', 'time-display', 'inspector-content', 'preview-canvas',
    'btn-play', 'btn-undo', 'btn-redo', 'btn-copy', 'btn-paste', 'zoom-slider', 'zoom-display',
    'vol-slider', 'toast', 'status-history', 'btn-add-track-led', 'btn-add-track-audio',
    'btn-settings', 'btn-export-bin', 'btn-upload', 'btn-save', 'btn-save-as', 'btn-export',
    'btn-open', 'btn-new', 'btn-window-minimize', 'btn-window-maximize', 'btn-window-close',
    'btn-stop', 'btn-to-start', 'chk-snap', 'sel-grid', 'btn-duplicate',
]);

/** Extra names for two often-used elements. */
export const ELEMENT_ALIASES = Object.freeze({ inspector: 'inspector-content', timelineScroll: 'timeline-scroll-area' });

/** "btn-add-track-led" → "btnAddTrackLed". */
export function toCamelCase(id) {
    return String(id).replace(/-([a-z])/g, (_, letter) => letter.toUpperCase());
}

/** Element map over `lookup(id)`; ids without an element are left out. */
export function buildElementMap(lookup) {
    const elements = {};
    for (const id of ELEMENT_IDS) {
        const el = lookup(id);
        if (!el) continue;
        elements[id] = el;
        elements[toCamelCase(id)] = el;
    }
    for (const [alias, id] of Object.entries(ELEMENT_ALIASES)) {
        if (elements[id]) elements[alias] = elements[id];
    }
    return elements;
}
