import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';

import { ActionRegistry, keyBinding, keyMatch, parseShortcut, studioActions } from '../../../frontend/src/core/actions.js';

const INDEX_HTML = readFileSync(new URL('../../../frontend/index.html', import.meta.url), 'utf8');

/** Every command, with pieces that record what they were asked to do. */
function wholeStudio() {
    const calls = [];
    const record = (name) => () => { calls.push(name); };
    const project = Object.fromEntries(['createNew', 'open', 'save', 'saveAs', 'exportBinary', 'showSettings']
        .map((name) => [name, record(name)]));
    const history = { canUndo: false, canRedo: false };
    const undoController = {
        getHistoryInfo: () => ({ ...history }),
        undo: record('undo'),
        redo: record('redo'),
    };
    const panes = { toggle: (name) => calls.push(`toggle ${name}`) };
    const tree = { selection: [], clipboard: null, 'project.tracks': [{ id: 'L1', clips: [{ id: 'a' }] }, { id: 'L2', clips: [{ id: 'b' }] }] };
    const controller = Object.fromEntries(['copySelected', 'paste', 'duplicateSelected', 'deleteSelected'].map((name) => [name, record(name)]));
    controller.addTrack = (type) => { calls.push(`addTrack ${type}`); return `t_${type}`; };
    controller.selectAll = (trackId = null) => calls.push(`selectAll ${trackId}`);
    const view = {
        zoomToFit: record('zoomToFit'), zoomToSelection: record('zoomToSelection'), placeOnBeats: (over) => calls.push(`place ${over}`),
        editTrackName: (trackId) => calls.push(`name ${trackId}`), focusedClip: () => tree.focused ?? null,
    };
    const timeline = { controller, view, stateManager: { get: (path) => tree[path] }, metronome: { toggle: record('metronome') } };
    const transport = { togglePlay: record('togglePlay'), stop: record('stop'), toStart: record('toStart') };
    const device = { connected: true };
    const upload = { canUpload: () => device.connected, run: record('upload') };
    const themes = { setTheme: (id) => calls.push(`theme ${id}`), toggleLightDark: record('toggleLightDark') };
    const cues = { jumpToCue: (id) => calls.push(`jump ${id}`), setCueAtPlayhead: (id) => calls.push(`set ${id}`) };
    const registry = new ActionRegistry().register(studioActions({
        project, undoController, panes, timeline, transport, upload, themes, cues,
    }));
    return { registry, calls, history, tree, device };
}

const key = (k, mods = {}) => ({ key: k, code: '', ctrlKey: false, metaKey: false, altKey: false, shiftKey: false, ...mods });

describe('shortcuts', () => {
    it('read as key and modifiers', () => {
        assert.deepEqual(parseShortcut('Ctrl+Shift+S'), { key: 's', ctrl: true, alt: false, shift: true });
        assert.deepEqual(parseShortcut('Alt+1'), { key: '1', ctrl: false, alt: true, shift: false });
        assert.deepEqual(parseShortcut('Space'), { key: ' ', ctrl: false, alt: false, shift: false });
        assert.equal(parseShortcut(undefined), null);
        assert.throws(() => parseShortcut('Hyper+X'), /Unreadable shortcut/);
    });

    it('match a key press with their rules: Meta counts as Ctrl; exact modifiers rank before ignored ones, key before code', () => {
        // [shortcut, rules, press, typing, rank or null]
        const cases = [
            ['Ctrl+Z', {}, key('z', { ctrlKey: true }), false, 0],
            ['Ctrl+Z', {}, key('Z', { metaKey: true }), false, 0],
            ['Ctrl+Z', {}, key('z', { ctrlKey: true, shiftKey: true }), false, null],
            ['Ctrl+Z', {}, key('z', { ctrlKey: true, altKey: true }), false, null],
            ['Ctrl+Z', { ignore: ['Alt'] }, key('z', { ctrlKey: true, altKey: true }), false, 2],
            ['Ctrl+Z', {}, key('z'), false, null],
            ['Ctrl+Z', {}, key('z', { ctrlKey: true }), true, null],
            ['Ctrl+Z', { whileTyping: true }, key('z', { ctrlKey: true }), true, 0],
            ['Alt+1', {}, key('1', { altKey: true, ctrlKey: true }), false, null],
            ['Alt+1', { codes: ['Digit1'] }, key('¡', { altKey: true, code: 'Digit1' }), false, 1],
            ['Alt+1', { codes: ['Digit1'] }, key('¡', { altKey: true, code: 'Digit2' }), false, null],
            ['Delete', { also: ['Backspace'] }, key('Backspace'), false, 0],
            ['Shift+1', { also: ['!'], codes: ['Digit1'], ignore: ['Ctrl'] }, key('"', { shiftKey: true, code: 'Digit1' }), false, 3],
        ];
        for (const [shortcut, rules, event, typing, rank] of cases) {
            assert.equal(keyMatch(keyBinding(shortcut, rules), event, { typing }), rank, `${shortcut} ${JSON.stringify(rules)} ${JSON.stringify(event)} ${typing}`);
        }
    });

    it('refuse key rules they cannot follow', () => {
        const cases = [
            [undefined, {}, /need a shortcut/],
            ['Ctrl+C', { whileTypin: true }, /Unknown key rules/],
            ['Ctrl+C', { ignore: ['Ctrl'] }, /ignore names/],
            ['Ctrl+C', { ignore: ['Meta'] }, /ignore names/],
            ['Ctrl+C', { also: 'x' }, /also and codes/],
            ['Ctrl+C', { codes: [''] }, /also and codes/],
            ['Ctrl+C', { whileTyping: 'yes' }, /whileTyping/],
        ];
        for (const [shortcut, rules, error] of cases) assert.throws(() => keyBinding(shortcut, rules), error, JSON.stringify(rules));
        assert.ok(Object.isFrozen(keyBinding('Delete', { also: ['Backspace'] }).keys));
    });
});

describe('studio commands', () => {
    it('each id, shortcut and button once', () => {
        const { registry } = wholeStudio();
        const list = registry.list();
        for (const field of ['id', 'shortcut', 'button']) {
            const values = list.map((a) => a[field]).filter(Boolean);
            assert.equal(new Set(values).size, values.length, field);
        }
        assert.ok(list.every((a) => a.label && a.icon.startsWith('fa-')));
    });

    it('take the keyboard shortcuts of the studio', () => {
        const { registry } = wholeStudio();
        const shortcuts = Object.fromEntries(registry.list().filter((a) => a.shortcut).map((a) => [a.id, a.shortcut]));
        assert.deepEqual(shortcuts, {
            new: 'Ctrl+N', open: 'Ctrl+O', save: 'Ctrl+S', 'save-as': 'Ctrl+Shift+S',
            undo: 'Ctrl+Z', redo: 'Ctrl+Shift+Z',
            copy: 'Ctrl+C', paste: 'Ctrl+V', duplicate: 'Ctrl+D',
            'toggle-palette': 'Alt+1', 'toggle-preview': 'Alt+2', 'toggle-inspector': 'Alt+3',
            'play-pause': 'Space', 'toggle-theme': 'Alt+T', delete: 'Delete',
            'jump-to-cue-a': '1', 'jump-to-cue-b': '2', 'jump-to-cue-c': '3', 'jump-to-cue-d': '4',
            'set-cue-a': 'Shift+1', 'set-cue-b': 'Shift+2', 'set-cue-c': 'Shift+3', 'set-cue-d': 'Shift+4',
            'select-all': 'Ctrl+A', 'select-all-tracks': 'Ctrl+Shift+A',
        });
    });

    it('name their toolbar buttons, whose tooltips show the same shortcut and icon', () => {
        const { registry } = wholeStudio();
        for (const action of registry.list().filter((a) => a.button)) {
            const tag = new RegExp(`<button[^>]*id="${action.button}"[^>]*>(.*?)</button>`).exec(INDEX_HTML);
            assert.ok(tag, `button ${action.button} of ${action.id}`);
            const title = /title="([^"]*)"/.exec(tag[0])[1];
            if (action.shortcut) assert.ok(title.endsWith(`(${action.shortcut})`), `${action.id}: ${title}`);
            else assert.ok(!/\(Ctrl|\(Alt/.test(title), `${action.id}: ${title}`);
            assert.ok(tag[1].includes(`fas ${action.icon}"`), `${action.id}: ${tag[1]}`);
        }
    });

    it('find the command of a key press, in a field or not', () => {
        const { registry } = wholeStudio();
        // [key, modifiers, typing, command]
        const cases = [
            // Ctrl keys that act in a field too; Shift names the other command of Z and S, not of N and O.
            ['z', { ctrlKey: true }, true, 'undo'],
            ['Z', { metaKey: true, shiftKey: true }, false, 'redo'],
            ['z', { ctrlKey: true, altKey: true }, false, 'undo'],
            ['y', { ctrlKey: true }, false, null],
            ['s', { ctrlKey: true }, true, 'save'],
            ['S', { ctrlKey: true, shiftKey: true }, true, 'save-as'],
            ['N', { ctrlKey: true, shiftKey: true }, false, 'new'],
            ['o', { ctrlKey: true }, true, 'open'],
            // Ctrl keys that a field keeps for itself.
            ['c', { ctrlKey: true }, false, 'copy'],
            ['c', { ctrlKey: true }, true, null],
            ['C', { ctrlKey: true, shiftKey: true }, false, 'copy'],
            ['v', { metaKey: true }, false, 'paste'],
            ['v', { metaKey: true }, true, null],
            ['d', { ctrlKey: true }, false, 'duplicate'],
            // Alt alone, not in a field; the physical key where Alt changes the character.
            ['1', { altKey: true }, false, 'toggle-palette'],
            ['3', { altKey: true }, false, 'toggle-inspector'],
            ['T', { altKey: true }, false, 'toggle-theme'],
            ['†', { altKey: true, code: 'KeyT' }, false, 'toggle-theme'],
            ['¡', { altKey: true, code: 'Digit1' }, false, 'toggle-palette'],
            ['1', { altKey: true }, true, null],
            ['t', { altKey: true, ctrlKey: true }, false, null],
            ['t', { altKey: true, shiftKey: true }, false, null],
            // With other modifiers an Alt digit is a cue key again.
            ['1', { altKey: true, shiftKey: true }, false, 'set-cue-a'],
            ['2', { altKey: true, ctrlKey: true }, false, 'jump-to-cue-b'],
            ['4', { altKey: true }, false, 'jump-to-cue-d'],
            // Cue digits: Shift sets; the shifted US characters and the physical keys count.
            ['1', { ctrlKey: true }, false, 'jump-to-cue-a'],
            ['2', {}, false, 'jump-to-cue-b'],
            ['2', {}, true, null],
            ['@', { shiftKey: true }, false, 'set-cue-b'],
            ['$', { shiftKey: true }, false, 'set-cue-d'],
            ['#', { shiftKey: true }, true, null],
            ['"', { shiftKey: true, code: 'Digit2' }, false, 'set-cue-b'],
            ['é', { code: 'Digit2' }, false, 'jump-to-cue-b'],
            ['3', { shiftKey: true, code: 'Digit3' }, false, 'set-cue-c'],
            ['5', {}, false, null],
            // Delete, Backspace and Space whatever is held, never in a field.
            ['Delete', {}, false, 'delete'],
            ['Backspace', { ctrlKey: true }, false, 'delete'],
            ['Backspace', {}, true, null],
            [' ', {}, false, 'play-pause'],
            [' ', { shiftKey: true }, false, 'play-pause'],
            [' ', {}, true, null],
            ['a', {}, false, null],
            ['Escape', {}, false, null],
        ];
        for (const [k, mods, typing, id] of cases) {
            assert.equal(registry.forKey(key(k, mods), { typing })?.id ?? null, id, `${k} ${JSON.stringify(mods)} typing=${typing}`);
        }
    });

    it('every shortcut shown is the key press that runs its command (no other command takes it)', () => {
        const { registry } = wholeStudio();
        const withKeys = registry.list().filter((a) => a.shortcut);
        assert.equal(withKeys.length, 25);
        for (const action of withKeys) {
            const s = parseShortcut(action.shortcut);
            const event = key(s.key, { ctrlKey: s.ctrl, altKey: s.alt, shiftKey: s.shift });
            assert.equal(registry.forKey(event)?.id, action.id, action.shortcut);
        }
    });

    it('run only while enabled: undo and redo follow the history', () => {
        const { registry, calls, history } = wholeStudio();
        assert.equal(registry.isEnabled('undo'), false);
        assert.equal(registry.run('undo'), false);
        assert.deepEqual(calls, []);
        history.canUndo = true;
        assert.equal(registry.run('undo'), true);
        assert.equal(registry.run('redo'), false);
        assert.deepEqual(calls, ['undo']);
    });

    it('run the project commands, pane toggles and the transport', () => {
        const { registry, calls } = wholeStudio();
        for (const id of ['new', 'open', 'save', 'save-as', 'export', 'settings', 'toggle-preview', 'play-pause', 'stop', 'to-start']) registry.run(id);
        assert.deepEqual(calls, [
            'createNew', 'open', 'save', 'saveAs', 'exportBinary', 'showSettings', 'toggle preview', 'togglePlay', 'stop', 'toStart',
        ]);
        assert.equal(registry.run('nothing'), false);
        assert.equal(registry.get('nothing'), null);
    });

    it('timeline commands: clipboard buttons follow the selection and the clipboard', () => {
        const { registry, calls, tree } = wholeStudio();
        const buttons = Object.fromEntries(['btn-copy', 'btn-paste', 'btn-duplicate', 'btn-zoom-selection', 'btn-undo']
            .map((id) => [id, { disabled: 'untouched' }]));
        const doc = { getElementById: (id) => buttons[id] || null };
        const state = () => Object.fromEntries(Object.entries(buttons).map(([id, b]) => [id, b.disabled]));
        registry.refreshButtons(doc, ['copy', 'paste', 'duplicate', 'zoom-to-selection']);
        assert.deepEqual(state(), { 'btn-copy': true, 'btn-paste': true, 'btn-duplicate': true, 'btn-zoom-selection': true, 'btn-undo': 'untouched' });
        for (const id of ['copy', 'paste', 'duplicate', 'zoom-to-selection']) assert.equal(registry.run(id), false);
        tree.selection = ['c1'];
        registry.refreshButtons(doc, ['copy', 'paste', 'duplicate']);
        assert.deepEqual(state(), { 'btn-copy': false, 'btn-paste': true, 'btn-duplicate': false, 'btn-zoom-selection': true, 'btn-undo': 'untouched' });
        tree.clipboard = [{ id: 'c1' }];
        registry.refreshButtons(doc);
        assert.equal(buttons['btn-paste'].disabled, false);
        assert.equal(buttons['btn-undo'].disabled, true);
        for (const id of ['copy', 'paste', 'duplicate', 'add-track-led', 'add-track-audio', 'zoom-to-fit', 'zoom-to-selection', 'place-on-beats', 'place-on-bars', 'toggle-metronome', 'delete']) registry.run(id);
        assert.deepEqual(calls, ['copySelected', 'paste', 'duplicateSelected', 'addTrack led', 'name t_led', 'addTrack audio', 'name t_audio', 'zoomToFit', 'zoomToSelection', 'place beats', 'place bars', 'metronome', 'deleteSelected']);
        tree.selection = ['c1', 'c2'];
        assert.equal(registry.isEnabled('place-on-beats'), false);
    });

    it('select all: the focused clip\'s track, or every track; Ctrl+A in a field stays the field\'s', () => {
        const { registry, calls, tree } = wholeStudio();
        registry.run('select-all');
        tree.focused = 'b';
        registry.run('select-all');
        registry.run('select-all-tracks');
        tree.focused = 'gone';
        registry.run('select-all');
        assert.deepEqual(calls, ['selectAll null', 'selectAll L2', 'selectAll null', 'selectAll null']);
        assert.equal(registry.forKey(key('a', { ctrlKey: true }), { typing: true }), null);
        assert.equal(registry.forKey(key('A', { metaKey: true, shiftKey: true }))?.id, 'select-all-tracks');
    });

    it('upload runs only while its piece allows it', () => {
        const { registry, calls, device } = wholeStudio();
        device.connected = false;
        assert.equal(registry.run('upload'), false);
        device.connected = true;
        assert.equal(registry.run('upload'), true);
        assert.deepEqual(calls, ['upload']);
    });

    it('join only with the piece that performs them', () => {
        assert.deepEqual(studioActions({}), []);
        const onlyPanes = studioActions({ panes: { toggle() {} } }).map((a) => a.id);
        assert.deepEqual(onlyPanes, ['toggle-palette', 'toggle-preview', 'toggle-inspector']);
    });
});

describe('action registry', () => {
    it('refuses a second command with the same id, one without perform, and unknown fields', () => {
        const registry = new ActionRegistry().register({ id: 'a', label: 'A', perform() {} });
        assert.throws(() => registry.register({ id: 'a', perform() {} }), /registered twice/);
        assert.throws(() => registry.register({ id: 'b' }), /without perform/);
        assert.throws(() => registry.register({ id: 'c', perform() {}, shortcutt: 'Ctrl+C' }), /unknown fields/);
        assert.throws(() => registry.register({ id: 'd', perform() {}, shortcut: 'Ctl+D' }), /Unreadable/);
        assert.throws(() => registry.register({ id: 'e', perform() {}, keys: { whileTyping: true } }), /without a shortcut/);
        assert.throws(() => registry.register({ id: 'f', perform() {}, shortcut: 'Ctrl+F', keys: { ignore: ['Ctrl'] } }), /ignore names/);
        assert.deepEqual(registry.list().map((a) => a.id), ['a'], 'a refused command leaves no trace');
        assert.ok(Object.isFrozen(registry.get('a')));
    });

    it('passes arguments through and gives back what perform returns', async () => {
        const registry = new ActionRegistry().register({ id: 'theme', perform: async (name) => `set ${name}` });
        assert.equal(await registry.run('theme', 'nord'), 'set nord');
    });

    it('wires the buttons that exist to run their command', () => {
        const listeners = new Map();
        const button = { addEventListener: (type, fn) => listeners.set(type, fn) };
        const doc = { getElementById: (id) => (id === 'btn-a' ? button : null) };
        const ran = [];
        const registry = new ActionRegistry().register(
            { id: 'a', button: 'btn-a', perform: () => ran.push('a') },
            { id: 'b', button: 'btn-missing', perform: () => ran.push('b') },
            { id: 'c', perform: () => ran.push('c') },
        );
        assert.deepEqual(registry.bindButtons(doc), ['a']);
        listeners.get('click')();
        assert.deepEqual(ran, ['a']);
    });
});
