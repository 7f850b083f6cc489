// Undo and redo on the toolbar buttons, with the history count in the status bar.

import { APP_EVENTS, sendAppEvent } from '../core/events.js';

function defaultEventTarget() {
    return typeof window !== 'undefined' && window && typeof window.dispatchEvent === 'function' ? window : null;
}

export class UndoController {
    /**
     * @param {object} stateManager  the state store
     * @param {object} errorHandler  notification service (uses `info`)
     * @param {object} [options]
     * @param {EventTarget|null} [options.eventTarget]  receives page events; the window by default
     */
    constructor(stateManager, errorHandler, options = {}) {
        this.stateManager = stateManager;
        this.errorHandler = errorHandler;
        this.eventTarget = options.eventTarget !== undefined ? options.eventTarget : defaultEventTarget();
        this.undoButton = null;
        this.redoButton = null;
        this.statusElement = null;
        this.unsubscribe = null;
    }

    /** Attaches the buttons and the status element (each may be absent). */
    init(elements = {}) {
        const { undoButton = null, redoButton = null, statusElement = null } = elements || {};
        this.undoButton = undoButton;
        this.redoButton = redoButton;
        this.statusElement = statusElement;
        if (this.unsubscribe) this.unsubscribe();
        this.unsubscribe = this.stateManager.subscribe(() => this.updateUI());
        this.updateUI();
    }

    undo() {
        return this.#step('undo', 'Undo');
    }

    redo() {
        return this.#step('redo', 'Redo');
    }

    getHistoryInfo() {
        return this.stateManager.getHistoryInfo();
    }

    updateUI() {
        const info = this.stateManager.getHistoryInfo();
        if (this.undoButton) this.undoButton.disabled = !info.canUndo;
        if (this.redoButton) this.redoButton.disabled = !info.canRedo;
        if (this.statusElement) this.statusElement.textContent = `History: ${info.undoCount}`;
    }

    clearHistory() {
        this.stateManager.clearHistory();
        this.updateUI();
    }

    #step(method, notice) {
        const done = this.stateManager[method]();
        if (done) {
            if (this.errorHandler && typeof this.errorHandler.info === 'function') this.errorHandler.info(notice);
            sendAppEvent(this.eventTarget, APP_EVENTS.STATE_CHANGED);
        }
        this.updateUI();
        return done;
    }
}

export default UndoController;
