// Colour themes: the thirteen themes in menu order, each from a few base
// colours (page, panel, accent, playhead, preview canvas, three text tones)
// from which every colour variable of the style sheet is derived. "standard"
// is the root's own set (styles/themes/standard.css, written by hand); the
// other twelve are generated into styles/themes/generated.css by
// scripts/build-frontend.js (themesCss). Pure data and functions, no DOM.
//
//   THEMES, THEME_IDS, LIGHT_THEME_IDS, isThemeId(id), isLightThemeId(id)
//   themeVariables(theme) → {"--ui-bg": "#…", …}
//   contrastRatio(a, b)   → WCAG contrast of two "#rrggbb" colours

export const DEFAULT_THEME = 'standard';
export const DEFAULT_LIGHT_THEME = 'daylight';

const theme = (id, label, light, base) => Object.freeze({ id, label, light, base: Object.freeze(base) });

/** The themes in menu order; `base` is absent for "standard" (its variables are hand-written). */
export const THEMES = Object.freeze([
    theme('standard', 'Standard', false, null),
    theme('daylight', 'Daylight', true, {
        bg: '#f0f9ff', panel: '#ffffff', accent: '#7dd3fc', playhead: '#ef4444', canvas: '#e0f2fe',
        strong: '#0c1a2b', text: '#1e293b', muted: '#4f5d70',
    }),
    theme('lilac', 'Lilac', true, {
        bg: '#f5f3ff', panel: '#ffffff', accent: '#a78bfa', playhead: '#ef4444', canvas: '#ede9fe',
        strong: '#1e1b2e', text: '#2e2a40', muted: '#5b5670',
    }),
    theme('rose', 'Rose', true, {
        bg: '#fdf2f8', panel: '#ffffff', accent: '#f472b6', playhead: '#ef4444', canvas: '#fce7f3',
        strong: '#2a1020', text: '#3b1f2e', muted: '#6b4a5a',
    }),
    theme('latte', 'Latte', true, {
        bg: '#f5efe7', panel: '#fbf8f3', accent: '#0f766e', playhead: '#ef4444', canvas: '#ede4d8',
        strong: '#2b2118', text: '#3d3128', muted: '#67594c',
    }),
    theme('aurora', 'Aurora', false, {
        bg: '#0b1936', panel: '#0f2044', accent: '#a78bfa', playhead: '#fb7185', canvas: '#08132b',
        strong: '#f1f5ff', text: '#d5def5', muted: '#9aa8cc',
    }),
    theme('nord', 'Nord', false, {
        bg: '#141a26', panel: '#1b2230', accent: '#88c0d0', playhead: '#bf616a', canvas: '#0f1420',
        strong: '#eceff4', text: '#d8dee9', muted: '#9aa5b8',
    }),
    theme('solarized', 'Solarized', false, {
        bg: '#002b36', panel: '#073642', accent: '#2aa198', playhead: '#dc322f', canvas: '#00161c',
        strong: '#fdf6e3', text: '#d3dcd7', muted: '#a3b1b1',
    }),
    theme('gruvbox', 'Gruvbox', false, {
        bg: '#1d2021', panel: '#282828', accent: '#fabd2f', playhead: '#fb4934', canvas: '#121314',
        strong: '#fbf1c7', text: '#ebdbb2', muted: '#b0a190',
    }),
    theme('hc-dark', 'High Contrast', false, {
        bg: '#000000', panel: '#0a0a0a', accent: '#00e5ff', playhead: '#ff2d55', canvas: '#000000',
        strong: '#ffffff', text: '#f5f5f5', muted: '#c8c8c8',
    }),
    theme('crimson', 'Crimson', false, {
        bg: '#331217', panel: '#3d161c', accent: '#fb7185', playhead: '#f43f5e', canvas: '#1d0b0f',
        strong: '#fff1f2', text: '#f3d6d9', muted: '#cfa3a9',
    }),
    theme('graphite', 'Graphite', false, {
        bg: '#232422', panel: '#1c1d1b', accent: '#f97316', playhead: '#fb7185', canvas: '#11120f',
        strong: '#f4f4f1', text: '#d3d4cf', muted: '#9ca3af',
    }),
    theme('forest', 'Forest', false, {
        bg: '#193124', panel: '#1f3a2b', accent: '#10b981', playhead: '#f59e0b', canvas: '#0f2017',
        strong: '#f0fdf4', text: '#d4e8dc', muted: '#a3c4af',
    }),
]);

export const THEME_IDS = Object.freeze(THEMES.map((t) => t.id));
export const LIGHT_THEME_IDS = Object.freeze(THEMES.filter((t) => t.light).map((t) => t.id));
const byId = new Map(THEMES.map((t) => [t.id, t]));

export const isThemeId = (id) => byId.has(id);
export const isLightThemeId = (id) => byId.has(id) && byId.get(id).light;
export const themeById = (id) => byId.get(id) || null;

// ---------------------------------------------------------------- colours

// "#rrggbb", or the short "#rgb" that style sheets may be minified to.
function rgbOf(hex) {
    const digits = hex.length === 4 ? hex.slice(1).replace(/./g, (d) => d + d) : hex.slice(1);
    const n = parseInt(digits, 16);
    return [(n >> 16) & 255, (n >> 8) & 255, n & 255];
}

const hexOf = (rgb) => `#${rgb.map((c) => Math.round(c).toString(16).padStart(2, '0')).join('')}`;

/** `a` moved towards `b` by `t` (0..1). */
export function mix(a, b, t) {
    const x = rgbOf(a);
    const y = rgbOf(b);
    return hexOf(x.map((c, i) => c + (y[i] - c) * t));
}

function rgba(hex, alpha) {
    return `rgba(${rgbOf(hex).join(', ')}, ${alpha})`;
}

function luminance(hex) {
    const [r, g, b] = rgbOf(hex).map((c) => {
        const s = c / 255;
        return s <= 0.03928 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4;
    });
    return 0.2126 * r + 0.7152 * g + 0.0722 * b;
}

/** WCAG contrast ratio of two "#rrggbb" (or "#rgb") colours (1..21). */
export function contrastRatio(a, b) {
    const la = luminance(a);
    const lb = luminance(b);
    return (Math.max(la, lb) + 0.05) / (Math.min(la, lb) + 0.05);
}

/** Black or white, whichever reads better on `hex`. */
function inkOn(hex) {
    return contrastRatio(hex, '#000000') >= contrastRatio(hex, '#ffffff') ? '#0b0b0b' : '#ffffff';
}

// ---------------------------------------------------------------- variables

/** Every colour variable of a generated theme, from its base colours. */
export function themeVariables(t) {
    const { bg, panel, accent, playhead, canvas, strong, text, muted } = t.base;
    const light = t.light;
    const ink = light ? '#000000' : '#ffffff';
    const toward = (c, k) => mix(c, text, k);
    const accentHover = mix(accent, light ? '#000000' : '#ffffff', 0.18);
    return {
        '--ui-bg': bg,
        '--ui-panel-bg': panel,
        '--ui-panel-bg-alt': toward(panel, 0.05),
        '--ui-panel-header-bg': mix(bg, panel, 0.5),
        '--ui-border': toward(panel, light ? 0.12 : 0.1),
        '--ui-border-strong': toward(panel, light ? 0.22 : 0.18),
        '--ui-accent': accent,
        '--ui-accent-hover': accentHover,
        '--ui-accent-soft': rgba(accent, light ? 0.22 : 0.16),
        '--playhead-color': playhead,
        '--ui-text-strong': strong,
        '--ui-text': text,
        '--ui-text-muted': muted,
        '--ui-text-subtle': mix(muted, panel, 0.15),
        '--ui-text-faint': mix(muted, panel, 0.45),
        '--ui-btn-bg': toward(panel, 0.07),
        '--ui-btn-hover-bg': toward(panel, 0.13),
        '--ui-btn-text': text,
        '--ui-btn-border': toward(panel, 0.16),
        '--ui-btn-primary-bg': accent,
        '--ui-btn-primary-hover-bg': accentHover,
        '--ui-btn-primary-text': inkOn(accent),
        '--ui-btn-success-bg': light ? '#15803d' : '#2f8f4e',
        '--ui-btn-success-hover-bg': light ? '#166534' : '#37a65b',
        '--ui-btn-success-text': '#f4fff7',
        '--ui-danger': light ? '#dc2626' : '#ef5350',
        '--ui-warning': light ? '#b45309' : '#ffb74d',
        '--ui-overlay-bg': light ? 'rgba(15, 23, 42, 0.35)' : 'rgba(0, 0, 0, 0.62)',
        '--ui-dialog-bg': toward(panel, 0.03),
        '--ui-dialog-border': toward(panel, 0.18),
        '--ui-dialog-header-bg': toward(panel, 0.06),
        '--dropdown-bg': toward(panel, 0.04),
        '--dropdown-border': toward(panel, 0.18),
        '--dropdown-hover-bg': toward(panel, 0.1),
        '--ui-kbd-bg': toward(panel, 0.07),
        '--ui-kbd-border': toward(panel, 0.2),
        '--ui-kbd-text': mix(panel, text, 0.85),
        '--ui-scrollbar-track': panel,
        '--ui-scrollbar-thumb': toward(panel, 0.2),
        '--ui-scrollbar-thumb-hover': toward(panel, 0.3),
        '--ui-statusbar-bg': light ? toward(bg, 0.04) : mix(panel, '#000000', 0.15),
        '--ui-statusbar-border': toward(panel, 0.1),
        '--ui-statusbar-text': muted,
        '--ui-titlebar-from': toward(panel, 0.06),
        '--ui-titlebar-to': panel,
        '--ui-titlebar-border': light ? toward(panel, 0.14) : mix(panel, '#000000', 0.3),
        '--ui-toolbar-bg': mix(bg, panel, 0.5),
        '--ui-toolbar-border': toward(panel, 0.1),
        '--ui-toolbar-hover-bg': toward(panel, 0.13),
        '--ui-select-bg': light ? '#ffffff' : mix(panel, '#000000', 0.12),
        '--ui-select-border': toward(panel, 0.2),
        '--ui-select-text': text,
        '--ui-canvas-bg': canvas,
        '--ui-canvas-overlay': mix(canvas, text, 0.05),
        '--ui-canvas-grid': mix(canvas, text, 0.14),
        '--ui-canvas-label': mix(canvas, text, 0.75),
        '--ui-canvas-dim': mix(canvas, text, 0.45),
        '--ui-timeline-bg': mix(bg, panel, 0.6),
        '--ui-grid-line': rgba(ink, light ? 0.06 : 0.05),
        '--ui-tick': toward(panel, 0.35),
        '--ui-ruler-bg': toward(panel, 0.04),
        '--ui-ruler-border': toward(panel, 0.16),
        '--ui-track-headers-bg': bg,
        '--ui-track-lane-border': toward(panel, 0.08),
        '--ui-audio-track-bg': mix(bg, '#f97316', 0.06),
        '--ui-audio-lane-border': mix(bg, '#f97316', 0.16),
        '--ui-audio-clip-bg': light ? '#fdba74' : '#9a4a0f',
        '--ui-audio-waveform': light ? '#9a3412' : '#fb923c',
        '--ui-palette-item-bg': toward(panel, 0.04),
        '--ui-palette-item-hover-bg': toward(panel, 0.08),
        '--ui-palette-item-border': toward(panel, 0.12),
    };
}

/** The style sheet text of the generated themes: one [data-theme] rule each. */
export function themesCss() {
    const blocks = THEMES.filter((t) => t.base).map((t) => {
        const lines = Object.entries(themeVariables(t)).map(([name, value]) => `  ${name}: ${value};`);
        return `[data-theme="${t.id}"] {\n  color-scheme: ${t.light ? 'light' : 'dark'};\n${lines.join('\n')}\n}\n`;
    });
    return blocks.join('\n');
}
