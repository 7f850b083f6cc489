// Runs before the page paints (a plain script in the head): puts the saved
// theme on the root so the first frame already has its colours. An id that
// is not a theme matches no rule and shows "standard"; the theme manager
// checks the id properly once the page's modules run.
(function applySavedTheme() {
    try {
        const id = window.localStorage.getItem('glowbard:theme');
        if (id && /^[a-z-]{1,32}$/.test(id)) document.documentElement.setAttribute('data-theme', id);
    } catch {
        // No storage: the default theme.
    }
})();
