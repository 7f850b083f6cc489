// Custom chrome of the frameless desktop window: window buttons, maximise on a
// double-click of the title bar, the frame outline and the eight resize edges.
// In a plain browser (no shell window operations) none of it is shown.
//
// The shell answers nothing for window operations, and whether the window is
// maximised may fail to answer: a failure counts as not maximised.

/** The shell's window operations, when the page runs in the desktop window. */
export function desktopWindow(win = typeof window !== 'undefined' ? window : null) {
    const host = win && win.deskhost && win.deskhost.window;
    if (!host) return null;
    const ok = ['minimise', 'toggleMaximise', 'quit'].every((op) => typeof host[op] === 'function');
    return ok ? host : null;
}

// Double-clicks on these (and on the control groups around them, so that a
// disabled button counts too) are not double-clicks on the title bar itself.
const TITLEBAR_NON_DRAG = 'button, a, input, select, textarea, [contenteditable]:not([contenteditable="false"]), .tb-group, .window-controls';

/** Runs a window operation; the shell reports nothing back for them. */
function callerOf(host) {
    return (op, ...args) => {
        try {
            const result = host[op](...args);
            if (result && typeof result.catch === 'function') result.catch(() => {});
        } catch {
            // Nothing to report: the window simply stays as it is.
        }
    };
}

/** Maximised class, frame outline and maximise/restore icon from the shell's answer. */
function chromeRefresher(doc, host) {
    const canAsk = typeof host.isMaximised === 'function';
    const root = doc.documentElement;
    const frame = doc.getElementById('window-frame');
    const maxButton = doc.getElementById('btn-window-maximize');

    async function isMaximised() {
        if (!canAsk) return false;
        try {
            return (await host.isMaximised()) === true;
        } catch {
            return false;
        }
    }

    async function refreshChrome() {
        if (!canAsk) return;
        const maximised = await isMaximised();
        root.classList.toggle('window--maximised', maximised);
        if (frame) frame.hidden = maximised;
        const icon = maxButton?.querySelector('i');
        if (icon) icon.className = maximised ? 'fas fa-window-restore' : 'fas fa-window-maximize';
    }
    return { isMaximised, refreshChrome };
}

function initWindowButtons(doc, host, call, { isMaximised, refreshChrome }, close) {
    const refreshSoon = () => setTimeout(refreshChrome, 50);
    const controls = doc.getElementById('window-controls');
    if (controls) controls.hidden = false;
    doc.getElementById('btn-window-minimize')?.addEventListener('click', () => call('minimise'));
    doc.getElementById('btn-window-maximize')?.addEventListener('click', () => {
        call('toggleMaximise');
        refreshSoon();
    });
    // Closing asks first while there are unsaved changes (`onClose`).
    doc.getElementById('btn-window-close')?.addEventListener('click', () => close());

    doc.getElementById('titlebar')?.addEventListener('dblclick', async (e) => {
        if (e.button !== 0) return;
        if (e.target instanceof Element && e.target.closest(TITLEBAR_NON_DRAG)) return;
        if (await isMaximised()) return;
        call(typeof host.maximise === 'function' ? 'maximise' : 'toggleMaximise');
        refreshSoon();
    });
}

function initResizeEdges(doc, host, call) {
    const edges = doc.getElementById('resize-handles');
    if (!edges || typeof host.startResize !== 'function') return;
    edges.hidden = false;
    for (const handle of edges.querySelectorAll('[data-edge]')) {
        handle.addEventListener('mousedown', (e) => {
            if (e.button !== 0) return;
            e.preventDefault();
            call('startResize', Number(handle.dataset.edge));
        });
    }
}

/**
 * Wires the chrome of the desktop window. Does nothing in a browser.
 * @returns {{refreshChrome: function(): Promise<void>} | null}
 */
export function initWindowFrame(doc = document, { onClose = null } = {}) {
    const host = desktopWindow(doc.defaultView);
    if (!host) return null;
    const call = callerOf(host);
    const chrome = chromeRefresher(doc, host);

    doc.documentElement.classList.add('is-desktop');
    initWindowButtons(doc, host, call, chrome, onClose || (() => call('quit')));

    const frame = doc.getElementById('window-frame');
    if (frame) frame.hidden = false;
    chrome.refreshChrome();
    let resizeTimer = null;
    doc.defaultView.addEventListener('resize', () => {
        clearTimeout(resizeTimer);
        resizeTimer = setTimeout(chrome.refreshChrome, 100);
    });

    initResizeEdges(doc, host, call);
    return { refreshChrome: chrome.refreshChrome };
}
