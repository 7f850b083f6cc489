// The toolbar buttons' enabled states, following the store: each command's
// `enabled` rule (core/actions.js) is asked again whenever what the rules
// read may have changed, at most once per display frame. The selection and
// the clipboard are watched by path; the undo history has no path of its
// own, so any document change (which is what moves the history) asks too.
// The playhead's path does not reach the store's global listeners, so
// playback does not wake this.

/**
 * @param {object} deps
 * @param {Document} [deps.doc]  the page
 * @param {object} deps.stateManager  the store: subscribe(fn), subscribeTo(path, fn)
 * @param {object} deps.actions  the action registry (refreshButtons)
 * @param {object} deps.frames  the frame scheduler (views/FrameScheduler.js)
 * @returns {{draw: function(): void, dispose: function(): void}}  `draw` sets the states now
 */
export function initToolbarStates({ doc = document, stateManager, actions, frames }) {
    const draw = () => actions.refreshButtons(doc);
    const stops = [
        frames.watch(stateManager, ['selection', 'clipboard'], draw),
        stateManager.subscribe(() => frames.schedule(draw)),
    ];
    draw();
    return {
        draw,
        dispose: () => stops.splice(0).forEach((stop) => stop()),
    };
}
