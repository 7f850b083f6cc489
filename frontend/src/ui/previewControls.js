// The preview pane's own controls: the mode selector (track, field, off) and
// the drag handle under the pane that sets its height. The preview canvas and
// its drawing belong to the preview renderer.

import { clampPreviewHeight } from './layoutRecord.js';

export const PREVIEW_MODES = Object.freeze(['track', 'field', 'off']);

/**
 * Mode buttons of the preview; the chosen mode is kept in `ui.previewMode`
 * without an undo step. The buttons and the preview follow the store.
 */
export function initPreviewModeSelector({ doc = document, stateManager }) {
    const group = doc.getElementById('preview-mode');
    if (!group || !stateManager) return;
    const buttons = [...group.querySelectorAll('button[data-mode]')];
    const current = () => {
        const mode = stateManager.get('ui.previewMode');
        return PREVIEW_MODES.includes(mode) ? mode : 'track';
    };
    const show = () => {
        const mode = current();
        for (const button of buttons) {
            const active = button.dataset.mode === mode;
            button.classList.toggle('active', active);
            button.setAttribute('aria-pressed', active ? 'true' : 'false');
        }
    };
    for (const button of buttons) {
        button.addEventListener('click', () => {
            const mode = button.dataset.mode;
            if (mode !== current()) stateManager.update((st) => { st.ui.previewMode = mode; }, { skipHistory: true, paths: ['ui.previewMode'] });
        });
    }
    // Undo, redo and opened projects can bring another mode back.
    stateManager.subscribeTo('ui.previewMode', show);
    show();
}

/** Drag handle under the preview: height follows the pointer within 80..600 px. */
export function initPreviewResizeHandle({ doc = document, layout }) {
    const handle = doc.getElementById('preview-resize-handle');
    if (!handle || !layout) return;
    handle.addEventListener('mousedown', (e) => {
        if (e.button !== 0 || !layout.isOpen('preview')) return;
        e.preventDefault();
        const startY = e.clientY;
        const startHeight = layout.previewHeight();
        doc.body.classList.add('is-resizing-preview');
        const onMove = (ev) => {
            layout.setPreviewHeight(clampPreviewHeight(startHeight + (ev.clientY - startY)));
        };
        const onUp = () => {
            doc.removeEventListener('mousemove', onMove);
            doc.removeEventListener('mouseup', onUp);
            doc.body.classList.remove('is-resizing-preview');
            layout.save();
            layout.notifyApplied();
        };
        doc.addEventListener('mousemove', onMove);
        doc.addEventListener('mouseup', onUp);
    });
}
