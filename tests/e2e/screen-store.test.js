// The screen is a function of the store: random sequences of edits through the
// page's own input paths (pointer drags and clicks on clip boxes, keys on a
// focused clip, toolbar buttons, inspector fields, undo and redo, cues on the
// ruler, zoom, snapping, the preview mode, new and open), and after every step
// the live page must show what a page that was only handed the same store
// draws: the timeline, the inspector, the status bar and the toolbar states.
//
// Seeded: GLOWBARD_SCREEN_SEED=<n> repeats a run (the seed is printed at the
// start and in every failure); GLOWBARD_SCREEN_STEPS sets the steps per
// sequence. One browser for the file; the reference page is reused, handed
// each step's store.

import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';

import { frame, startStudio } from './harness.js';
import { mulberry32 } from './lib/fixtures.js';
import { installShow } from './lib/shows.js';

const SEED = process.env.GLOWBARD_SCREEN_SEED ? Number(process.env.GLOWBARD_SCREEN_SEED) >>> 0 : (Math.random() * 2 ** 32) >>> 0;
const SEQUENCES = 3;
const STEPS = Number(process.env.GLOWBARD_SCREEN_STEPS) > 0 ? Number(process.env.GLOWBARD_SCREEN_STEPS) : 70;
console.log(`screen-store: seed ${SEED} (GLOWBARD_SCREEN_SEED=${SEED} repeats this run), ${SEQUENCES} × ${STEPS} steps`);

let studio;
let reference;
before(async () => {
    studio = await startStudio();
    reference = await studio.open();
    await installSnapshot(reference);
});
after(async () => { await studio?.stop(); });


/** Random helpers over one generator. */
function chooser(random) {
    const int = (lo, hi) => lo + Math.floor(random() * (hi - lo + 1));
    const pick = (list) => list[Math.floor(random() * list.length)];
    const weighted = (table) => {
        const total = table.reduce((sum, [w]) => sum + w, 0);
        let r = random() * total;
        for (const [w, value] of table) {
            r -= w;
            if (r < 0) return value;
        }
        return table[table.length - 1][1];
    };
    return { random, int, pick, weighted, chance: (p) => random() < p };
}

/** MM:SS.ss as the inspector writes a time (whole hundredths only). */
function clock(ms) {
    const pad = (n) => String(n).padStart(2, '0');
    return `${pad(Math.floor(ms / 60000))}:${pad(Math.floor(ms / 1000) % 60)}.${pad(Math.floor(ms / 10) % 100)}`;
}

// ---- what the screen shows -------------------------------------------------

// Runs in a page: what the timeline, inspector, status bar and toolbar show,
// as plain data. Only what the store decides: no focus, hover or element ids.
function screenSnapshot() {
    const $ = (s, root = document) => root.querySelector(s);
    const $$ = (s, root = document) => [...root.querySelectorAll(s)];
    const text = (n) => (n ? n.textContent.replace(/\s+/g, ' ').trim() : null);
    const values = (root) => $$('input, select, textarea', root).map((i) => (i.type === 'checkbox' || i.type === 'radio' ? i.checked : i.value));
    const scroll = $('#timeline-scroll-area');
    const view = scroll.getBoundingClientRect();
    const clips = {};
    const onScreen = [];
    const seen = new Map();
    for (const box of $$('#tracks-container .clip')) {
        const id = box.dataset.clipId;
        seen.set(id, (seen.get(id) || 0) + 1);
        clips[id] = {
            lane: box.parentElement?.dataset.trackId ?? null,
            left: box.style.left,
            width: box.style.width,
            selected: box.classList.contains('selected'),
            pressed: box.getAttribute('aria-pressed'),
            name: box.getAttribute('aria-label'),
            label: text($('.clip-label', box)),
            className: box.className.split(/\s+/).filter((c) => c !== 'selected').sort().join(' '),
        };
        const r = box.getBoundingClientRect();
        if (r.right > view.left && r.left < view.right && r.bottom > view.top && r.top < view.bottom) onScreen.push(id);
    }
    const content = $('#timeline-content');
    const slider = $('#zoom-slider');
    const inspector = $('#inspector-content');
    const status = (id) => text(document.getElementById(id));
    return {
        clips,
        onScreen,
        boxesPerClip: [...seen].filter(([, n]) => n > 1).map(([id, n]) => `${id}×${n}`),
        timeline: {
            headers: $$('#track-headers > .track-header').map((h) => ({
                trackId: h.dataset.trackId, label: text($('.track-label', h)), text: text(h), values: values(h),
            })),
            lanes: $$('#tracks-container > *').map((l) => ({ trackId: l.dataset.trackId ?? null, className: l.className })),
            width: content.style.width,
            gridSpacing: content.style.getPropertyValue('--grid-spacing'),
            gridHidden: content.classList.contains('grid-hidden'),
            gridBeats: content.classList.contains('grid-beats'),
            beatLines: $$('.beat-lines > .beat-line', content).length,
            rulerLabels: $$('#ruler .ruler-label').map((l) => `${l.textContent}@${l.style.left}`).join(' '),
            rulerTicks: $$('#ruler .ruler-tick').length,
            cueMarkers: $$('#ruler .cue-marker').map((m) => ({
                id: m.dataset.cueId, left: m.style.left, selected: m.classList.contains('cue-selected'),
                disabled: m.classList.contains('cue-disabled'), dragging: m.classList.contains('is-dragging'),
            })),
            playheadLine: $('#playhead-line').style.transform,
            playheadHandle: $('#playhead-handle').style.transform,
            time: text($('#time-display')),
            zoomSlider: slider.value,
            zoomDisplay: text($('#zoom-display')),
            snap: $('#chk-snap').checked,
            grid: $('#sel-grid').value,
        },
        toolbar: Object.fromEntries($$('button[id^="btn-"]')
            .filter((b) => b.id !== 'btn-undo' && b.id !== 'btn-redo')
            .map((b) => [b.id, b.disabled])),
        previewMode: $$('#preview-mode button').filter((b) => b.classList.contains('active')).map((b) => b.dataset.mode),
        inspector: {
            view: inspector.dataset.view ?? null,
            heading: text($('h2', inspector)),
            values: values(inspector),
            text: text(inspector),
        },
        status: {
            project: status('status-project'),
            dirty: !document.getElementById('status-dirty').hidden,
            selection: status('status-selection'),
            snap: status('status-snap'),
            grid: status('status-grid'),
        },
    };
}

// Runs in the live page: lets it finish its frame, then gives what it shows,
// the store (without the audio engine's members, which are not data), where
// the timeline is scrolled, and whether the undo history's read-outs match
// the history (a page handed only the store has none).
async function settleAndShow() {
    await new Promise((resolve) => requestAnimationFrame(() => resolve()));
    const { stateManager, frames } = window.app;
    frames.flushNow();
    const { assets, audio, audioLibrary, activeAudioSources, ...rest } = stateManager.state;
    void assets; void audio; void audioLibrary; void activeAudioSources;
    const scroll = document.getElementById('timeline-scroll-area');
    const info = stateManager.getHistoryInfo();
    return {
        json: JSON.stringify(rest),
        scroll: { left: scroll.scrollLeft, top: scroll.scrollTop },
        history: {
            undoDisabled: document.getElementById('btn-undo').disabled === !info.canUndo,
            redoDisabled: document.getElementById('btn-redo').disabled === !info.canRedo,
            text: document.getElementById('status-history').textContent === `History: ${info.undoCount}`,
        },
        screen: window.__screenSnapshot(),
    };
}

// Runs in the reference page: takes the store, draws everything from scratch
// at the live page's scroll position and gives what it shows.
function drawFromStore({ json, scroll }) {
    const { stateManager, frames, timeline } = window.app;
    const own = stateManager.state;
    const state = JSON.parse(json);
    stateManager.replaceState({
        ...state, assets: own.assets, audio: own.audio, audioLibrary: own.audioLibrary, activeAudioSources: own.activeAudioSources,
    }, true);
    frames.flushNow();
    const area = document.getElementById('timeline-scroll-area');
    area.scrollLeft = scroll.left;
    area.scrollTop = scroll.top;
    timeline.getTimelineRenderer().rebuildAll();
    frames.flushNow();
    return window.__screenSnapshot();
}

/** Makes screenSnapshot callable in the page. */
const installSnapshot = (page) => page.evaluate(`window.__screenSnapshot = ${screenSnapshot}`);

/** The first place two plain values differ: {path, expected, actual}, or null. */
function firstDiff(expected, actual, path = '') {
    if (Object.is(expected, actual)) return null;
    const bothObjects = expected && actual && typeof expected === 'object' && typeof actual === 'object';
    if (!bothObjects || Array.isArray(expected) !== Array.isArray(actual)) return { path, expected, actual };
    if (Array.isArray(expected) && expected.length !== actual.length) {
        const n = Math.min(expected.length, actual.length);
        for (let i = 0; i < n; i++) {
            const d = firstDiff(expected[i], actual[i], `${path}[${i}]`);
            if (d) return d;
        }
        return { path: `${path}.length`, expected: expected.length, actual: actual.length };
    }
    const keys = [...new Set([...Object.keys(expected), ...Object.keys(actual)])];
    for (const key of keys) {
        const d = firstDiff(expected[key], actual[key], Array.isArray(expected) ? `${path}[${key}]` : `${path}.${key}`);
        if (d) return d;
    }
    return null;
}

/**
 * Live and reference snapshots side by side, in a form where equal means the
 * screen shows the store: clip boxes only exist near the view, so each
 * page's boxes are compared where both have one, and every clip whose box is
 * on screen in either page must have a box in both.
 */
function comparable(live, ref) {
    const shared = Object.keys(ref.clips).filter((id) => id in live.clips).sort();
    const onScreen = [...new Set([...live.onScreen, ...ref.onScreen])].sort();
    const side = (snap) => ({
        ...snap,
        clips: Object.fromEntries(shared.map((id) => [id, snap.clips[id]])),
        onScreen: Object.fromEntries(onScreen.map((id) => [id, id in snap.clips])),
    });
    return [side(live), side(ref)];
}

// ---- operations --------------------------------------------------------------


/** Clip boxes of the live page whose middle is in the visible part of the timeline: {id, x, y, w, h}. */
function visibleBoxes(page) {
    return page.evaluate(() => {
        const view = document.getElementById('timeline-scroll-area').getBoundingClientRect();
        return [...document.querySelectorAll('#tracks-container .clip')].map((box) => {
            const r = box.getBoundingClientRect();
            return { id: box.dataset.clipId, x: r.x, y: r.y, w: r.width, h: r.height };
        }).filter((b) => b.x >= view.left && b.x + b.w <= view.right - 2 && b.y >= view.top && b.y + b.h <= view.bottom);
    });
}

/** Lanes of the live page in view: {trackId, type, x, y, w, h}, clipped to the visible part. */
function visibleLanes(page) {
    return page.evaluate(() => {
        const view = document.getElementById('timeline-scroll-area').getBoundingClientRect();
        return [...document.querySelectorAll('#tracks-container .track-lane')].map((lane) => {
            const r = lane.getBoundingClientRect();
            const x = Math.max(r.left, view.left);
            const right = Math.min(r.right, view.right - 2);
            return { trackId: lane.dataset.trackId, audio: lane.classList.contains('audio-lane'), x, y: r.y, w: right - x, h: r.height };
        }).filter((l) => l.w > 20 && l.y >= view.top && l.y + l.h <= view.bottom);
    });
}

const state = (page, fn, arg) => page.evaluate(fn, arg);
const enabled = (page, id) => page.$eval(`#${id}`, (b) => !b.disabled);

async function blurFields(page) {
    await page.evaluate(() => {
        const a = document.activeElement;
        if (a && /^(INPUT|TEXTAREA|SELECT)$/.test(a.tagName)) a.blur();
    });
}

/** A pointer drag from (x, y) by dx (to y2), in a few moves. */
async function drag(page, x, y, dx, y2 = y, modifiers = []) {
    for (const m of modifiers) await page.keyboard.down(m);
    await page.mouse.move(x, y);
    await page.mouse.down();
    await page.mouse.move(x + dx / 2, (y + y2) / 2, { steps: 2 });
    await page.mouse.move(x + dx, y2, { steps: 2 });
    await page.mouse.up();
    for (const m of modifiers) await page.keyboard.up(m);
}

/**
 * The operations: each takes (page, rnd, ctx) and returns a description of
 * what it did (kept in the failure message), or null when it could not run
 * in the page as it stands (then another is drawn).
 */
const OPERATIONS = [
    [10, 'drag clip', async (page, rnd) => {
        const boxes = (await visibleBoxes(page)).filter((b) => b.w >= 16);
        if (boxes.length === 0) return null;
        const b = rnd.pick(boxes);
        const lanes = (await visibleLanes(page)).filter((l) => !l.audio);
        const toLane = rnd.chance(0.3) && lanes.length > 0 ? rnd.pick(lanes) : null;
        const dx = rnd.chance(0.1) ? rnd.int(-3, 3) : rnd.int(-150, 150);
        const x = b.x + b.w / 2;
        const y = b.y + b.h / 2;
        const ctrl = rnd.chance(0.15);
        await drag(page, x, y, dx, toLane ? toLane.y + toLane.h / 2 : y, ctrl ? ['Control'] : []);
        return `drag ${b.id} by ${dx}px${toLane ? ` to lane ${toLane.trackId}` : ''}${ctrl ? ' with Ctrl' : ''}`;
    }],
    [6, 'resize clip', async (page, rnd) => {
        const boxes = (await visibleBoxes(page)).filter((b) => b.w >= 10);
        if (boxes.length === 0) return null;
        const b = rnd.pick(boxes);
        const right = rnd.chance(0.5);
        const dx = rnd.int(-80, 80);
        await drag(page, right ? b.x + b.w - 2 : b.x + 2, b.y + b.h / 2, dx);
        return `resize ${b.id} ${right ? 'right' : 'left'} edge by ${dx}px`;
    }],
    [8, 'click clip', async (page, rnd) => {
        const boxes = (await visibleBoxes(page)).filter((b) => b.w >= 16);
        if (boxes.length === 0) return null;
        const b = rnd.pick(boxes);
        const ctrl = rnd.chance(0.4);
        await page.mouse.click(b.x + b.w / 2, b.y + b.h / 2, { modifiers: ctrl ? ['Control'] : [] });
        return `click ${b.id}${ctrl ? ' with Ctrl' : ''}`;
    }],
    [3, 'click lane', async (page, rnd) => {
        const lanes = await visibleLanes(page);
        if (lanes.length === 0) return null;
        const l = rnd.pick(lanes);
        const x = l.x + rnd.int(2, Math.floor(l.w) - 2);
        await page.mouse.click(x, l.y + l.h / 2);
        return `click lane ${l.trackId} at x ${x}`;
    }],
    [12, 'clip key', async (page, rnd) => {
        const boxes = await visibleBoxes(page);
        if (boxes.length === 0) return null;
        const b = rnd.pick(boxes);
        const key = rnd.pick(['ArrowLeft', 'ArrowRight', 'ArrowUp', 'ArrowDown', 'Shift+ArrowLeft', 'Shift+ArrowRight',
            'Tab', 'Shift+Tab', 'Delete', 'Escape', 'Enter', 'Control+Enter']);
        await page.locator(`#clip-${b.id}`).focus();
        await page.keyboard.press(key);
        return `${key} on ${b.id}`;
    }],
    [8, 'toolbar', async (page, rnd) => {
        const id = rnd.pick(['btn-add-track-led', 'btn-add-track-audio', 'btn-copy', 'btn-paste', 'btn-duplicate', 'btn-undo', 'btn-redo',
            'btn-zoom-fit', 'btn-zoom-selection', 'btn-settings']);
        if (!(await enabled(page, id))) return null;
        if (id.startsWith('btn-add-track') && (await state(page, () => window.app.stateManager.get('project.tracks').length)) >= 6) return null;
        await page.click(`#${id}`);
        if (!id.startsWith('btn-add-track')) return `click #${id}`;
        // A new track's name is open for typing: Enter keeps the name offered.
        await page.keyboard.press('Enter');
        return `click #${id}, Enter`;
    }],
    [4, 'undo key', async (page, rnd) => {
        const key = rnd.pick(['Control+z', 'Control+Shift+z']);
        await page.keyboard.press(key);
        return `press ${key}`;
    }],
    [4, 'zoom slider', async (page, rnd) => {
        const z = rnd.int(10, 200);
        await page.locator('#zoom-slider').fill(String(z));
        return `zoom slider to ${z}`;
    }],
    [3, 'snap and grid', async (page, rnd) => {
        if (rnd.chance(0.4)) {
            await page.click('#chk-snap');
            return 'click the snap checkbox';
        }
        const value = rnd.pick(['1000', '500', '250', '125', 'bar', 'beat', 'beat/2']);
        await page.selectOption('#sel-grid', value);
        return `grid ${value}`;
    }],
    [6, 'clip timing field', async (page, rnd) => {
        if ((await page.getAttribute('#inspector-content', 'data-view')) !== 'clip') return null;
        const key = rnd.pick(['startTime', 'duration']);
        const ms = key === 'duration' ? rnd.int(10, 400) * 10 : rnd.int(0, 1500) * 10;
        const input = page.locator(`#inspector-content input[data-timing="${key}"]`);
        if ((await input.count()) === 0) return null;
        await input.fill(clock(ms));
        await input.press('Enter');
        return `type ${clock(ms)} into ${key}`;
    }],
    [4, 'inspector slider', async (page, rnd) => {
        const slider = page.locator('#inspector-content input.insp-range').first();
        if ((await slider.count()) === 0) return null;
        const key = rnd.pick(['ArrowRight', 'ArrowLeft', 'PageUp', 'End']);
        await slider.focus();
        await slider.press(key);
        return `${key} on the inspector's first slider`;
    }],
    [3, 'project name', async (page, rnd) => {
        if ((await page.getAttribute('#inspector-content', 'data-view')) !== 'project') return null;
        const name = `Show ${rnd.int(1, 999)}`;
        await page.locator('#inspector-content').getByLabel('Project Name', { exact: true }).fill(name);
        return `project name "${name}"`;
    }],
    [3, 'set cue by key', async (page, rnd) => {
        const digit = rnd.int(1, 4);
        await blurFields(page);
        await page.keyboard.press(`Shift+Digit${digit}`);
        return `press Shift+${digit}`;
    }],
    [3, 'set cue by menu', async (page, rnd) => {
        const ruler = await page.evaluate(() => {
            const view = document.getElementById('timeline-scroll-area').getBoundingClientRect();
            const r = document.getElementById('ruler').getBoundingClientRect();
            return { x: Math.max(r.left, view.left), right: Math.min(r.right, view.right) - 2, y: r.y + r.height / 2 };
        });
        if (ruler.right - ruler.x < 20) return null;
        const x = ruler.x + rnd.int(2, Math.floor(ruler.right - ruler.x) - 2);
        const cue = rnd.pick(['A', 'B', 'C', 'D']);
        await page.mouse.click(x, ruler.y, { button: 'right' });
        const item = page.locator(`.cue-context-menu .cue-context-item[data-cue-id="${cue}"]`);
        if ((await item.count()) === 0) {
            await page.keyboard.press('Escape');
            return `right-click the ruler at x ${x} (no menu)`;
        }
        await item.click();
        return `ruler menu at x ${x}: cue ${cue}`;
    }],
    [4, 'cue marker', async (page, rnd) => {
        const markers = await page.evaluate(() => {
            const view = document.getElementById('timeline-scroll-area').getBoundingClientRect();
            return [...document.querySelectorAll('#ruler .cue-marker .cue-label')].map((l) => {
                const r = l.getBoundingClientRect();
                return { id: l.parentElement.dataset.cueId, x: r.x + r.width / 2, y: r.y + r.height / 2 };
            }).filter((m) => m.x > view.left + 2 && m.x < view.right - 2);
        });
        if (markers.length === 0) return null;
        const m = rnd.pick(markers);
        if (rnd.chance(0.4)) {
            await page.mouse.click(m.x, m.y);
            return `click cue marker ${m.id}`;
        }
        const dx = rnd.int(-120, 120);
        await drag(page, m.x, m.y, dx);
        return `drag cue marker ${m.id} by ${dx}px`;
    }],
    [3, 'scrub', async (page, rnd) => {
        const ruler = await page.evaluate(() => {
            const view = document.getElementById('timeline-scroll-area').getBoundingClientRect();
            const r = document.getElementById('ruler').getBoundingClientRect();
            return { x: Math.max(r.left, view.left), right: Math.min(r.right, view.right) - 2, y: r.y + r.height - 3 };
        });
        if (ruler.right - ruler.x < 20) return null;
        const x = ruler.x + rnd.int(2, Math.floor(ruler.right - ruler.x) - 2);
        await page.mouse.click(x, ruler.y);
        return `click the ruler at x ${x}`;
    }],
    [4, 'wheel', async (page, rnd) => {
        const area = await page.locator('#timeline-scroll-area').boundingBox();
        const zoom = rnd.chance(0.4);
        const dx = zoom ? 0 : rnd.int(-600, 600);
        const dy = zoom ? rnd.pick([-100, 100]) : rnd.int(-100, 100);
        await page.mouse.move(area.x + area.width / 2, area.y + area.height / 2);
        if (zoom) await page.keyboard.down('Control');
        await page.mouse.wheel(dx, dy);
        if (zoom) await page.keyboard.up('Control');
        return `wheel ${dx}, ${dy} over the timeline${zoom ? ' with Ctrl' : ''}`;
    }],
    [3, 'track header', async (page, rnd) => {
        const ids = await page.$$eval('#track-headers .track-header', (hs) => hs.map((h) => h.dataset.trackId));
        if (ids.length === 0) return null;
        const id = rnd.pick(ids);
        const header = `.track-header[data-track-id="${id}"]`;
        const what = rnd.weighted([[3, 'group'], [3, 'rename'], [1, 'delete']]);
        if (what === 'group') {
            const select = page.locator(`${header} select.track-group`);
            if ((await select.count()) === 0) return null;
            const group = rnd.pick(await select.locator('option').evaluateAll((os) => os.map((o) => o.value)));
            await select.selectOption(group);
            return `track ${id}: group ${group}`;
        }
        if (what === 'rename') {
            const label = `Track ${rnd.int(1, 99)}`;
            await page.dblclick(`${header} .track-label`);
            const input = page.locator(`${header} input.track-label-input`);
            await input.fill(label);
            await input.press('Enter');
            return `track ${id}: rename to "${label}"`;
        }
        if (ids.length < 2) return null;
        await page.click(`${header} .is-delete`);
        await page.click('#confirm-ok');
        return `track ${id}: delete`;
    }],
    [3, 'preview mode', async (page, rnd) => {
        const mode = rnd.pick(['track', 'field', 'off']);
        await page.click(`#preview-mode button[data-mode="${mode}"]`);
        return `preview mode ${mode}`;
    }],
    [2, 'drop effect', async (page, rnd) => {
        const lanes = (await visibleLanes(page)).filter((l) => !l.audio);
        if (lanes.length === 0) return null;
        const l = rnd.pick(lanes);
        const type = rnd.pick(['solid', 'chase', 'rainbow', 'strobe']);
        const x = rnd.int(2, Math.floor(l.w) - 2);
        await page.locator(`.palette-item[data-type="${type}"]`).dragTo(page.locator(`.track-lane[data-track-id="${l.trackId}"]`), {
            targetPosition: { x: x + (l.x - (await page.locator(`.track-lane[data-track-id="${l.trackId}"]`).boundingBox()).x), y: l.h / 2 },
        });
        return `drop ${type} on lane ${l.trackId}`;
    }],
    [2, 'new', async (page, rnd) => {
        const dirty = await state(page, () => window.app.stateManager.get('isDirty') === true);
        await page.click('#btn-new');
        if (!dirty) {
            await page.waitForFunction(() => window.app.stateManager.get('project.tracks').every((t) => t.clips.length === 0));
            return 'New (nothing unsaved)';
        }
        await page.waitForSelector('#confirm-modal[aria-hidden="false"]');
        const yes = rnd.chance(0.7);
        await page.click(yes ? '#confirm-ok' : '#confirm-cancel');
        await page.waitForSelector('#confirm-modal[aria-hidden="true"]', { state: 'attached' });
        if (yes) await page.waitForFunction(() => window.app.stateManager.get('isDirty') === false);
        return `New, answered ${yes ? 'OK' : 'Cancel'}`;
    }],
    [2, 'open', async (page, rnd, ctx) => {
        const n = ++ctx.opened;
        const tracks = [0, 1].map((t) => ({
            id: `o${n}_t${t}`, type: 'led', label: `Opened ${t + 1}`, groupId: 'g_all',
            clips: [0, 1, 2].map((i) => ({
                id: `o${n}_c${t}_${i}`, type: rnd.pick(['solid', 'wipe', 'chase']), startTime: i * 3000 + rnd.int(0, 20) * 50,
                duration: rnd.int(4, 25) * 100, props: {},
            })),
        }));
        const cues = ['A', 'B', 'C', 'D'].map((id, i) => (i === 0 && rnd.chance(0.5)
            ? { id, timeMs: rnd.int(1, 20) * 500, enabled: true } : { id, timeMs: null, enabled: false }));
        const file = `opened-${n}.glw`;
        await page.evaluate(({ tracks, cues, file, n }) => {
            const project = { ...window.__baseProject, name: `Opened ${n}`, duration: 30000, tracks, cues };
            window.__nextOpen = { projectJson: JSON.stringify(project), audioFiles: {}, filePath: file, error: '' };
        }, { tracks, cues, file, n });
        await page.click('#btn-open');
        await page.waitForFunction((f) => window.app.stateManager.get('filePath') === f, file);
        return `open ${file}`;
    }],
];

/** A small show in the live page: three LED tracks of four clips; the file dialog of Open answers with __nextOpen. */
async function openLive(rnd) {
    const page = await studio.open();
    await page.evaluate(installShow, { ledTracks: 3, clipsPerTrack: 4, clipMs: 2000, gapMs: 500, durationMs: 30000 });
    await page.evaluate((zoom) => {
        const app = window.app;
        app.stateManager.clearHistory();
        window.__baseProject = JSON.parse(JSON.stringify(app.stateManager.get('project')));
        app.projectService.backend.loadProject = async () => window.__nextOpen;
        app.undoController.updateUI();
        app.timelineController.setZoom(zoom);
        app.frames.flushNow();
    }, rnd.int(30, 80));
    await installSnapshot(page);
    await frame(page);
    return page;
}

describe('the screen follows the store', () => {
    for (let s = 0; s < SEQUENCES; s++) {
        it(`sequence ${s + 1} of ${STEPS} random steps (seed ${SEED})`, async () => {
            const rnd = chooser(mulberry32((SEED + Math.imul(s, 0x9e3779b1)) >>> 0));
            const page = await openLive(rnd);
            const ctx = { opened: 0 };
            const done = [];
            const fail = (step, what) => assert.fail([
                `screen ≠ store (GLOWBARD_SCREEN_SEED=${SEED}, sequence ${s + 1}, step ${step})`,
                what,
                'steps:',
                ...done.map((d, i) => `  ${i + 1}. ${d}`),
            ].join('\n'));
            try {
                for (let step = 1; step <= STEPS; step++) {
                    let did = null;
                    for (let tries = 0; did === null && tries < 20; tries++) {
                        const [, name, run] = rnd.weighted(OPERATIONS.map((op) => [op[0], op]));
                        try {
                            did = await run(page, rnd, ctx);
                        } catch (error) {
                            fail(step, `the operation "${name}" could not be done: ${String(error.message).split('\n')[0]}`);
                        }
                    }
                    done.push(did ?? 'nothing could run');
                    const live = await page.evaluate(settleAndShow);
                    if (page.errors.length > 0) fail(step, `page error: ${page.errors.map((e) => e.message).join('; ')}`);
                    for (const [field, ok] of Object.entries(live.history)) {
                        if (!ok) fail(step, `history.${field}: the undo history's read-out does not match the history`);
                    }
                    const shown = live.screen;
                    const drawn = await reference.evaluate(drawFromStore, { json: live.json, scroll: live.scroll });
                    if (reference.errors.length > 0) fail(step, `reference page error: ${reference.errors.map((e) => e.message).join('; ')}`);
                    if (shown.boxesPerClip.length > 0) fail(step, `clips with more than one box: ${shown.boxesPerClip.join(', ')}`);
                    const [a, b] = comparable(shown, drawn);
                    const diff = firstDiff(b, a);
                    if (diff) {
                        fail(step, `first difference at ${diff.path}: a fresh page shows ${JSON.stringify(diff.expected)}, the live page ${JSON.stringify(diff.actual)}`);
                    }
                }
            } finally {
                await page.close();
            }
        });
    }
});
