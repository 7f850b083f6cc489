// The manual and about dialogs. The manual's frame loads manual.html at the
// first opening and keeps it; the about dialog shows the program's version
// from the page's "glowbard-version" meta tag (the one place the version is
// written; "dev" without it) and the shell with its version. Each closes
// with its close button, a press on the dimmed backdrop and Escape.
//
//   initHelpDialogs({doc}) → {openManual, openAbout, close(id)}

export const MANUAL_PAGE = 'manual.html';

/** The manual's address, carrying the program's version for its footer. */
export function manualAddress(version) {
    return `${MANUAL_PAGE}?version=${encodeURIComponent(version)}`;
}

function metaContent(doc, name) {
    const meta = doc.querySelector(`meta[name="${name}"]`);
    const value = meta ? meta.getAttribute('content') : '';
    return value && value.trim() ? value.trim() : 'dev';
}

/**
 * The help dialogs as Escape sees them, in the order it tries them: each is
 * open while its aria-hidden is "false".
 */
export function helpDialogChecks(doc, dialogs) {
    return ['about', 'manual'].map((name) => ({
        isOpen: () => doc.getElementById(`${name}-modal`)?.getAttribute('aria-hidden') === 'false',
        close: () => dialogs.close(name),
    }));
}

export function initHelpDialogs({ doc = document } = {}) {
    const $ = (id) => doc.getElementById(id);
    const dialogs = { manual: $('manual-modal'), about: $('about-modal') };

    function show(modal, open) {
        if (!modal) return;
        modal.setAttribute('aria-hidden', open ? 'false' : 'true');
        modal.classList.toggle('active', open);
        if (open) modal.querySelector('.modal-header .icon-btn')?.focus();
    }

    function wire(modal, closeButton) {
        if (!modal) return;
        closeButton?.addEventListener('click', () => show(modal, false));
        modal.addEventListener('mousedown', (e) => {
            if (e.target === modal) show(modal, false);
        });
        modal.addEventListener('keydown', (e) => {
            if (e.key === 'Escape') {
                e.stopPropagation();
                show(modal, false);
            }
        });
    }
    wire(dialogs.manual, $('btn-manual-close'));
    wire(dialogs.about, $('btn-about-close'));

    function openManual() {
        const frame = $('manual-frame');
        // The version goes with the address: the manual cannot always read this
        // page (the desktop program serves it from an origin of its own).
        if (frame && !frame.getAttribute('src')) frame.setAttribute('src', manualAddress(metaContent(doc, 'glowbard-version')));
        show(dialogs.manual, true);
    }

    function openAbout() {
        const version = $('about-version');
        if (version) version.textContent = metaContent(doc, 'glowbard-version');
        const shellVersion = $('about-shell-version');
        if (shellVersion) shellVersion.textContent = metaContent(doc, 'glowbard-shell-version');
        const shell = $('about-shell');
        if (shell) shell.textContent = doc.defaultView?.deskhost ? 'Desktop' : 'Browser';
        show(dialogs.about, true);
    }

    return { openManual, openAbout, close: (name) => show(dialogs[name], false) };
}
