// The manual page: fills in the program's version from the studio page that
// shows it (its "glowbard-version" meta tag, the one place the version is
// written), or "dev" when the manual is opened by itself.
(function fillVersion() {
    let version = 'dev';
    try {
        const meta = window.parent.document.querySelector('meta[name="glowbard-version"]');
        if (meta && meta.getAttribute('content')) version = meta.getAttribute('content');
    } catch {
        // Opened from another origin or by itself.
    }
    const el = document.getElementById('manual-version');
    if (el) el.textContent = version;
})();

// Escape pressed while reading the manual closes its dialog in the studio
// (keys pressed inside the frame do not reach the studio page).
document.addEventListener('keydown', (e) => {
    if (e.key !== 'Escape') return;
    try {
        window.parent.document.getElementById('btn-manual-close')?.click();
    } catch {
        // Not shown inside the studio.
    }
});
