// The studio's commands, each defined once: id, label (as a menu shows it),
// icon (a class of the icon font), shortcut and the keys that run it, the
// toolbar button that runs it, when it is enabled and what it does. Toolbar
// buttons, the keyboard controller, the sidebar menu and the title bar all
// run commands through one `ActionRegistry`, so a shortcut, a button and a
// menu item cannot disagree.
//
// Ids are the menu's action names ("new", "save-as", "export", ...). A command
// joins when the piece that performs it exists: `studioActions` defines the
// commands of the pieces it is given and leaves out the others.
//
// Keys. `shortcut` is written as the tooltips and the menu show it ("Ctrl+Shift+S",
// "Alt+1"); "Ctrl" stands for Ctrl or Meta (the Mac's Cmd). It is also the
// key press that runs the command, with exactly its modifiers and never while
// the user types in a field, unless `keys` says otherwise:
//   also         other values of the press's `key` that count (Backspace for
//                Delete; '!' for Shift+1, the character Shift gives the digit)
//   codes        physical keys (`code`) that count whatever character they give:
//                Alt and Shift change the digits and T on some layouts (macOS, AZERTY)
//   whileTyping  the key acts in a field too (Ctrl+Z, Ctrl+S); otherwise it
//                keeps its ordinary effect there
//   ignore       modifiers that may be held or not (Ctrl+Shift+N is still New)
// A press may fit several commands (Alt+1 is the palette toggle, and cue A's
// key ignores Alt): one whose modifiers are all exact wins over one that
// ignores some, a match by `key` over one by `code`, then the order registered.
// `ActionRegistry.forKey` finds the command; Escape and a held key's repeats
// are the keyboard controller's.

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

const KEY_RULE_FIELDS = Object.freeze(['also', 'codes', 'whileTyping', 'ignore']);
const isStringList = (list) => Array.isArray(list) && list.every((item) => typeof item === 'string' && item !== '');

/**
 * The key binding of a shortcut and its key rules (see above): {keys (lower
 * case), codes, ctrl, alt, shift, ignore, whileTyping}, frozen. Throws on a
 * rule it cannot read, so a mistyped table fails at start-up, not on a key press.
 */
export function keyBinding(shortcut, rules = {}) {
    const s = parseShortcut(shortcut);
    if (!s) throw new Error('Key rules need a shortcut');
    const unknown = Object.keys(rules).filter((k) => !KEY_RULE_FIELDS.includes(k));
    if (unknown.length > 0) throw new Error(`Unknown key rules of ${shortcut}: ${unknown.join(', ')}`);
    const { also = [], codes = [], whileTyping = false, ignore = [] } = rules;
    if (!isStringList(also) || !isStringList(codes)) throw new Error(`Key rules of ${shortcut}: also and codes are lists of names`);
    if (typeof whileTyping !== 'boolean') throw new Error(`Key rules of ${shortcut}: whileTyping is true or false`);
    const own = MODIFIERS.filter((m) => s[m.toLowerCase()]);
    if (!Array.isArray(ignore) || ignore.some((m) => !MODIFIERS.includes(m) || own.includes(m))) {
        throw new Error(`Key rules of ${shortcut}: ignore names modifiers the shortcut does not hold`);
    }
    return Object.freeze({
        keys: Object.freeze([s.key, ...also.map((k) => k.toLowerCase())]),
        codes: Object.freeze([...codes]),
        ctrl: s.ctrl,
        alt: s.alt,
        shift: s.shift,
        ignore: Object.freeze([...ignore]),
        whileTyping,
    });
}

/**
 * How well a key press fits a binding: null when it does not; otherwise a
 * rank, lower is closer (exact modifiers before ignored ones, `key` before `code`).
 */
export function keyMatch(binding, event, { typing = false } = {}) {
    if (!binding || !event || typeof event.key !== 'string') return null;
    if (typing && !binding.whileTyping) return null;
    const held = { Ctrl: Boolean(event.ctrlKey || event.metaKey), Alt: Boolean(event.altKey), Shift: Boolean(event.shiftKey) };
    const wanted = { Ctrl: binding.ctrl, Alt: binding.alt, Shift: binding.shift };
    if (MODIFIERS.some((m) => !binding.ignore.includes(m) && held[m] !== wanted[m])) return null;
    const byKey = binding.keys.includes(event.key.toLowerCase());
    if (!byKey && !binding.codes.includes(event.code)) return null;
    return (binding.ignore.length > 0 ? 2 : 0) + (byKey ? 0 : 1);
}

const ACTION_KEYS = Object.freeze(['id', 'label', 'icon', 'shortcut', 'keys', 'button', 'enabled', 'perform']);

export class ActionRegistry {
    #actions = new Map();
    /** id → key binding, for the commands with a shortcut. */
    #bindings = new Map();

    /** Adds commands; an id may be registered once. Returns the registry. */
    register(...actions) {
        for (const action of actions.flat()) {
            if (!action || typeof action.id !== 'string' || action.id === '') throw new Error('An action needs an id');
            if (this.#actions.has(action.id)) throw new Error(`Action registered twice: ${action.id}`);
            if (typeof action.perform !== 'function') throw new Error(`Action without perform: ${action.id}`);
            const unknown = Object.keys(action).filter((k) => !ACTION_KEYS.includes(k));
            if (unknown.length > 0) throw new Error(`Action ${action.id} has unknown fields: ${unknown.join(', ')}`);
            if (action.keys && !action.shortcut) throw new Error(`Action ${action.id} has key rules without a shortcut`);
            // Read before the command joins: one that cannot be read leaves no trace.
            const binding = action.shortcut ? keyBinding(action.shortcut, action.keys) : null;
            this.#actions.set(action.id, Object.freeze({ ...action }));
            if (binding) this.#bindings.set(action.id, binding);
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
     * The command a key press runs (see the key rules above); `typing` when
     * the press comes from a field the user types in. Null when none: the key
     * keeps its ordinary effect. Whether the command is enabled is not asked.
     */
    forKey(event, { typing = false } = {}) {
        let best = null;
        let bestRank = Infinity;
        for (const [id, binding] of this.#bindings) {
            const rank = keyMatch(binding, event, { typing });
            if (rank !== null && rank < bestRank) {
                best = id;
                bestRank = rank;
            }
        }
        return best === null ? null : this.#actions.get(best);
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

// Key rules that several commands share.
/** In a field too; Shift names the other command of the key (undo/redo, save/save as). */
const IN_FIELDS = Object.freeze({ whileTyping: true, ignore: Object.freeze(['Alt']) });
/** In a field too, with Shift or without (new, open). */
const IN_FIELDS_ANY_SHIFT = Object.freeze({ whileTyping: true, ignore: Object.freeze(['Alt', 'Shift']) });
/** Outside fields, with Shift or without: in a field copy, paste and duplicate keep their ordinary effect. */
const EDIT_KEYS = Object.freeze({ ignore: Object.freeze(['Alt', 'Shift']) });
/** Outside fields, whatever is held (Space, Delete). */
const ANY_MODIFIERS = Object.freeze({ ignore: Object.freeze(['Ctrl', 'Alt', 'Shift']) });
/** The character Shift gives each cue digit on the US layout; other layouts are met by the physical key. */
const SHIFTED_DIGITS = Object.freeze({ 1: '!', 2: '@', 3: '#', 4: '$' });

/**
 * The studio's commands for the pieces given (each optional):
 * @param {object} pieces
 * @param {object} [pieces.project]  project commands (ui/projectOperations.js)
 * @param {object} [pieces.undoController]  the undo history's controller
 * @param {{toggle: function(string): void}} [pieces.panes]  the pane layout
 * @param {object} [pieces.timeline]  {controller (TimelineController), stateManager, view
 *        (the timeline module's functions: zoomToFit, zoomToSelection, placeOnBeats),
 *        metronome ({toggle}: the beat clicks on or off)}
 * @param {object} [pieces.transport]  the transport (ui/transport.js)
 * @param {{canUpload: function(): boolean, run: function(): Promise}} [pieces.upload]  the upload (ui/upload.js)
 * @param {{inspect?: function(): void, about?: function(): void, manual?: function(): void,
 *        recover?: function(): void, quit?: function(): void}} [pieces.dialogs]
 *        openers of the binary inspector, about, manual and recovery dialogs; closing the studio
 * @param {{setTheme: function(string): string, toggleLightDark: function(): string}} [pieces.themes]
 *        the theme manager
 * @param {object} [pieces.cues]  the cue controller (CueController): jump to and set cues A–D
 * @param {{open: function(): void}} [pieces.video]  the video export (ui/videoExportDialog.js)
 * @param {{open: function(): void}} [pieces.generate]  the Generate Show dialog (ui/generateShow.js)
 * @returns {object[]} action definitions for `ActionRegistry.register`
 */
export function studioActions({
    project = null, undoController = null, panes = null, timeline = null,
    transport = null, upload = null, dialogs = null, themes = null, cues = null, video = null, generate = null,
} = {}) {
    const actions = [];
    if (generate) {
        actions.push({ id: 'generate-show', label: 'Generate Show…', icon: 'fa-wand-magic-sparkles', button: 'btn-generate-show', perform: () => generate.open() });
    }
    if (dialogs) {
        const dialog = (id, label, icon) => (typeof dialogs[id] === 'function'
            ? [{ id, label, icon, perform: () => dialogs[id]() }] : []);
        actions.push(
            ...dialog('inspect', 'Inspect Binary', 'fa-search'),
            ...dialog('about', 'About', 'fa-circle-info'),
            ...dialog('manual', 'User Manual', 'fa-book'),
            ...dialog('recover', 'Recover…', 'fa-life-ring'),
        );
        if (typeof dialogs.quit === 'function') {
            actions.push({ id: 'quit', label: 'Quit', icon: 'fa-power-off', shortcut: 'Ctrl+Q', keys: IN_FIELDS, perform: () => dialogs.quit() });
        }
    }
    if (themes) {
        actions.push(
            { id: 'theme', label: 'Themes', icon: 'fa-palette', perform: (id) => themes.setTheme(id) },
            { id: 'toggle-theme', label: 'Toggle Light/Dark Theme', icon: 'fa-circle-half-stroke', shortcut: 'Alt+T', keys: { codes: ['KeyT'] }, perform: () => themes.toggleLightDark() },
        );
    }
    if (transport) {
        actions.push(
            { id: 'play-pause', label: 'Play / Pause', icon: 'fa-play', shortcut: 'Space', keys: ANY_MODIFIERS, button: 'btn-play', perform: () => transport.togglePlay() },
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
            { id: 'new', label: 'New Project', icon: 'fa-file', shortcut: 'Ctrl+N', keys: IN_FIELDS_ANY_SHIFT, button: 'btn-new', perform: () => project.createNew() },
            { id: 'open', label: 'Open Project', icon: 'fa-folder-open', shortcut: 'Ctrl+O', keys: IN_FIELDS_ANY_SHIFT, button: 'btn-open', perform: () => project.open() },
            { id: 'save', label: 'Save', icon: 'fa-save', shortcut: 'Ctrl+S', keys: IN_FIELDS, button: 'btn-save', perform: () => project.save() },
            { id: 'save-as', label: 'Save As...', icon: 'fa-file-export', shortcut: 'Ctrl+Shift+S', keys: IN_FIELDS, button: 'btn-save-as', perform: () => project.saveAs() },
            { id: 'export', label: 'Export Binary', icon: 'fa-download', button: 'btn-export-bin', perform: () => project.exportBinary() },
            { id: 'settings', label: 'Project Settings', icon: 'fa-gear', button: 'btn-settings', perform: () => project.showSettings() },
        );
    }
    if (video) actions.push({ id: 'export-video', label: 'Export Video…', icon: 'fa-film', perform: () => video.open() });
    if (undoController) {
        const history = () => undoController.getHistoryInfo();
        actions.push(
            {
                id: 'undo', label: 'Undo', icon: 'fa-rotate-left', shortcut: 'Ctrl+Z', keys: IN_FIELDS, button: 'btn-undo',
                enabled: () => history().canUndo,
                perform: () => undoController.undo(),
            },
            {
                id: 'redo', label: 'Redo', icon: 'fa-rotate-right', shortcut: 'Ctrl+Shift+Z', keys: IN_FIELDS, button: 'btn-redo',
                enabled: () => history().canRedo,
                perform: () => undoController.redo(),
            },
        );
    }
    if (timeline) actions.push(...timelineActions(timeline));
    if (cues) actions.push(...cueActions(cues));
    if (panes) {
        const pane = (name, label, icon, digit) => ({
            // Alt with a digit gives another character on some layouts (macOS): the physical key counts.
            id: `toggle-${name}`, label, icon, shortcut: `Alt+${digit}`, keys: { codes: [`Digit${digit}`] }, button: `btn-toggle-${name}`,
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

function timelineActions({ controller, stateManager, view = null, metronome = null }) {
    const hasSelection = () => (stateManager.get('selection') || []).length > 0;
    const hasOneSelected = () => (stateManager.get('selection') || []).length === 1;
    const hasClipboard = () => {
        const board = stateManager.get('clipboard');
        return Array.isArray(board) && board.length > 0;
    };
    // New clips (pasted, duplicated) are selected; the view scrolls to the first.
    const reveal = (result) => {
        if (result?.success && result.ids?.length > 0) view?.revealClip?.(result.ids[0]);
        return result;
    };
    const focusedTrack = () => {
        const clipId = view?.focusedClip?.() ?? null;
        return clipId === null ? null : (stateManager.get('project.tracks') || []).find((t) => (t.clips || []).some((c) => c.id === clipId))?.id ?? null;
    };
    // A new track opens its name for editing.
    const addTrack = (type) => {
        const trackId = controller.addTrack(type);
        if (trackId) view?.editTrackName?.(trackId);
    };
    const actions = [
        { id: 'add-track-led', label: 'Add LED Track', icon: 'fa-lightbulb', button: 'btn-add-track-led', perform: () => addTrack('led') },
        { id: 'add-track-audio', label: 'Add Audio Track', icon: 'fa-music', button: 'btn-add-track-audio', perform: () => addTrack('audio') },
        {
            id: 'copy', label: 'Copy', icon: 'fa-copy', shortcut: 'Ctrl+C', keys: EDIT_KEYS, button: 'btn-copy',
            enabled: hasSelection, perform: () => controller.copySelected(),
        },
        {
            id: 'paste', label: 'Paste', icon: 'fa-paste', shortcut: 'Ctrl+V', keys: EDIT_KEYS, button: 'btn-paste',
            enabled: hasClipboard, perform: () => reveal(controller.paste()),
        },
        {
            id: 'duplicate', label: 'Duplicate', icon: 'fa-clone', shortcut: 'Ctrl+D', keys: EDIT_KEYS, button: 'btn-duplicate',
            enabled: hasSelection, perform: () => reveal(controller.duplicateSelected()),
        },
        {
            id: 'delete', label: 'Delete', icon: 'fa-trash', shortcut: 'Delete', keys: { ...ANY_MODIFIERS, also: ['Backspace'] },
            enabled: hasSelection, perform: () => controller.deleteSelected(),
        },
        // With a clip focused, the clips of its track; otherwise every clip.
        {
            id: 'select-all', label: 'Select All', icon: 'fa-object-group', shortcut: 'Ctrl+A',
            perform: () => controller.selectAll(focusedTrack()),
        },
        {
            id: 'select-all-tracks', label: 'Select All on Every Track', icon: 'fa-object-group', shortcut: 'Ctrl+Shift+A',
            perform: () => controller.selectAll(),
        },
    ];
    actions.push({
        id: 'toggle-clip-colors', label: 'Clips in Their Own Colours', icon: 'fa-fill-drip', button: 'btn-clip-colors',
        perform: () => controller.setClipColors(stateManager.get('ui.clipColors') === 'type' ? 'clip' : 'type'),
    });
    if (metronome) {
        actions.push({ id: 'toggle-metronome', label: 'Metronome', icon: 'fa-bell', button: 'btn-metronome', perform: () => metronome.toggle() });
    }
    if (view) {
        actions.push(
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

/**
 * Cue keys 1–4 jump to cues A–D; with Shift they set the cue at the playhead.
 * Ctrl and Alt do not matter (Alt+1–3 alone are the pane toggles, which come first).
 */
function cueActions(cues) {
    return ['A', 'B', 'C', 'D'].flatMap((id, i) => {
        const digit = i + 1;
        const codes = [`Digit${digit}`];
        return [
            {
                id: `jump-to-cue-${id.toLowerCase()}`, label: `Jump to Cue ${id}`, icon: 'fa-forward', shortcut: String(digit),
                keys: { codes, ignore: ['Ctrl', 'Alt'] },
                perform: () => cues.jumpToCue(id),
            },
            {
                id: `set-cue-${id.toLowerCase()}`, label: `Set Cue ${id} at Playhead`, icon: 'fa-location-crosshairs', shortcut: `Shift+${digit}`,
                keys: { also: [SHIFTED_DIGITS[digit]], codes, ignore: ['Ctrl', 'Alt'] }, button: `btn-set-cue-${id.toLowerCase()}`,
                perform: () => cues.setCueAtPlayhead(id),
            },
        ];
    });
}
