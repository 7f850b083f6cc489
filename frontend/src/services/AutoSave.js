// Auto-save: once a project has a file, every change of the document waits
// two seconds of quiet and then saves it without asking. Failures are shown
// at most once in 15 s; while the project stays unsaved the wait starts
// again after each attempt. Only one save runs at a time.
//
// The service listens to every notified change of the store (a global
// listener): the playhead, which moves every frame while the show plays, is
// stored so that global listeners do not hear it.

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
    }

    /** Listens to the store; returns the service. */
    start() {
        this.stop?.();
        this.stop = this.stateManager.subscribe((state) => this.schedule(state));
        return this;
    }

    /** Whether an auto-save may run now for this state. */
    canRun(state = this.stateManager.state) {
        const backend = this.projectService && this.projectService.backend;
        return Boolean(backend && backend.capabilities && backend.capabilities.fileIO)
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

    async run() {
        this.timer = null;
        if (!this.canRun() || this.inFlight) return;
        this.inFlight = true;
        try {
            let result;
            try {
                result = await this.projectService.save(this.stateManager.get('filePath'), false, true, { allowPrompt: false });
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
