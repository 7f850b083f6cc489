// The manual page: fills in the program's version, which the studio page
// that shows it passes in the address (`?version=`, from its
// "glowbard-version" meta tag, the one place the version is written); "dev"
// when the manual is opened by itself.
(function fillVersion() {
    const given = new URLSearchParams(window.location.search).get('version');
    const version = given && /^[\w.+-]{1,40}$/.test(given) ? given : 'dev';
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
