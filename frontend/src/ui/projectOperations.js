// The project commands as the user runs them: new, open, save, save as, export
// and showing the project settings, and opening a file handed to the program
// from outside. Each runs the project service, reports its result as a notice
// (a failure with its own message, no "Error: " prefix); the views follow
// the store, so nothing is redrawn here. The buttons, keys and menu items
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
 * @param {object} deps.timelineController  the clip selection's write path
 * @param {object} deps.cueController       the cue selection's
 * @returns {{createNew, open, openRequested, save, saveAs, exportBinary, showSettings}} the commands, each async
 */
export function initProjectOperations({ doc = document, projectService, errorHandler, timelineController, cueController }) {
    const showFailure = (message) => errorHandler.handle(message, { prefix: '' });
    /** Nothing selected: the inspector shows the project settings. */
    const clearSelection = () => {
        timelineController.clearSelection();
        cueController.selectCue(null);
    };

    const reportOpen = (r) => {
        if (r.success) {
            errorHandler.success(r.message);
            clearSelection();
        } else if (r.message !== 'Load cancelled') {
            showFailure(r.message);
        }
        return r;
    };

    const commands = {
        async createNew() {
            const r = await projectService.createNew(true);
            if (!r.success) return;
            errorHandler.success(r.message);
            clearSelection();
        },
        async save() {
            const r = await projectService.save();
            if (r.success) {
                if (r.message) errorHandler.success(r.message);
            } else {
                showFailure(r.message);
            }
        },
        async saveAs() {
            const r = await projectService.save(null, true);
            if (r.success) errorHandler.success(r.message);
            else showFailure(r.message);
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
