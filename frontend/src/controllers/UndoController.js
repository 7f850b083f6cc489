// Undo and redo on the toolbar buttons, with the history count in the status
// bar. A step brings back the whole tree (selection, zoom and playhead with
// the document); every view follows the store, so nothing is sent or drawn
// here besides the buttons and the count.

export class UndoController {
    /**
     * @param {object} stateManager  the state store
     * @param {object} errorHandler  notification service (uses `info`)
     */
    constructor(stateManager, errorHandler) {
        this.stateManager = stateManager;
        this.errorHandler = errorHandler;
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

    // Runs on every store change (a selection, a playhead step): the page is
    // touched only where the history read-out really changes.
    updateUI() {
        const info = this.stateManager.getHistoryInfo();
        if (this.undoButton && this.undoButton.disabled !== !info.canUndo) this.undoButton.disabled = !info.canUndo;
        if (this.redoButton && this.redoButton.disabled !== !info.canRedo) this.redoButton.disabled = !info.canRedo;
        const text = `History: ${info.undoCount}`;
        if (this.statusElement && this.statusElement.textContent !== text) this.statusElement.textContent = text;
    }

    clearHistory() {
        this.stateManager.clearHistory();
        this.updateUI();
    }

    #step(method, notice) {
        const done = this.stateManager[method]();
        if (done) {
            if (this.errorHandler && typeof this.errorHandler.info === 'function') this.errorHandler.info(notice);
        }
        this.updateUI();
        return done;
    }
}

export default UndoController;
