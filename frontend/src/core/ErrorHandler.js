// The one notification service of the user interface: short "toast" notices
// for errors, successes, information and warnings, and an in-memory log of
// the last errors.

export const MAX_ERROR_LOG = 50;

/** How long a notice stays on screen, by type (ms). */
export const TOAST_DURATION_MS = Object.freeze({ error: 4000, other: 2000 });

const TOAST_TYPES = new Set(['error', 'success', 'info', 'warning']);

/** The text a handled value stands for. */
export function extractMessage(error) {
    if (typeof error === 'string') return error;
    if (error instanceof Error) return error.message;
    if (error !== null && typeof error === 'object' && error.message !== undefined
        && error.message !== null && error.message !== '') {
        return String(error.message);
    }
    return 'Unknown error occurred';
}

/**
 * The text of a caught value, for composing a longer message ("Save Error: …"):
 * its `message` when it has one (even empty), otherwise its string form. A
 * loader script that fails rejects with the element's error event, which has
 * no message of its own: that names the script instead of "[object Event]".
 * Unlike extractMessage it never substitutes a generic text, so a caller's
 * prefix is followed by what was actually thrown.
 */
export function messageOf(err) {
    if (err && err.message !== undefined) return err.message;
    if (err && err.type === 'error' && err.target && err.target.src) return `Failed to load ${err.target.src}`;
    return String(err);
}

export class ErrorHandler {
    constructor() {
        this.toastElement = null;
        this.errorLog = [];
    }

    /** Attaches the notice element. */
    init(toastElement) {
        this.toastElement = toastElement || null;
    }

    /**
     * Reports a failure: logs it, shows it and returns the failed result.
     * @returns {{success: false, message: string}}
     */
    handle(error, options = {}) {
        const { toast = true, log = true, prefix = 'Error' } = options || {};
        const text = extractMessage(error);
        const message = prefix ? `${prefix}: ${text}` : text;
        if (log) {
            console.error(message, error);
            this.errorLog.push({ timestamp: Date.now(), message, error });
            while (this.errorLog.length > MAX_ERROR_LOG) this.errorLog.shift();
        }
        if (toast) this.showToast(message, 'error');
        return { success: false, message };
    }

    success(message) {
        this.showToast(message, 'success');
        return { success: true, message };
    }

    info(message) {
        this.showToast(message, 'info');
    }

    warning(message) {
        this.showToast(message, 'warning');
    }

    /**
     * Shows one notice. There is a single notice element: a new notice
     * replaces the text on screen, and every notice's own timer hides
     * whatever is showing when it fires.
     */
    showToast(message, type = 'info') {
        const el = this.toastElement;
        if (!el) {
            console.warn('Toast element not initialized');
            return;
        }
        const kind = TOAST_TYPES.has(type) ? type : 'info';
        el.textContent = message === undefined || message === null ? '' : String(message);
        el.dataset.type = kind;
        el.classList.remove('show');
        // Reading the layout restarts the entry transition.
        void el.offsetWidth;
        el.classList.add('show');
        const duration = kind === 'error' ? TOAST_DURATION_MS.error : TOAST_DURATION_MS.other;
        setTimeout(() => el.classList.remove('show'), duration);
    }

    handleValidationError(validation, context = 'Validation') {
        if (validation && validation.valid === true) return { success: true };
        let message = 'Validation failed';
        if (validation && validation.error) {
            message = String(validation.error);
        } else if (validation && Array.isArray(validation.errors) && validation.errors.length > 0) {
            message = validation.errors.join(', ');
        }
        return this.handle(message, { prefix: context });
    }

    createResponse(success, data = null, message = '', error = null) {
        return { success, data, message, error };
    }

    getErrorLog() {
        return this.errorLog.map((entry) => ({ ...entry }));
    }

    clearErrorLog() {
        this.errorLog = [];
    }
}

export default ErrorHandler;
