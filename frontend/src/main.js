// Page entry. Importing this module has no side effects, so the effect
// vocabulary and the clip factory can be used without a page (tests, tools);
// the application starts only when a document is present.

export {
    EFFECT_TYPES,
    EFFECT_TYPE_KEYS,
    EFFECT_LABELS,
    EFFECT_SUBTITLES,
    EFFECT_DEFAULTS,
    getDefaultProps,
    createDefaultClip,
} from './effects.js';

/**
 * Starts the application in the page. Start-up wiring (application object,
 * controllers, timeline, first render) goes here.
 */
export async function start() {
    // Application start-up is added here.
}

if (typeof document !== 'undefined') {
    if (document.readyState === 'loading') {
        document.addEventListener('DOMContentLoaded', () => { start(); }, { once: true });
    } else {
        start();
    }
}
