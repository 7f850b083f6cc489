// The window's title: the project's name, "*" while it has unsaved changes,
// then the program's name. It follows the store.

export const APP_NAME = 'Glowbard Studio';

/** Window title for a project name and its unsaved-changes flag. */
export function formatWindowTitle(name, isDirty) {
    const shown = typeof name === 'string' && name !== '' ? name : 'Untitled';
    return `${shown}${isDirty ? '*' : ''} - ${APP_NAME}`;
}

/** Store paths the title shows. */
export const TITLE_PATHS = Object.freeze(['project.name', 'isDirty', 'filePath']);

/** Keeps `doc.title` current (drawn through the frame scheduler); returns the function that draws it. */
export function initWindowTitle({ doc = document, stateManager, frames, projectService = null }) {
    const draw = () => {
        const name = projectService?.getProjectName?.() ?? stateManager.get('project.name');
        doc.title = formatWindowTitle(name, stateManager.get('isDirty') === true);
    };
    frames.watch(stateManager, TITLE_PATHS, draw);
    draw();
    return draw;
}
