// How a clip box is filled. In the clips' own colours (the default view
// setting, `ui.clipColors` 'clip') a box shows what the clip lights, read
// from its parameters as the preview reads them: its colour, its two colours
// side by side, or the colour wheel for the rainbow types; a type without
// colours of its own (fire) keeps its type fill. In type colours ('type')
// every box has its type's fill (the `bg-<type>` class). The text on a fill
// is dark or light, whichever reads better on the colour the label starts on.

import { EFFECT_LIGHTS, RAINBOW_GRADIENT } from '../core/effects.js';
import { hexToRgb, rgbToHex } from '../core/colors.js';
import { mainColor } from '../core/effectFormulas.js';

/** The view settings of clip fills. */
export const CLIP_COLOR_MODES = Object.freeze(['clip', 'type']);

/** The stored setting as one of CLIP_COLOR_MODES: own colours unless type colours were chosen. */
export const clipColorMode = (value) => (value === 'type' ? 'type' : 'clip');

const COLOR_KEYS = Object.freeze(['color', 'colorStart', 'color2', 'colorA', 'colorB']);

/** Whether two clips' parameters give the same fill. */
export function sameLook(a, b) {
    if (a === b) return true;
    return COLOR_KEYS.every((key) => (a?.[key] ?? null) === (b?.[key] ?? null));
}

/**
 * The colours a clip lights as "#rrggbb" texts (one or two), 'rainbow', or
 * null for a type without colours of its own. Colours are read as the
 * preview reads them: anything but "#rrggbb" is black; a flash without a
 * colour is white.
 */
export function clipColors(clip) {
    const lights = EFFECT_LIGHTS[clip?.type];
    if (lights === 'rainbow') return 'rainbow';
    if (!Array.isArray(lights)) return null;
    const props = clip.props || {};
    return lights.map((key) => {
        let value = key === 'color' ? mainColor(props) : props[key];
        if (value === undefined && clip.type === 'flash') value = '#ffffff';
        const { r, g, b } = hexToRgb(value);
        return rgbToHex(r, g, b);
    });
}

// Relative luminance of "#rrggbb", 0 … 1.
function luminance(hex) {
    const { r, g, b } = hexToRgb(hex);
    const lin = (v) => {
        const c = v / 255;
        return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
    };
    return 0.2126 * lin(r) + 0.7152 * lin(g) + 0.0722 * lin(b);
}

/**
 * The inline style of a clip box's fill in `mode`: "background:…;color:…",
 * or '' where the type's class fills it.
 */
export function clipLookStyle(clip, mode) {
    if (clipColorMode(mode) !== 'clip' || clip?.type === 'audio') return '';
    const colors = clipColors(clip);
    if (colors === null) return '';
    if (colors === 'rainbow') return `background:${RAINBOW_GRADIENT};color:#fff`;
    const fill = colors.length === 1 ? colors[0] : `linear-gradient(90deg,${colors[0]} 50%,${colors[1]} 50%)`;
    // The label starts on the first colour.
    const light = luminance(colors[0]) > 0.4;
    return `background:${fill};color:${light ? '#000' : '#fff'}`;
}
