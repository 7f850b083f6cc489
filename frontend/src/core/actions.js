// The studio's commands, each defined once: id, label (as a menu shows it),
// icon (a class of the icon font), shortcut, the toolbar button that runs it,
// when it is enabled and what it does. Toolbar buttons, the keyboard
// controller, the sidebar menu and the title bar all run commands through one
// `ActionRegistry`, so a shortcut, a button and a menu item cannot disagree.
//
// Ids are the menu's action names ("new", "save-as", "export", ...). A command
// joins when the piece that performs it exists: `studioActions` defines the
// commands of the pieces it is given and leaves out the others.
//
// Shortcuts are written as the tooltips show them ("Ctrl+Shift+S", "Alt+1");
// "Ctrl" stands for Ctrl or Meta (the Mac's Cmd). Which keys act while the
// user types in a field, and in what order keys are tried, is the keyboard
// controller's rule; `ActionRegistry.forKey` only finds the command of a key.

const MODIFIERS = Object.freeze(['Ctrl', 'Alt', 'Shift']);
/** Keys written by name in a shortcut → the key press's `key`. */
const KEY_NAMES = Object.freeze({ space: ' ' });

/** "Ctrl+Shift+S" → {key: 's', ctrl: true, alt: false, shift: true}; null for no shortcut. */
export function parseShortcut(text) {
    if (typeof text !== 'string' || text === '') return null;
    const parts = text.split('+');
    const key = parts.pop();
    if (!key || parts.some((p) => !MODIFIERS.includes(p))) throw new Error(`Unreadable shortcut: ${text}`);
    return {
        key: KEY_NAMES[key.toLowerCase()] ?? key.toLowerCase(),
        ctrl: parts.includes('Ctrl'),
        alt: parts.includes('Alt'),
        shift: parts.includes('Shift'),
    };
}

/**
 * Whether a key press is the shortcut. The key is compared in lower case;
 * Ctrl is Ctrl or Meta; Alt must match; Shift must match unless `anyShift`.
 */
export function matchesShortcut(shortcut, event, { anyShift = false } = {}) {
    const s = typeof shortcut === 'string' ? parseShortcut(shortcut) : shortcut;
    if (!s || !event || typeof event.key !== 'string') return false;
    const ctrl = Boolean(event.ctrlKey || event.metaKey);
    if (event.key.toLowerCase() !== s.key || ctrl !== s.ctrl || Boolean(event.altKey) !== s.alt) return false;
    return anyShift || Boolean(event.shiftKey) === s.shift;
}

const ACTION_KEYS = Object.freeze(['id', 'label', 'icon', 'shortcut', 'button', 'enabled', 'perform']);

export class ActionRegistry {
    #actions = new Map();

    /** Adds commands; an id may be registered once. Returns the registry. */
    register(...actions) {
        for (const action of actions.flat()) {
            if (!action || typeof action.id !== 'string' || action.id === '') throw new Error('An action needs an id');
            if (this.#actions.has(action.id)) throw new Error(`Action registered twice: ${action.id}`);
            if (typeof action.perform !== 'function') throw new Error(`Action without perform: ${action.id}`);
            const unknown = Object.keys(action).filter((k) => !ACTION_KEYS.includes(k));
            if (unknown.length > 0) throw new Error(`Action ${action.id} has unknown fields: ${unknown.join(', ')}`);
            parseShortcut(action.shortcut); // throws on a shortcut that cannot be read
            this.#actions.set(action.id, Object.freeze({ ...action }));
        }
        return this;
    }

    has(id) {
        return this.#actions.has(id);
    }

    get(id) {
        return this.#actions.get(id) || null;
    }

    /** Every command, in the order registered. */
    list() {
        return [...this.#actions.values()];
    }

    isEnabled(id) {
        const action = this.#actions.get(id);
        if (!action) return false;
        return typeof action.enabled !== 'function' || action.enabled() === true;
    }

    /**
     * Runs a command when it exists and is enabled; `args` reach its perform
     * (the theme menu passes the theme id). Returns false when nothing ran,
     * otherwise what perform returned (a promise for the asynchronous ones).
     */
    run(id, ...args) {
        if (!this.isEnabled(id)) return false;
        const result = this.#actions.get(id).perform(...args);
        return result === undefined ? true : result;
    }

    /**
     * The command whose shortcut a key press is: an exact match first; for a
     * Ctrl shortcut a press with Shift also counts when no command claims the
     * Shift form (Ctrl+Shift+N is still New). Null when none.
     */
    forKey(event) {
        const withShortcut = this.list().filter((a) => a.shortcut);
        const exact = withShortcut.find((a) => matchesShortcut(a.shortcut, event));
        if (exact) return exact;
        if (!event || !event.shiftKey) return null;
        return withShortcut.find((a) => parseShortcut(a.shortcut).ctrl && matchesShortcut(a.shortcut, event, { anyShift: true })) || null;
    }

    /**
     * Sets each command's toolbar button enabled or disabled by its `enabled`
     * rule (commands without a rule are left alone); `ids` limits it to those
     * commands.
     */
    refreshButtons(doc = document, ids = null) {
        for (const action of this.list()) {
            if (!action.button || typeof action.enabled !== 'function') continue;
            if (ids && !ids.includes(action.id)) continue;
            const button = doc.getElementById(action.button);
            if (button) button.disabled = !this.isEnabled(action.id);
        }
    }

    /** Wires each command's toolbar button to run it; returns the ids wired. */
    bindButtons(doc = document) {
        const bound = [];
        for (const action of this.list()) {
            const button = action.button ? doc.getElementById(action.button) : null;
            if (!button) continue;
            button.addEventListener('click', () => { this.run(action.id); });
            bound.push(action.id);
        }
        return bound;
    }
}

/**
 * The studio's commands for the pieces given (each optional):
 * @param {object} pieces
 * @param {object} [pieces.project]  project commands (ui/projectOperations.js)
 * @param {object} [pieces.undoController]  the undo history's controller
 * @param {function(): void} [pieces.afterHistoryStep]  redraws after undo and redo
 * @param {{toggle: function(string): void}} [pieces.panes]  the pane layout
 * @param {object} [pieces.timeline]  {controller (TimelineController), stateManager, view
 *        (the timeline module's functions: zoomToFit, zoomToSelection, placeOnBeats),
 *        metronome ({toggle}: the beat clicks on or off)}
 * @param {object} [pieces.transport]  the transport (ui/transport.js)
 * @param {{canUpload: function(): boolean, run: function(): Promise}} [pieces.upload]  the upload (ui/upload.js)
 * @param {{inspect?: function(): void, about?: function(): void, manual?: function(): void}} [pieces.dialogs]
 *        openers of the binary inspector, about and manual dialogs
 * @param {{setTheme: function(string): string, toggleLightDark: function(): string}} [pieces.themes]
 *        the theme manager
 * @param {object} [pieces.cues]  the cue controller (CueController): jump to and set cues A–D
 * @returns {object[]} action definitions for `ActionRegistry.register`
 */
export function studioActions({
    project = null, undoController = null, afterHistoryStep = () => {}, panes = null, timeline = null,
    transport = null, upload = null, dialogs = null, themes = null, cues = null,
} = {}) {
    const actions = [];
    if (dialogs) {
        const dialog = (id, label, icon) => (typeof dialogs[id] === 'function'
            ? [{ id, label, icon, perform: () => dialogs[id]() }] : []);
        actions.push(
            ...dialog('inspect', 'Inspect Binary', 'fa-search'),
            ...dialog('about', 'About', 'fa-circle-info'),
            ...dialog('manual', 'User Manual', 'fa-book'),
        );
    }
    if (themes) {
        actions.push(
            { id: 'theme', label: 'Themes', icon: 'fa-palette', perform: (id) => themes.setTheme(id) },
            { id: 'toggle-theme', label: 'Toggle Light/Dark Theme', icon: 'fa-circle-half-stroke', shortcut: 'Alt+T', perform: () => themes.toggleLightDark() },
        );
    }
    if (transport) {
        actions.push(
            { id: 'play-pause', label: 'Play / Pause', icon: 'fa-play', shortcut: 'Space', button: 'btn-play', perform: () => transport.togglePlay() },
            { id: 'stop', label: 'Stop', icon: 'fa-stop', button: 'btn-stop', perform: () => transport.stop() },
            { id: 'to-start', label: 'Return to Start', icon: 'fa-backward-step', button: 'btn-to-start', perform: () => transport.toStart() },
        );
    }
    if (upload) {
        actions.push({
            id: 'upload', label: 'Upload to Device', icon: 'fa-microchip', button: 'btn-upload',
            enabled: () => upload.canUpload(),
            perform: () => upload.run(),
        });
    }
    if (project) {
        actions.push(
            { id: 'new', label: 'New Project', icon: 'fa-file', shortcut: 'Ctrl+N', button: 'btn-new', perform: () => project.createNew() },
            { id: 'open', label: 'Open Project', icon: 'fa-folder-open', shortcut: 'Ctrl+O', button: 'btn-open', perform: () => project.open() },
            { id: 'save', label: 'Save', icon: 'fa-save', shortcut: 'Ctrl+S', button: 'btn-save', perform: () => project.save() },
            { id: 'save-as', label: 'Save As...', icon: 'fa-file-export', shortcut: 'Ctrl+Shift+S', button: 'btn-save-as', perform: () => project.saveAs() },
            { id: 'export', label: 'Export Binary', icon: 'fa-download', button: 'btn-export-bin', perform: () => project.exportBinary() },
            { id: 'settings', label: 'Project Settings', icon: 'fa-gear', button: 'btn-settings', perform: () => project.showSettings() },
        );
    }
    if (undoController) {
        const history = () => undoController.getHistoryInfo();
        actions.push(
            {
                id: 'undo', label: 'Undo', icon: 'fa-rotate-left', shortcut: 'Ctrl+Z', button: 'btn-undo',
                enabled: () => history().canUndo,
                perform: () => { undoController.undo(); afterHistoryStep(); },
            },
            {
                id: 'redo', label: 'Redo', icon: 'fa-rotate-right', shortcut: 'Ctrl+Shift+Z', button: 'btn-redo',
                enabled: () => history().canRedo,
                perform: () => { undoController.redo(); afterHistoryStep(); },
            },
        );
    }
    if (timeline) actions.push(...timelineActions(timeline));
    if (cues) actions.push(...cueActions(cues));
    if (panes) {
        const pane = (name, label, icon, digit) => ({
            id: `toggle-${name}`, label, icon, shortcut: `Alt+${digit}`, button: `btn-toggle-${name}`,
            perform: () => panes.toggle(name),
        });
        actions.push(
            pane('palette', 'Toggle Palette', 'fa-swatchbook', 1),
            pane('preview', 'Toggle Preview', 'fa-display', 2),
            pane('inspector', 'Toggle Inspector', 'fa-table-columns', 3),
        );
    }
    return actions;
}

/** Ids of the commands whose buttons follow the selection and the clipboard. */
export const CLIPBOARD_ACTION_IDS = Object.freeze(['copy', 'paste', 'duplicate', 'zoom-to-selection', 'place-on-beats', 'place-on-bars']);

function timelineActions({ controller, stateManager, view = null, metronome = null }) {
    const hasSelection = () => (stateManager.get('selection') || []).length > 0;
    const hasOneSelected = () => (stateManager.get('selection') || []).length === 1;
    const hasClipboard = () => {
        const board = stateManager.get('clipboard');
        return Array.isArray(board) && board.length > 0;
    };
    const actions = [
        { id: 'add-track-led', label: 'Add LED Track', icon: 'fa-lightbulb', button: 'btn-add-track-led', perform: () => controller.addTrack('led') },
        { id: 'add-track-audio', label: 'Add Audio Track', icon: 'fa-music', button: 'btn-add-track-audio', perform: () => controller.addTrack('audio') },
        {
            id: 'copy', label: 'Copy', icon: 'fa-copy', shortcut: 'Ctrl+C', button: 'btn-copy',
            enabled: hasSelection, perform: () => controller.copySelected(),
        },
        {
            id: 'paste', label: 'Paste', icon: 'fa-paste', shortcut: 'Ctrl+V', button: 'btn-paste',
            enabled: hasClipboard, perform: () => controller.paste(),
        },
        {
            id: 'duplicate', label: 'Duplicate', icon: 'fa-clone', shortcut: 'Ctrl+D', button: 'btn-duplicate',
            enabled: hasSelection, perform: () => controller.duplicateSelected(),
        },
    ];
    if (metronome) {
        actions.push({ id: 'toggle-metronome', label: 'Metronome', icon: 'fa-bell', button: 'btn-metronome', perform: () => metronome.toggle() });
    }
    if (view) {
        actions.push(
            {
                id: 'delete', label: 'Delete', icon: 'fa-trash', shortcut: 'Delete',
                enabled: hasSelection,
                perform: () => {
                    controller.deleteSelected();
                    view.buildTimeline?.();
                    view.updateSelectionUI?.();
                },
            },
            { id: 'zoom-to-fit', label: 'Zoom to Fit', icon: 'fa-arrows-left-right-to-line', button: 'btn-zoom-fit', perform: () => view.zoomToFit() },
            {
                id: 'zoom-to-selection', label: 'Zoom to Selection', icon: 'fa-crosshairs', button: 'btn-zoom-selection',
                enabled: hasSelection, perform: () => view.zoomToSelection(),
            },
            {
                id: 'place-on-beats', label: 'Place on Every Beat', icon: 'fa-grip-lines-vertical', button: 'btn-place-beats',
                enabled: hasOneSelected, perform: () => view.placeOnBeats('beats'),
            },
            {
                id: 'place-on-bars', label: 'Place on Every Bar', icon: 'fa-drum', button: 'btn-place-bars',
                enabled: hasOneSelected, perform: () => view.placeOnBeats('bars'),
            },
        );
    }
    return actions;
}

/** Cue keys 1–4 jump to cues A–D; with Shift they set the cue at the playhead. */
function cueActions(cues) {
    return ['A', 'B', 'C', 'D'].flatMap((id, i) => [
        {
            id: `jump-to-cue-${id.toLowerCase()}`, label: `Jump to Cue ${id}`, icon: 'fa-forward', shortcut: String(i + 1),
            perform: () => cues.jumpToCue(id),
        },
        {
            id: `set-cue-${id.toLowerCase()}`, label: `Set Cue ${id} at Playhead`, icon: 'fa-location-crosshairs', shortcut: `Shift+${i + 1}`,
            perform: () => cues.setCueAtPlayhead(id),
        },
    ]);
}
