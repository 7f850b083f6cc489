// Auto-save: once a project has a file, every change of the document waits
// two seconds of quiet and then saves it without asking. Failures are shown
// at most once in 15 s; while the project stays unsaved the wait starts
// again after each attempt. Only one save runs at a time.
//
// The service listens to every notified change of the store (a global
// listener): the playhead, which moves every frame while the show plays, is
// stored so that global listeners do not hear it.
//
// Before auto-save first writes over a file, the file as the user saved it is
// kept beside it as NAME.glw.bak (the back end's keepBackup, where there is
// one): once per file in a session and again after each save the user makes,
// so an experiment never destroys the version saved on purpose. When the copy
// cannot be made, auto-save does not write and says why.

/** Auto-save waits this long after the last change. */
export const AUTO_SAVE_DELAY_MS = 2000;
/** At most one auto-save failure notice in this time. */
export const AUTO_SAVE_NOTICE_INTERVAL_MS = 15000;

export class AutoSave {
    /**
     * @param {object} deps
     * @param {object} deps.stateManager
     * @param {object} deps.projectService  save(path, forceSaveAs, silent, {allowPrompt}), backend.capabilities
     * @param {object} deps.errorHandler    showToast(message, type)
     * @param {function} [deps.setTimer]    setTimeout
     * @param {function} [deps.clearTimer]  clearTimeout
     * @param {function(): number} [deps.now]  millisecond clock of the notices' interval
     */
    constructor({
        stateManager, projectService, errorHandler,
        setTimer = (fn, ms) => setTimeout(fn, ms), clearTimer = (id) => clearTimeout(id), now = () => Date.now(),
    }) {
        Object.assign(this, { stateManager, projectService, errorHandler, setTimer, clearTimer, now });
        this.timer = null;
        this.inFlight = false;
        this.lastErrorAt = null; // time of the last failure notice; none yet
        this.stop = null;
        this.backedUp = null; // the file whose saved version is kept as .bak now
        this.held = false; // a recovered document: its file is left alone until the user saves
    }

    /** Leaves the file alone until the user saves (a document brought back from a journal). */
    holdUntilSaved() {
        this.held = true;
        this.cancel();
    }

    /** Listens to the store; returns the service. */
    start() {
        this.stop?.();
        this.stop = this.stateManager.subscribe((state, old) => {
            // A save that was not ours (the user's): its version is the one to keep next.
            if (!this.inFlight && old && old.isDirty === true && state.isDirty === false) {
                this.backedUp = null;
                this.held = false;
            }
            if (old && state.filePath !== old.filePath) this.backedUp = null;
            this.schedule(state);
        });
        return this;
    }

    /** Whether an auto-save may run now for this state. */
    canRun(state = this.stateManager.state) {
        const backend = this.projectService && this.projectService.backend;
        return Boolean(backend && backend.capabilities && backend.capabilities.fileIO)
            && !this.held
            && state.autoSaveEnabled === true
            && state.isDirty === true
            && Boolean(state.filePath);
    }

    cancel() {
        if (this.timer !== null) this.clearTimer(this.timer);
        this.timer = null;
    }

    /** Called on every notified change: (re)starts the wait, or cancels it. */
    schedule(state = this.stateManager.state) {
        this.cancel();
        if (!this.canRun(state)) return;
        this.timer = this.setTimer(() => this.run(), AUTO_SAVE_DELAY_MS);
    }

    /** Keeps the file's saved version as .bak before the first auto-save over it: {success, message}. */
    async keepBackup(path) {
        const keep = this.projectService.backend?.keepBackup;
        if (typeof keep !== 'function' || this.backedUp === path) return { success: true };
        const answer = await keep(path);
        if (answer.status !== 'ok') return { success: false, message: `Auto-save paused: could not keep a backup of the saved file (${answer.message})` };
        this.backedUp = path;
        return { success: true };
    }

    async run() {
        this.timer = null;
        if (!this.canRun() || this.inFlight) return;
        this.inFlight = true;
        try {
            let result;
            try {
                const path = this.stateManager.get('filePath');
                result = await this.keepBackup(path);
                if (result.success) result = await this.projectService.save(path, false, true, { allowPrompt: false });
            } catch (error) {
                // Reported like any other failed auto-save, never as an unhandled rejection.
                result = { success: false, message: error && error.message };
            }
            if (!result.success) {
                const now = this.now();
                if (this.lastErrorAt === null || now - this.lastErrorAt > AUTO_SAVE_NOTICE_INTERVAL_MS) {
                    this.errorHandler.showToast(result.message || 'Auto-save failed', 'info');
                    this.lastErrorAt = now;
                }
            }
        } finally {
            this.inFlight = false;
            const state = this.stateManager.state;
            if (state.autoSaveEnabled === true && state.isDirty === true) this.schedule(state);
        }
    }
}
