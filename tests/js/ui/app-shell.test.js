import { describe, it } from 'node:test';
import assert from 'node:assert/strict';

import { ELEMENT_IDS, buildElementMap, toCamelCase } from '../../../frontend/src/ui/elements.js';
import { formatWindowTitle, initWindowTitle } from '../../../frontend/src/ui/windowTitle.js';
import { StateManager, createInitialState } from '../../../frontend/src/core/StateManager.js';
import { FrameScheduler } from '../../../frontend/src/views/FrameScheduler.js';
import {
    DEFAULT_LAYOUT, LAYOUT_STORAGE_KEY, clampPreviewHeight, loadLayout, parseLayout, saveLayout,
} from '../../../frontend/src/ui/layoutRecord.js';

describe('element map', () => {
    it('turns ids into camel case', () => {
        const cases = [
            ['btn-play', 'btnPlay'],
            ['btn-add-track-led', 'btnAddTrackLed'],
            ['timeline-scroll-area', 'timelineScrollArea'],
            ['toast', 'toast'],
            ['btn-save-as', 'btnSaveAs'],
        ];
        for (const [id, name] of cases) assert.equal(toCamelCase(id), name, id);
    });

    it('holds each present element under its id and camel-case name, plus the aliases', () => {
        const present = new Set(['btn-play', 'inspector-content', 'timeline-scroll-area', 'toast']);
        const map = buildElementMap((id) => (present.has(id) ? { id } : null));
        assert.deepEqual(Object.keys(map).sort(), [
            'btn-play', 'btnPlay', 'inspector', 'inspector-content', 'inspectorContent',
            'timeline-scroll-area', 'timelineScroll', 'timelineScrollArea', 'toast',
        ]);
        assert.equal(map.btnPlay, map['btn-play']);
        assert.equal(map.inspector, map['inspector-content']);
        assert.equal(map.timelineScroll, map['timeline-scroll-area']);
    });

    it('leaves out aliases whose element is missing', () => {
        assert.deepEqual(buildElementMap(() => null), {});
    });

    it('looks up the fixed list of ids, each once', () => {
        assert.equal(new Set(ELEMENT_IDS).size, ELEMENT_IDS.length);
        assert.equal(ELEMENT_IDS.length, 38);
        const asked = [];
        buildElementMap((id) => { asked.push(id); return null; });
        assert.deepEqual(asked, [...ELEMENT_IDS]);
    });
});

describe('window title', () => {
    const cases = [
        ['My Show', false, 'My Show - Glowbard Studio'],
        ['My Show', true, 'My Show* - Glowbard Studio'],
        ['', false, 'Untitled - Glowbard Studio'],
        ['', true, 'Untitled* - Glowbard Studio'],
        [undefined, false, 'Untitled - Glowbard Studio'],
        ['<b>Bold</b>', false, '<b>Bold</b> - Glowbard Studio'],
    ];
    for (const [name, dirty, expected] of cases) {
        it(`${JSON.stringify(name)}${dirty ? ' (unsaved)' : ''}`, () => assert.equal(formatWindowTitle(name, dirty), expected));
    }
});

describe('layout record', () => {
    const cases = [
        ['nothing stored', null, {}],
        ['empty text', '', {}],
        ['unreadable text', '{not json', {}],
        ['a list', '[true,false]', {}],
        ['a number', '42', {}],
        ['JSON null', 'null', {}],
        ['one pane closed', '{"paletteOpen":false}', { paletteOpen: false }],
        ['all keys', '{"paletteOpen":false,"previewOpen":false,"inspectorOpen":false,"previewHeight":120}',
            { paletteOpen: false, previewOpen: false, inspectorOpen: false, previewHeight: 120 }],
        ['height beyond the drag limit is kept', '{"previewHeight":1000}', { previewHeight: 1000 }],
        ['wrong types keep the defaults', '{"paletteOpen":"no","previewHeight":"big","inspectorOpen":0}', {}],
        ['negative height ignored', '{"previewHeight":-5}', {}],
        ['unknown keys dropped', '{"extra":1,"previewOpen":false}', { previewOpen: false }],
    ];
    for (const [name, text, changes] of cases) {
        it(name, () => assert.deepEqual(parseLayout(text), { ...DEFAULT_LAYOUT, ...changes }));
    }

    it('limits a dragged height to 80..600', () => {
        for (const [px, expected] of [[20, 80], [80, 80], [300, 300], [600, 600], [1000, 600]]) {
            assert.equal(clampPreviewHeight(px), expected);
        }
    });

    it('round-trips through storage under glowbard:ui', () => {
        const data = new Map();
        const storage = { getItem: (k) => (data.has(k) ? data.get(k) : null), setItem: (k, v) => data.set(k, v) };
        const layout = { ...DEFAULT_LAYOUT, inspectorOpen: false, previewHeight: 200 };
        saveLayout(layout, storage);
        assert.deepEqual(JSON.parse(data.get(LAYOUT_STORAGE_KEY)), layout);
        assert.deepEqual(loadLayout(storage), layout);
    });

    it('ignores storage that throws', () => {
        const broken = { getItem: () => { throw new Error('denied'); }, setItem: () => { throw new Error('quota'); } };
        assert.deepEqual(loadLayout(broken), { ...DEFAULT_LAYOUT });
        assert.doesNotThrow(() => saveLayout({ ...DEFAULT_LAYOUT }, broken));
        assert.deepEqual(loadLayout(null), { ...DEFAULT_LAYOUT });
    });
});

describe('window title', () => {
    it('follows the store at the next frame, whatever changed the name or the dirty flag', () => {
        const frames = [];
        const scheduler = new FrameScheduler({ requestFrame: (fn) => frames.push(fn) });
        const store = new StateManager(createInitialState());
        const doc = { title: '' };
        initWindowTitle({ doc, stateManager: store, frames: scheduler });
        assert.equal(doc.title, 'My Show - Glowbard Studio');

        store.update((s) => { s.project.name = 'Finale'; s.isDirty = true; }, { paths: ['project.name', 'isDirty'] });
        assert.equal(doc.title, 'My Show - Glowbard Studio', 'drawn in the next frame, not at once');
        frames.splice(0).forEach((run) => run());
        assert.equal(doc.title, 'Finale* - Glowbard Studio');

        store.undo();
        frames.splice(0).forEach((run) => run());
        assert.equal(doc.title, 'My Show - Glowbard Studio');
        store.set('project.name', '');
        frames.splice(0).forEach((run) => run());
        assert.equal(doc.title, 'Untitled - Glowbard Studio');
    });
});
