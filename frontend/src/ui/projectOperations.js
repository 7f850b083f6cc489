// The project commands as the user runs them: new, open, save, save as, export
// and showing the project settings, and opening a file handed to the program
// from outside. Each runs the project service, reports its result as a notice
// (a failure with its own message, no "Error: " prefix) and redraws what a
// replaced project changes. The buttons, keys and menu items
// reach these through the action registry (core/actions.js).
//
// Also the online version's title link to the product site.

/** The web site the online version's title links to. */
export const PRODUCT_SITE_URL = 'https://glowbard.example/';

/**
 * @param {object} deps
 * @param {Document} [deps.doc]
 * @param {object} deps.projectService
 * @param {object} deps.errorHandler
 * @param {object} deps.stateManager
 * @param {object} deps.timeline    the timeline module's functions
 * @param {{update: function(): void}} deps.statusBar
 * @returns {{createNew, open, openRequested, save, saveAs, exportBinary, showSettings, refresh}} the commands, each async
 */
export function initProjectOperations({ doc = document, projectService, errorHandler, stateManager, timeline, statusBar }) {
    const showFailure = (message) => errorHandler.handle(message, { prefix: '' });
    const clearSelection = () => stateManager.update((s) => { s.selection = []; }, { skipHistory: true });

    /** After a new or opened project: nothing selected, everything drawn again. */
    const refresh = () => {
        clearSelection();
        timeline.buildTimeline();
        timeline.updatePlayheadUI();
        timeline.updateGridBackground();
        timeline.populateInspector?.(null);
        statusBar.update();
    };

    const reportOpen = (r) => {
        if (r.success) {
            errorHandler.success(r.message);
            refresh();
        } else if (r.message !== 'Load cancelled') {
            showFailure(r.message);
        }
        return r;
    };

    const commands = {
        refresh,
        async createNew() {
            const r = await projectService.createNew(true);
            if (!r.success) return;
            errorHandler.success(r.message);
            refresh();
        },
        async save() {
            const r = await projectService.save();
            if (r.success) {
                if (r.message) errorHandler.success(r.message);
            } else {
                showFailure(r.message);
            }
            statusBar.update();
        },
        async saveAs() {
            const r = await projectService.save(null, true);
            if (r.success) errorHandler.success(r.message);
            else showFailure(r.message);
            statusBar.update();
        },
        async open() {
            reportOpen(await projectService.load());
        },
        /** A file handed to the program from outside, reported as Open reports; yields the result. */
        async openRequested() {
            return reportOpen(await projectService.openRequested());
        },
        async exportBinary() {
            const r = await projectService.exportBinary();
            if (r.success) errorHandler.success(r.message);
            else showFailure(r.message);
        },
        /** Clears the clip and cue selection, so the sidebar shows the project settings. */
        async showSettings() {
            clearSelection();
            if (stateManager.get('ui.selectedCue')) {
                stateManager.update((s) => { s.ui.selectedCue = null; }, { skipHistory: true });
            }
            timeline.populateInspector?.(null);
            statusBar.update();
        },
    };

    initTitleLink(doc, projectService);
    return commands;
}

/** In the online version the title opens the product site in a new tab. */
function initTitleLink(doc, projectService) {
    const title = doc.getElementById('app-title');
    if (!title || projectService.backend?.kind !== 'online') return;
    title.style.cursor = 'pointer';
    title.title = `Visit ${PRODUCT_SITE_URL}`;
    title.addEventListener('click', () => {
        doc.defaultView?.open(PRODUCT_SITE_URL, '_blank', 'noopener,noreferrer');
    });
}
