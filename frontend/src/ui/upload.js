// Upload to the device, as the user sees it: the Upload button (the action
// registry's "upload" command), the progress dialog `upload-modal` with its
// status line, what is being sent, the busy state and the notices.
//
// Click → busy (dialog open, page aria-busy, button disabled with a spinner
// and "Uploading...") → one painted frame → ProjectService.uploadToDevice →
// its message as a success or an error notice → busy off (also after an
// exception). The back end's events reach the page only while an upload is in
// progress: "upload:status" replaces the status line, "upload:summary" shows
// what the show holds, "upload:manual-eject" asks the user to eject the drive
// (a late one from the drive watcher, after the call has returned, is
// dropped). The online version cannot upload: the button is disabled with
// the reason in its tooltip.

import { formatTime } from '../core/time.js';
import { readResetFailure } from '../core/backend.js';

export const UPLOAD_TEXTS = Object.freeze({
    preparing: 'Preparing upload...',
    busyLabel: 'Uploading...',
    busyIcon: 'fas fa-spinner fa-spin',
    idleIcon: 'fas fa-microchip',
    idleLabel: 'Upload',
    desktopOnly: 'Upload requires the desktop app',
});

const EJECT_HINT = 'Alternatively, you can Safely eject the Pico drive. This will flush and load the show.bin file';

/** Title and message of the notice that asks for a manual eject, from the event's drive and reason. */
export function formatManualEjectNotice(payload) {
    const drive = typeof payload?.drive === 'string' ? payload.drive : '';
    const failure = readResetFailure(payload?.reason);
    let title = 'Manual Eject Required';
    let explanation = '';
    if (failure.cause === 'port-locked') {
        title = 'Serial Port In Use';
        const port = failure.port || 'serial port';
        explanation = `Another application is using ${port}.\n\nClose any other application that utilizes the serial port `
            + '(i.e. Arduino IDE, PuTTY, Serial Monitor...) then try uploading again.';
    } else if (failure.cause === 'no-reply') {
        explanation = 'The device did not respond to the reset command.';
    } else {
        explanation = failure.message;
    }
    const lines = [`Upload complete${drive ? ` (${drive})` : ''}, but auto-reset failed.`, ' '];
    if (explanation) lines.push(explanation, ' ');
    lines.push(EJECT_HINT);
    return { title, message: lines.join('\n') };
}

/** "1,204 of 65,535 events · 48 props · 02:15.30" from the back end's summary of the show. */
export function formatUploadSummary(summary) {
    if (!summary || typeof summary !== 'object') return '';
    const count = (n) => (Number.isFinite(Number(n)) ? Number(n) : 0).toLocaleString('en-US');
    const props = Number(summary.props) || 0;
    return `${count(summary.events)} of ${count(summary.maxEvents)} events · ${count(props)} prop${props === 1 ? '' : 's'}`
        + ` · ${formatTime(Number(summary.lengthMs) || 0)}`;
}

/** The frame after this one has been painted (a zero-delay timer where there are no frames). */
function nextPaint(win) {
    return new Promise((resolve) => {
        if (typeof win?.requestAnimationFrame === 'function') win.requestAnimationFrame(() => resolve());
        else setTimeout(resolve, 0);
    });
}

export class UploadUI {
    /**
     * @param {object} deps
     * @param {Document} [deps.doc]
     * @param {object} deps.projectService  uploadToDevice() and its backend's capabilities
     * @param {object} deps.errorHandler
     * @param {(message: string, title: string) => Promise<boolean>} deps.showConfirm
     */
    constructor({ doc = document, projectService, errorHandler, showConfirm }) {
        this.doc = doc;
        this.projectService = projectService;
        this.errorHandler = errorHandler;
        this.showConfirm = showConfirm;
        this.uploadInProgress = false;
        this.button = doc.getElementById('btn-upload');
        this.modal = doc.getElementById('upload-modal');
        this.message = doc.getElementById('upload-message');
        this.summary = doc.getElementById('upload-summary');
        const icon = this.button?.querySelector('i');
        const label = this.button?.querySelector('span');
        this.idle = {
            icon: icon?.className || UPLOAD_TEXTS.idleIcon,
            label: label?.textContent || UPLOAD_TEXTS.idleLabel,
        };
    }

    get capable() {
        return this.projectService.backend?.capabilities?.upload === true;
    }

    /** Whether the Upload command may run now. */
    canUpload() {
        return this.capable && !this.uploadInProgress;
    }

    /** The button as the back end allows it: disabled, with the reason, in the online version. */
    showCapability() {
        if (!this.button || this.capable) return;
        this.button.disabled = true;
        this.button.title = UPLOAD_TEXTS.desktopOnly;
        this.button.classList.add('opacity-50', 'cursor-not-allowed');
    }

    /** Subscribes to the back end's upload events (`on(name, fn)`); a failing subscription is ignored. */
    listen(on) {
        if (typeof on !== 'function') return;
        const subscribe = (name, fn) => {
            try {
                on(name, fn);
            } catch {
                // Without the event the dialog just shows less.
            }
        };
        subscribe('upload:status', (text) => this.onStatus(text));
        subscribe('upload:summary', (summary) => this.onSummary(summary));
        subscribe('upload:manual-eject', (payload) => this.onManualEject(payload));
    }

    onStatus(text) {
        if (!this.uploadInProgress || typeof text !== 'string') return;
        const line = text.trim();
        if (line && this.message) this.message.textContent = line;
    }

    onSummary(summary) {
        if (!this.uploadInProgress || !this.summary) return;
        const text = formatUploadSummary(summary);
        this.summary.textContent = text;
        this.summary.hidden = text === '';
    }

    onManualEject(payload) {
        if (!this.uploadInProgress) return;
        const { title, message } = formatManualEjectNotice(payload);
        this.showConfirm(message, title);
    }

    /** The Upload command. Resolves to the result record, or null when it did not run. */
    async run() {
        if (!this.canUpload()) return null;
        this.#setBusy(true);
        let result = null;
        try {
            await nextPaint(this.doc.defaultView);
            result = await this.projectService.uploadToDevice();
            if (result.success) this.errorHandler.success(result.message);
            else this.errorHandler.handle(result.message, { prefix: '' });
        } catch (err) {
            result = this.errorHandler.handle(err, { prefix: 'Upload Error' });
        } finally {
            this.#setBusy(false);
        }
        return result;
    }

    #setBusy(busy) {
        this.uploadInProgress = busy;
        this.modal?.setAttribute('aria-hidden', busy ? 'false' : 'true');
        if (busy) this.doc.body?.setAttribute('aria-busy', 'true');
        else this.doc.body?.removeAttribute('aria-busy');
        if (busy && this.message) this.message.textContent = UPLOAD_TEXTS.preparing;
        if (busy && this.summary) {
            this.summary.textContent = '';
            this.summary.hidden = true;
        }
        if (!this.button) return;
        this.button.disabled = busy;
        const icon = this.button.querySelector('i');
        const label = this.button.querySelector('span');
        if (icon) icon.className = busy ? UPLOAD_TEXTS.busyIcon : this.idle.icon;
        if (label) label.textContent = busy ? UPLOAD_TEXTS.busyLabel : this.idle.label;
    }
}

/**
 * Creates the upload's page side: the button's state for this back end and
 * the back end's events (`events.on`, the desktop shell's subscription).
 * Returns the UploadUI, which the action registry runs.
 */
export function initUpload({ doc = document, projectService, errorHandler, showConfirm, events = null }) {
    const ui = new UploadUI({ doc, projectService, errorHandler, showConfirm });
    ui.showCapability();
    if (events && typeof events.on === 'function') ui.listen((name, fn) => events.on(name, fn));
    return ui;
}
