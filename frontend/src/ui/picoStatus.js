// The device status in the status bar: every 1.5 s the back end is asked
// what is attached (GetPicoConnectionStatus) and the answer becomes the text
// and tooltip of `status-pico` (formatPicoStatus). The first ask is at once;
// at most one is outstanding (a tick that finds one still waiting does
// nothing); a failed ask leaves the last text standing; polling never pauses,
// not during an upload either. The online version has no device status: the
// item and its separator are hidden and nothing is asked.

export const PICO_POLL_INTERVAL_MS = 1500;

export const PICO_NOT_DETECTED = Object.freeze({ text: 'Pico: Not detected', title: 'No Glowbard device detected' });

const PORT_BUSY_SUFFIX = ' [PORT BUSY]';
const PORT_BUSY_TITLE = '\n\nWarning: Serial port is in use by another application (Arduino IDE, PuTTY, etc.). '
    + 'Auto-reset after upload will fail.';

const textOr = (value) => (typeof value === 'string' ? value : '');

/**
 * Status-bar text and tooltip for a device status as the back end reports it
 * ({connected, mode, usbDrive, serialPort, serialPortLocked}); absent or not
 * connected is "Pico: Not detected".
 */
export function formatPicoStatus(status) {
    if (!status || status.connected !== true) return { ...PICO_NOT_DETECTED };
    const drive = textOr(status.usbDrive);
    const port = textOr(status.serialPort);
    const mode = textOr(status.mode).toUpperCase();
    const locked = status.serialPortLocked === true;
    const busy = locked ? PORT_BUSY_SUFFIX : '';
    const busyTitle = locked ? PORT_BUSY_TITLE : '';
    switch (mode) {
        case 'BOOTLOADER':
            return { text: drive ? `Pico: Bootloader (${drive})` : 'Pico: Bootloader', title: 'Pico is in UF2 bootloader mode' };
        case 'USB':
        case 'USB+SERIAL': {
            const where = [drive, port].filter((s) => s !== '').join(', ');
            return { text: `Pico: USB${where ? ` (${where})` : ''}${busy}`, title: `Glowbard USB upload volume detected${busyTitle}` };
        }
        case 'SERIAL':
            return { text: `Pico: Connected${port ? ` (${port})` : ''}${busy}`, title: `Glowbard serial connection detected${busyTitle}` };
        default:
            return { text: `Pico: Connected${busy}`, title: `Glowbard device detected${busyTitle}` };
    }
}

/**
 * The poll without a page: `ask()` gives a promise of the status, `show(view)`
 * receives {text, title, status}. Returns {tick, stop}; `tick` resolves when
 * its ask has been handled (at once when one was outstanding).
 */
export function createPicoPoller({
    ask, show, intervalMs = PICO_POLL_INTERVAL_MS,
    setTimer = (fn, ms) => setInterval(fn, ms), clearTimer = (id) => clearInterval(id),
}) {
    let inFlight = false;
    async function tick() {
        if (inFlight) return;
        inFlight = true;
        try {
            const status = await ask();
            show({ ...formatPicoStatus(status), status });
        } catch {
            // A failed ask changes nothing: the last text stands.
        } finally {
            inFlight = false;
        }
    }
    tick();
    const timer = setTimer(tick, intervalMs);
    return { tick, stop: () => clearTimer(timer) };
}

/**
 * Wires the status-bar item to the back-end adapter. Returns the poller, or
 * null when the adapter has no device status (then the item is hidden).
 */
export function initPicoStatus({ doc = document, backend, timers = {} }) {
    const item = doc.getElementById('status-pico');
    const separator = doc.getElementById('status-pico-sep');
    const capable = backend?.capabilities?.picoStatus === true;
    if (!capable) {
        if (item) item.hidden = true;
        if (separator) separator.hidden = true;
        return null;
    }
    const render = ({ text, title, status }) => {
        if (!item) return;
        item.textContent = text;
        item.title = title;
        item.classList.toggle('is-connected', status?.connected === true);
    };
    render(PICO_NOT_DETECTED);
    if (!item || typeof backend.getPicoConnectionStatus !== 'function') return null;
    return createPicoPoller({ ask: () => backend.getPicoConnectionStatus(), show: render, ...timers });
}
