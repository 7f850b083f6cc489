// Draws what the LEDs show at the playhead onto the preview canvas, in one of
// three modes kept in `ui.previewMode`: "track" (a strip of 55 LEDs per LED
// track), "field" (a ring of 20 LEDs per addressed prop, on the automatic
// grid or where the user dragged it) and "off" (a message).
//
// Reads the document and `playback.currentTime` from the store at every draw,
// and the theme colours from the page's style variables at the first draw
// after a theme change (`themeChanged()`): reading them forces a style
// recalculation, which would otherwise land on every drag move. Coordinates are CSS
// pixels of the canvas; the backing store is larger by the device pixel
// ratio, and saved field positions are in CSS pixels on every screen.
//
// How a frame is made: the LEDs are painted into one buffer of device pixels
// (views/ledRaster.js) and put on the canvas in one call; a glowing LED's
// soft shadow of its own colour (blur 10 in the track view, 8 in the field
// view) comes from one glow layer drawn over the frame. In the field view the
// parts of the rings that do not change while playing (background, discs,
// outlines, labels) are drawn once per layout and reused; props whose rings
// overlap are drawn again afterwards in ID order, so a later ring still
// covers an earlier one.

import { draggedProject } from '../core/clipGestures.js';
import { CONFIG } from '../core/config.js';
import { formulaFor, activeClipAt } from '../core/effectFormulas.js';
import {
    ledTracks, usedProps, propPosition, propPositions, hitTest, stripGeometry, propSources, RING_STRIP_LEDS,
    FIELD_PROP_RADIUS, FIELD_LED_COUNT, FIELD_LED_RADIUS, FIELD_INNER_RADIUS, FIELD_BACKING_RADIUS,
} from './previewScene.js';
import { stampDot } from './ledRaster.js';
import { PreviewFrame } from './PreviewFrame.js';

export const PREVIEW_MODES = Object.freeze(['track', 'field', 'off']);

/** Theme roles → style variable and the colour used when it is empty. */
export const PREVIEW_THEME = Object.freeze({
    background: Object.freeze(['--ui-canvas-bg', '#000000']),
    overlay: Object.freeze(['--ui-canvas-overlay', '#1a1a1a']),
    grid: Object.freeze(['--ui-canvas-grid', '#333333']),
    dim: Object.freeze(['--ui-canvas-dim', '#888888']),
    message: Object.freeze(['--ui-text-muted', '#9ca3af']),
});

export const PREVIEW_TEXTS = Object.freeze({
    noProject: 'No project loaded',
    noLedTracks: 'No LED tracks',
    noProps: 'Add tracks with prop groups to see props',
    off: 'Preview disabled',
});

/** Looks of LEDs that no clip lights. */
export const IDLE_STRIP_LED = Object.freeze({ r: 30, g: 30, b: 30, glow: false });
export const IDLE_RING_LED = Object.freeze({ r: 25, g: 25, b: 25, glow: false });
/** Canvas shadow blur of a glowing LED, CSS pixels. */
export const TRACK_GLOW_BLUR = 10;
export const FIELD_GLOW_BLUR = 8;

const MESSAGE_FONT = '14px sans-serif';
const LABEL_FONT = 'bold 8px sans-serif';
const TAU = 2 * Math.PI;

const channel = (v) => (v <= 0 ? 0 : v >= 255 ? 255 : Math.round(v));

/** Ring LED j's offset from the prop's centre. */
const RING_OFFSETS = Object.freeze(Array.from({ length: FIELD_LED_COUNT }, (_, j) => {
    const a = (TAU * j) / FIELD_LED_COUNT - Math.PI / 2;
    return Object.freeze({ x: Math.cos(a) * FIELD_PROP_RADIUS, y: Math.sin(a) * FIELD_PROP_RADIUS });
}));

function ringLooks(source) {
    const looks = new Array(FIELD_LED_COUNT);
    if (!source) return looks.fill(IDLE_RING_LED);
    const { clip, localMs, durationMs } = source;
    const formula = formulaFor(clip.type);
    const props = clip.props || {};
    for (let j = 0; j < FIELD_LED_COUNT; j++) looks[j] = formula(props, localMs, RING_STRIP_LEDS[j], durationMs);
    return looks;
}

/** Paints one LED into the frame and, when it glows, into the glow layer (device pixels). */
function paintLed(frame, width, height, glow, x, y, radius, look) {
    const r = channel(look.r);
    const g = channel(look.g);
    const b = channel(look.b);
    stampDot(frame.words, width, height, x, y, radius, r, g, b);
    if (look.glow) glow.add(x, y, radius, r, g, b);
}

/** Two rings overlap when their backing discs do. Returns the indices of props that overlap another. */
function overlappingProps(positions) {
    const out = new Set();
    const limit = (2 * FIELD_BACKING_RADIUS) ** 2;
    for (let a = 0; a < positions.length; a++) {
        for (let b = a + 1; b < positions.length; b++) {
            const dx = positions[a].x - positions[b].x;
            const dy = positions[a].y - positions[b].y;
            if (dx * dx + dy * dy < limit) {
                out.add(a);
                out.add(b);
            }
        }
    }
    return [...out].sort((x, y) => x - y);
}

function cssRgb(look) {
    return `rgb(${channel(look.r)},${channel(look.g)},${channel(look.b)})`;
}

export class PreviewRenderer {
    /**
     * @param {{stateManager: object, elements?: object, doc?: Document}} deps
     *   elements.previewCanvas is the canvas; doc gives the style variables.
     */
    constructor({ stateManager, elements = {}, doc = typeof document !== 'undefined' ? document : null }) {
        this.stateManager = stateManager;
        this.elements = elements;
        this.doc = doc;
        // CSS size and pixel ratio; until `setSize` the canvas's own size at ratio 1.
        this.size = null;
        this.frame = doc ? new PreviewFrame(doc) : null;
        this.fieldBase = null;
        // Positions of props being dragged, drawn over the saved layout until
        // the drag ends (propId → {x, y}).
        this.layoutOverride = null;
    }

    /** The field layout to draw: the document's, with any dragged positions over it. */
    fieldLayout(project) {
        const saved = project?.settings?.fieldLayout || null;
        return this.layoutOverride ? { ...(saved || {}), ...this.layoutOverride } : saved;
    }

    get canvas() {
        return this.elements.previewCanvas || null;
    }

    /**
     * Gives the canvas the pane's size (CSS pixels, rounded down) at the
     * device pixel ratio. Returns true when the size changed.
     */
    setSize(width, height, ratio = 1) {
        const canvas = this.canvas;
        if (!canvas) return false;
        const w = Math.max(0, Math.floor(Number(width) || 0));
        const h = Math.max(0, Math.floor(Number(height) || 0));
        const dpr = Number.isFinite(ratio) && ratio > 0 ? ratio : 1;
        const pw = Math.round(w * dpr);
        const ph = Math.round(h * dpr);
        const s = this.size;
        if (s && s.width === w && s.height === h && s.ratio === dpr && canvas.width === pw && canvas.height === ph) {
            return false;
        }
        this.size = { width: w, height: h, ratio: dpr };
        canvas.width = pw;
        canvas.height = ph;
        return true;
    }

    /** Drawing size in CSS pixels and the backing store's scale. */
    view() {
        if (this.size) return this.size;
        const canvas = this.canvas;
        return { width: canvas ? canvas.width : 0, height: canvas ? canvas.height : 0, ratio: 1 };
    }

    mode() {
        const mode = this.stateManager.get('ui.previewMode');
        return PREVIEW_MODES.includes(mode) ? mode : 'track';
    }

    /** Theme colours by role; read from the page once, then again after `themeChanged()`. */
    theme() {
        if (!this.themeColours) this.themeColours = this.#readTheme();
        return this.themeColours;
    }

    themeChanged() {
        this.themeColours = null;
    }

    #readTheme() {
        let style = null;
        try {
            style = this.doc ? this.doc.defaultView.getComputedStyle(this.doc.documentElement) : null;
        } catch {
            style = null;
        }
        const out = {};
        for (const [role, [name, fallback]] of Object.entries(PREVIEW_THEME)) {
            const value = style ? style.getPropertyValue(name).trim() : '';
            out[role] = value || fallback;
        }
        return Object.freeze(out);
    }

    render() {
        const canvas = this.canvas;
        if (!canvas || !this.frame) return;
        const ctx = canvas.getContext('2d');
        if (!ctx) return;
        const view = this.view();
        ctx.setTransform(view.ratio, 0, 0, view.ratio, 0, 0);
        // Glow is the glow layer's; a shadow left on the context would blur every call.
        ctx.shadowBlur = 0;
        ctx.shadowColor = 'transparent';
        const theme = this.theme();
        const state = this.stateManager.state;
        const time = Number(state.playback?.currentTime) || 0;
        const mode = this.mode();
        // A drag under way is drawn where the pointer has it.
        const project = draggedProject(state.project, state.ui?.drag);
        if (mode === 'off') this.#message(ctx, view, theme, PREVIEW_TEXTS.off);
        else if (mode === 'field') this.#drawField(ctx, view, theme, project, time);
        else this.#drawTracks(ctx, view, theme, project, time);
    }

    /** Field view: the prop whose ring holds the canvas point (CSS pixels), or null. */
    hitTestProp(x, y) {
        const project = this.stateManager.get('project');
        const { width, height } = this.view();
        const props = this._getUsedProps(project);
        return hitTest(props, propPositions(props, this.fieldLayout(project), width, height), x, y);
    }

    _getUsedProps(project) {
        return project && Array.isArray(project.tracks) ? usedProps(project) : [];
    }

    _getPropPosition(propId, index, fieldLayout, width, height, count) {
        return propPosition(propId, index, fieldLayout, width, height, count);
    }

    #message(ctx, view, theme, text) {
        ctx.fillStyle = theme.overlay;
        ctx.fillRect(0, 0, view.width, view.height);
        this.#centredText(ctx, view, theme, text);
    }

    #centredText(ctx, view, theme, text) {
        ctx.fillStyle = theme.message;
        ctx.font = MESSAGE_FONT;
        ctx.textAlign = 'center';
        ctx.textBaseline = 'middle';
        ctx.fillText(text, view.width / 2, view.height / 2);
    }

    #drawTracks(ctx, view, theme, project, time) {
        if (!project || !Array.isArray(project.tracks)) {
            this.#message(ctx, view, theme, PREVIEW_TEXTS.noProject);
            return;
        }
        const tracks = ledTracks(project);
        if (tracks.length === 0) {
            this.#message(ctx, view, theme, PREVIEW_TEXTS.noLedTracks);
            return;
        }
        const { width, height, ratio } = view;
        const dw = Math.round(width * ratio);
        const dh = Math.round(height * ratio);
        const frame = this.frame;
        frame.begin(ctx, dw, dh);
        frame.fill(theme.background);
        const glow = frame.glowLayer(dw, dh, (TRACK_GLOW_BLUR / 2) * ratio);
        const g = stripGeometry(width, height, tracks.length);
        const radius = g.dotRadius * ratio;
        const leds = CONFIG.ledsPerTrack;
        for (let k = 0; k < tracks.length; k++) {
            const y = (g.rowsTop + k * g.rowHeight + g.rowHeight / 2) * ratio;
            const active = activeClipAt(tracks[k].clips, time);
            const clip = active && active.clip;
            const formula = clip && formulaFor(clip.type);
            const props = (clip && clip.props) || {};
            for (let i = 0; i < leds; i++) {
                const look = clip ? formula(props, active.localMs, i, clip.duration) : IDLE_STRIP_LED;
                paintLed(frame, dw, dh, glow, (g.stripX + i * g.spacing + g.spacing / 2) * ratio, y, radius, look);
            }
        }
        frame.put(ctx);
        frame.drawGlow(ctx);
    }

    #drawField(ctx, view, theme, project, time) {
        const hasTracks = project && Array.isArray(project.tracks);
        const props = hasTracks ? usedProps(project) : [];
        if (props.length === 0) {
            ctx.fillStyle = theme.background;
            ctx.fillRect(0, 0, view.width, view.height);
            if (hasTracks) this.#centredText(ctx, view, theme, PREVIEW_TEXTS.noProps);
            return;
        }
        const { width, height, ratio } = view;
        const dw = Math.round(width * ratio);
        const dh = Math.round(height * ratio);
        const positions = propPositions(props, this.fieldLayout(project), width, height);
        const base = this.#fieldBase(view, theme, props, positions);
        const frame = this.frame;
        frame.begin(ctx, dw, dh);
        frame.copyFrom(base.bytes);
        const glow = frame.glowLayer(dw, dh, (FIELD_GLOW_BLUR / 2) * ratio);
        const sources = propSources(project, time);
        // Every prop lit by the same clip shows the same ring.
        const rings = new Map();
        const ringOf = (id) => {
            const source = sources.get(id);
            let ring = rings.get(source);
            if (!ring) {
                ring = ringLooks(source);
                rings.set(source, ring);
            }
            return ring;
        };
        const radius = FIELD_LED_RADIUS * ratio;
        for (let k = 0; k < props.length; k++) {
            const ring = ringOf(props[k]);
            const { x, y } = positions[k];
            for (let j = 0; j < FIELD_LED_COUNT; j++) {
                const o = RING_OFFSETS[j];
                paintLed(frame, dw, dh, glow, (x + o.x) * ratio, (y + o.y) * ratio, radius, ring[j]);
            }
        }
        frame.put(ctx);
        for (const k of base.overlapping) drawProp(ctx, theme, props[k], positions[k], ringOf(props[k]));
        frame.drawGlow(ctx);
    }

    // Background and the still parts of every ring, drawn in prop order on a
    // scratch canvas; kept until the size, theme or layout changes.
    #fieldBase(view, theme, props, positions) {
        const { width, height, ratio } = view;
        const key = { width, height, ratio, theme, props, positions };
        if (this.fieldBase && sameFieldBase(this.fieldBase.key, key)) return this.fieldBase;
        const dw = Math.round(width * ratio);
        const dh = Math.round(height * ratio);
        const canvas = this.frame.scratch(dw, dh);
        const ctx = canvas.getContext('2d', { willReadFrequently: true });
        ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
        ctx.fillStyle = theme.background;
        ctx.fillRect(0, 0, width, height);
        props.forEach((id, k) => drawProp(ctx, theme, id, positions[k], null));
        this.fieldBase = {
            key,
            bytes: ctx.getImageData(0, 0, Math.max(1, dw), Math.max(1, dh)).data,
            overlapping: overlappingProps(positions),
        };
        return this.fieldBase;
    }
}

function sameFieldBase(a, b) {
    if (a.width !== b.width || a.height !== b.height || a.ratio !== b.ratio) return false;
    for (const role of Object.keys(PREVIEW_THEME)) if (a.theme[role] !== b.theme[role]) return false;
    if (a.props.length !== b.props.length) return false;
    for (let k = 0; k < a.props.length; k++) {
        if (a.props[k] !== b.props[k] || a.positions[k].x !== b.positions[k].x || a.positions[k].y !== b.positions[k].y) {
            return false;
        }
    }
    return true;
}

/**
 * One prop of the field view with canvas calls: backing disc, LEDs (when given),
 * centre disc with its outline, ID. `theme`: {overlay, grid, dim} colours. Also
 * used by the binary inspector's Play view, so both draw a prop alike.
 */
export function drawProp(ctx, theme, id, { x, y }, ring) {
    ctx.fillStyle = theme.overlay;
    ctx.beginPath();
    ctx.arc(x, y, FIELD_BACKING_RADIUS, 0, TAU);
    ctx.fill();
    if (ring) {
        for (let j = 0; j < FIELD_LED_COUNT; j++) {
            ctx.fillStyle = cssRgb(ring[j]);
            ctx.beginPath();
            ctx.arc(x + RING_OFFSETS[j].x, y + RING_OFFSETS[j].y, FIELD_LED_RADIUS, 0, TAU);
            ctx.fill();
        }
    }
    ctx.beginPath();
    ctx.arc(x, y, FIELD_INNER_RADIUS, 0, TAU);
    ctx.fillStyle = theme.overlay;
    ctx.fill();
    ctx.lineWidth = 1;
    ctx.strokeStyle = theme.grid;
    ctx.stroke();
    ctx.fillStyle = theme.dim;
    ctx.font = LABEL_FONT;
    ctx.textAlign = 'center';
    ctx.textBaseline = 'middle';
    ctx.fillText(String(id), x, y);
}

export default PreviewRenderer;

