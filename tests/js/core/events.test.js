// Holds the page's source tree to the catalogue of page events: every event
// it sends or hears is catalogued, with exactly the modules that do so, and
// nothing is sent that nothing hears (or heard that nothing sends) unless the
// catalogue names the piece still to come.

import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { readdirSync, readFileSync } from 'node:fs';
import { join, relative } from 'node:path';
import { fileURLToPath } from 'node:url';

import {
    APP_EVENTS, EVENT_CATALOGUE, EVENTS_BY_NAME, listenAppEvent, sendAppEvent,
} from '../../../frontend/src/core/events.js';

const SRC = fileURLToPath(new URL('../../../frontend/src/', import.meta.url));
const CATALOGUE_FILE = 'core/events.js';

function sourceFiles(dir = SRC) {
    const files = [];
    for (const entry of readdirSync(dir, { withFileTypes: true })) {
        const path = join(dir, entry.name);
        if (entry.isDirectory()) {
            // Built or copied code (the page bundle, the muxers, the generator) is not source.
            if (!['assets', 'wasm', 'dist', 'vendor'].includes(entry.name)) files.push(...sourceFiles(path));
        } else if (entry.name.endsWith('.js')) {
            files.push(relative(SRC, path));
        }
    }
    return files.sort();
}



/** {sends: Map(name → files), hears: Map(name → files), raw: [file, text][]} over the tree. */
function scanTree() {
    const sends = new Map();
    const hears = new Map();
    const raw = [];
    const add = (map, name, file) => map.set(name, [...(map.get(name) || []), file]);
    for (const file of sourceFiles()) {
        if (file === CATALOGUE_FILE) continue;
        const text = readFileSync(join(SRC, file), 'utf8');
        for (const m of text.matchAll(/\bsendAppEvent\(\s*[^,()]+,\s*APP_EVENTS\.([A-Z_]+)/g)) add(sends, APP_EVENTS[m[1]] ?? m[1], file);
        for (const m of text.matchAll(/\blistenAppEvent\(\s*[^,()]+,\s*APP_EVENTS\.([A-Z_]+)/g)) add(hears, APP_EVENTS[m[1]] ?? m[1], file);
        for (const m of text.matchAll(/['"`](app:[a-z-]+|sidebar-[a-z-]+-changed)['"`]/g)) raw.push([file, m[1]]);
        for (const m of text.matchAll(/(dispatchEvent|addEventListener)\(\s*APP_EVENTS\./g)) raw.push([file, m[0]]);
    }
    return { sends, hears, raw };
}

const unique = (list) => [...new Set(list || [])].sort();

describe('page event catalogue', () => {
    const tree = scanTree();

    it('names each event once, with the app: prefix or as a sidebar event', () => {
        const names = EVENT_CATALOGUE.map((e) => e.name);
        assert.equal(new Set(names).size, names.length);
        assert.deepEqual(new Set(names), new Set(Object.values(APP_EVENTS)));
        for (const name of names) assert.match(name, /^(app:|sidebar-)[a-z-]+$/);
        assert.ok(Object.isFrozen(EVENT_CATALOGUE) && EVENT_CATALOGUE.every(Object.isFrozen));
        assert.equal(EVENTS_BY_NAME['app:toast'].detail, 'the message text');
    });

    it('is the only place that spells event names; events go through sendAppEvent and listenAppEvent', () => {
        assert.deepEqual(tree.raw, []);
    });

    it('lists exactly the modules that send and hear each event', () => {
        for (const [name, files] of [...tree.sends, ...tree.hears]) {
            assert.ok(EVENTS_BY_NAME[name], `${name} (in ${files.join(', ')}) is not catalogued`);
        }
        for (const event of EVENT_CATALOGUE) {
            assert.deepEqual(unique(event.senders), unique(tree.sends.get(event.name)), `senders of ${event.name}`);
            assert.deepEqual(unique(event.listeners), unique(tree.hears.get(event.name)), `listeners of ${event.name}`);
        }
    });

    it('sends nothing that nothing hears and hears nothing that nothing sends, except what awaits a coming piece', () => {
        for (const event of EVENT_CATALOGUE) {
            const complete = event.senders.length > 0 && event.listeners.length > 0;
            if (complete) assert.equal(event.awaiting, undefined, `${event.name} awaits nothing any more`);
            else assert.ok(typeof event.awaiting === 'string' && event.awaiting !== '', `${event.name} has no counterpart`);
            assert.ok(event.sentBy && event.heardBy, event.name);
        }
    });
});

describe('sending and listening', () => {
    it('delivers the detail and stops listening when asked', () => {
        const target = new EventTarget();
        const seen = [];
        const stop = listenAppEvent(target, APP_EVENTS.TOAST, (e) => seen.push(e.detail));
        assert.equal(sendAppEvent(target, APP_EVENTS.TOAST, 'Saved'), true);
        stop();
        sendAppEvent(target, APP_EVENTS.TOAST, 'again');
        assert.deepEqual(seen, ['Saved']);
    });

    it('does nothing without a target', () => {
        assert.equal(sendAppEvent(null, APP_EVENTS.TOAST, 'x'), false);
        assert.doesNotThrow(() => listenAppEvent(null, APP_EVENTS.TOAST, () => {})());
    });
});
