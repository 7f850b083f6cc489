// The preview and the transport on the real page in Chromium: LED colours read
// back from the canvas at the places the geometry gives, the canvas at the
// device pixel ratio, the mode selector and the "off" message, dragging a prop
// in the field view (saved, undoable), and the transport over a real WAV on
// the audio clock: play, pause, stop, to start, the end of the show, Space,
// the time display and the master volume. One browser for the file.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';

import { startStudio, reload, ROOT } from './harness.js';

let studio;
let page;

// Every text the page's canvases write (the preview's messages, and the prop
// labels, which are drawn once on a layer the preview reuses).
function installTextProbe() {
    return page.evaluate(() => {
        window.__canvasTexts = [];
        const fillText = CanvasRenderingContext2D.prototype.fillText;
        CanvasRenderingContext2D.prototype.fillText = function (text, ...rest) {
            window.__canvasTexts.push(String(text));
            return fillText.call(this, text, ...rest);
        };
    });
}

before(async () => {
    studio = await startStudio();
    page = await studio.open();
    await installTextProbe();
});

after(async () => {
    await studio?.stop();
});

const clip = (id, type, startTime, duration, props) => ({ id, type, startTime, duration, props });

/** Three LED tracks (solid, alternate, nothing at 1 s) over props 1-3, 4-6 and 7. */
const KNOWN_DOC = {
    tracks: [
        { id: 'tA', type: 'led', label: 'A', groupId: 'gA', clips: [clip('c1', 'solid', 0, 5000, { color: '#ff0000' })] },
        { id: 'tB', type: 'led', label: 'B', groupId: 'gB', clips: [clip('c2', 'alternate', 500, 4000, { colorA: '#00ff00', colorB: '#0000ff' })] },
        { id: 'tC', type: 'led', label: 'C', groupId: 'gC', clips: [clip('c3', 'solid', 3000, 1000, { color: '#ffffff' })] },
    ],
    propGroups: [{ id: 'gA', name: 'A', ids: '1-3' }, { id: 'gB', name: 'B', ids: '4-6' }, { id: 'gC', name: 'C', ids: '7' }],
};

/** Loads a document (tracks and groups over the fresh project) as a new, saved project at `timeMs`. */
async function loadDoc(doc, { timeMs = 0, duration = 60000, mode = 'track' } = {}) {
    await page.evaluate(async ({ doc, timeMs, duration, mode }) => {
        const { createInitialState } = await import('/src/core/StateManager.js');
        const state = createInitialState();
        Object.assign(state.project, doc, { duration });
        state.playback.currentTime = timeMs;
        state.ui.previewMode = mode;
        window.__canvasTexts.length = 0;
        window.app.stateManager.replaceState(state, true);
        await new Promise((r) => requestAnimationFrame(() => r()));
    }, { doc, timeMs, duration, mode });
}

/** Pixels [r, g, b] of the preview canvas at CSS points of the drawing. */
function pixelsAt(points) {
    return page.evaluate((points) => {
        const canvas = document.getElementById('preview-canvas');
        const ratio = canvas.width / canvas.getBoundingClientRect().width;
        const ctx = canvas.getContext('2d');
        return points.map(({ x, y }) => Array.from(ctx.getImageData(Math.floor(x * ratio), Math.floor(y * ratio), 1, 1).data.slice(0, 3)));
    }, points);
}

/** Centre of strip LED i of track k, from the renderer's geometry. */
function ledCentres(count, wanted) {
    return page.evaluate(async ({ count, wanted }) => {
        const { stripGeometry } = await import('/src/views/previewScene.js');
        const canvas = document.getElementById('preview-canvas');
        const { width, height } = canvas.getBoundingClientRect();
        const g = stripGeometry(Math.floor(width), Math.floor(height), count);
        return wanted.map(([k, i]) => ({ x: g.stripX + i * g.spacing + g.spacing / 2, y: g.rowsTop + k * g.rowHeight + g.rowHeight / 2 }));
    }, { count, wanted });
}

/** Waits until the preview pane is `height` CSS pixels tall (within a pixel) and the canvas has its size. */
function paneSettled(height) {
    return page.waitForFunction((height) => {
        const canvas = document.getElementById('preview-canvas');
        const h = canvas.parentElement.getBoundingClientRect().height;
        return Math.abs(h - height) <= 1 && canvas.height === Math.floor(h * devicePixelRatio);
    }, height);
}

const close = (actual, expected, tolerance, what) => {
    for (let c = 0; c < 3; c++) {
        assert.ok(Math.abs(actual[c] - expected[c]) <= tolerance, `${what}: ${actual} is not ${expected}`);
    }
};

test('track view: each LED track draws its active clip at the playhead, idle LEDs stay dim', async () => {
    await loadDoc(KNOWN_DOC, { timeMs: 1000 });
    const wanted = [[0, 0], [0, 27], [0, 54], [1, 10], [1, 11], [2, 0], [2, 30]];
    const px = await pixelsAt(await ledCentres(3, wanted));
    close(px[0], [255, 0, 0], 0, 'solid red, first LED');
    close(px[1], [255, 0, 0], 0, 'solid red, middle LED');
    close(px[2], [255, 0, 0], 0, 'solid red, last LED');
    // Alternate: even LEDs colorA, odd colorB (their neighbours' glow may tint the edge, not the centre).
    assert.ok(px[3][1] > 200 && px[3][2] < 120, `LED 10 green: ${px[3]}`);
    assert.ok(px[4][2] > 200 && px[4][1] < 120, `LED 11 blue: ${px[4]}`);
    close(px[5], [30, 30, 30], 2, 'no clip at 1 s');
    close(px[6], [30, 30, 30], 2, 'no clip at 1 s');

    // Moving the playhead redraws: at 3.5 s the third track is lit white.
    await page.evaluate(() => {
        window.app.timelineController.setCurrentTime(3500);
        window.app.frames.flushNow();
    });
    const [white] = await pixelsAt(await ledCentres(3, [[2, 30]]));
    close(white, [255, 255, 255], 0, 'solid white at 3.5 s');
});

test('a colour changed in the inspector lights the preview in the new colour', async () => {
    await loadDoc(KNOWN_DOC, { timeMs: 1000 });
    await page.evaluate(() => {
        window.app.stateManager.update((s) => { s.selection = ['c1']; }, { skipHistory: true });
        window.app.frames.flushNow();
    });
    const [at] = await ledCentres(3, [[0, 27]]);
    close((await pixelsAt([at]))[0], [255, 0, 0], 0, 'solid red before the change');
    await page.locator('#inspector-content [data-param="color"] input').first().fill('#00ff00');
    assert.equal(await page.evaluate(() => window.app.stateManager.get('project.tracks')[0].clips[0].props.color), '#00ff00');
    await page.waitForFunction(({ x, y }) => {
        const canvas = document.getElementById('preview-canvas');
        const ratio = canvas.width / canvas.getBoundingClientRect().width;
        const [r, g, b] = canvas.getContext('2d').getImageData(Math.floor(x * ratio), Math.floor(y * ratio), 1, 1).data;
        return r === 0 && g === 255 && b === 0;
    }, at, { timeout: 2000 });
});

test('the canvas takes the pane size at the device pixel ratio and follows the pane', async () => {
    await loadDoc(KNOWN_DOC, { timeMs: 1000 });
    const size = () => page.evaluate(() => {
        const canvas = document.getElementById('preview-canvas');
        const rect = canvas.parentElement.getBoundingClientRect();
        return { width: canvas.width, height: canvas.height, css: [Math.floor(rect.width), Math.floor(rect.height)] };
    });
    const one = await size();
    assert.deepEqual([one.width, one.height], one.css);

    const cdp = await page.context().newCDPSession(page);
    try {
        // A screen of ratio 2 (headless Chromium applies it to a page loaded after the change).
        await cdp.send('Emulation.setDeviceMetricsOverride', { width: 1280, height: 800, deviceScaleFactor: 2, mobile: false });
        await reload(page);
        await installTextProbe();
        await loadDoc(KNOWN_DOC, { timeMs: 1000 });
        const two = await size();
        assert.deepEqual([two.width, two.height], [two.css[0] * 2, two.css[1] * 2]);
        const [red] = await pixelsAt(await ledCentres(3, [[0, 20]]));
        close(red, [255, 0, 0], 0, 'drawn at ratio 2');
    } finally {
        await cdp.send('Emulation.clearDeviceMetricsOverride');
        await cdp.detach();
        await reload(page);
        await installTextProbe();
    }

    // A taller pane: the canvas follows.
    await loadDoc(KNOWN_DOC, { timeMs: 1000 });
    await page.evaluate(() => document.documentElement.style.setProperty('--preview-height', '300px'));
    await paneSettled(300);
    const [red] = await pixelsAt(await ledCentres(3, [[0, 20]]));
    close(red, [255, 0, 0], 0, 'drawn again after the resize');
    await page.evaluate(() => document.documentElement.style.removeProperty('--preview-height'));
    await paneSettled(256);
});

test('mode selector: field, off with its message, and back to track', async () => {
    await loadDoc(KNOWN_DOC, { timeMs: 1000 });
    await page.click('#preview-mode button[data-mode="off"]');
    await page.waitForFunction(() => window.__canvasTexts.includes('Preview disabled'));
    assert.equal(await page.evaluate(() => window.app.stateManager.get('ui.previewMode')), 'off');
    await page.click('#preview-mode button[data-mode="field"]');
    await page.waitForFunction(() => window.__canvasTexts.includes('7'));
    await page.click('#preview-mode button[data-mode="track"]');
    const [red] = await pixelsAt(await ledCentres(3, [[0, 5]]));
    close(red, [255, 0, 0], 0, 'track view again');
    // No LED tracks: the two views' messages.
    await loadDoc({ tracks: [], propGroups: [] });
    await page.waitForFunction(() => window.__canvasTexts.includes('No LED tracks'));
    await page.click('#preview-mode button[data-mode="field"]');
    await page.waitForFunction(() => window.__canvasTexts.includes('Add tracks with prop groups to see props'));
});

test('a theme change redraws the preview in the theme\'s canvas colour', async () => {
    await loadDoc(KNOWN_DOC, { timeMs: 1000 });
    const corner = async () => (await pixelsAt([{ x: 2, y: 2 }]))[0];
    const themeBackground = () => page.evaluate(() => {
        const probe = document.createElement('canvas').getContext('2d');
        probe.fillStyle = getComputedStyle(document.documentElement).getPropertyValue('--ui-canvas-bg').trim() || '#000000';
        probe.fillRect(0, 0, 1, 1);
        return Array.from(probe.getImageData(0, 0, 1, 1).data.slice(0, 3));
    });
    close(await corner(), await themeBackground(), 1, 'the standard theme');
    await page.evaluate(() => document.documentElement.setAttribute('data-theme', 'daylight'));
    await page.waitForTimeout(50);
    const light = await themeBackground();
    assert.ok(light[0] > 150, `daylight is a light theme: ${light}`);
    close(await corner(), light, 1, 'redrawn in the daylight theme');
    await page.evaluate(() => document.documentElement.setAttribute('data-theme', 'standard'));
});

test('field view: props on the grid lit by their track; a drag moves one, is saved, undoable and redoable', async () => {
    await loadDoc(KNOWN_DOC, { timeMs: 1000, mode: 'field' });
    const where = () => page.evaluate(async () => {
        const { usedProps, propPositions } = await import('/src/views/previewScene.js');
        const project = window.app.stateManager.get('project');
        const canvas = document.getElementById('preview-canvas');
        const rect = canvas.getBoundingClientRect();
        const props = usedProps(project);
        const positions = propPositions(props, project.settings.fieldLayout, Math.floor(rect.width), Math.floor(rect.height));
        return { props, positions, rect: { left: rect.left, top: rect.top, width: rect.width, height: rect.height } };
    });
    const before = await where();
    assert.deepEqual(before.props, [1, 2, 3, 4, 5, 6, 7]);
    // Ring LED 0 sits at the top of each ring: red for props 1-3, green (strip LED 0) for 4-6, idle for 7.
    const tops = before.positions.map((p) => ({ x: p.x, y: p.y - 16 }));
    const px = await pixelsAt(tops);
    close(px[0], [255, 0, 0], 0, 'prop 1');
    assert.ok(px[4][1] > 200 && px[4][0] < 60, `prop 5 green: ${px[4]}`);
    close(px[6], [25, 25, 25], 2, 'prop 7 unlit');

    const start = before.positions[1];
    const x0 = before.rect.left + start.x;
    const y0 = before.rect.top + start.y;
    await page.mouse.move(x0, y0);
    await page.mouse.down();
    await page.mouse.move(x0 + 20, y0 + 10, { steps: 3 });
    await page.mouse.move(x0 + 45, y0 + 2000, { steps: 3 }); // past the bottom edge
    // Nothing is written while the button is down.
    assert.deepEqual(await page.evaluate(() => window.app.stateManager.get('project.settings.fieldLayout')), {});
    await page.mouse.up();

    const saved = await page.evaluate(() => ({
        layout: window.app.stateManager.get('project.settings.fieldLayout'),
        dirty: window.app.stateManager.get('isDirty'),
        history: window.app.stateManager.getHistoryInfo().undoCount,
    }));
    const height = Math.floor(before.rect.height);
    assert.deepEqual(saved.layout, { 2: { x: start.x + 45, y: height - 20 } });
    assert.equal(saved.dirty, true);
    assert.equal(saved.history, 1);
    const [moved] = await pixelsAt([{ x: start.x + 45, y: height - 20 - 16 }]);
    close(moved, [255, 0, 0], 0, 'prop 2 at its new place');

    await page.click('#btn-undo');
    assert.deepEqual(await page.evaluate(() => window.app.stateManager.get('project.settings.fieldLayout')), {});
    const [back] = await pixelsAt([tops[1]]);
    close(back, [255, 0, 0], 0, 'prop 2 back on the grid');
    await page.click('#btn-redo');
    assert.deepEqual(Object.keys(await page.evaluate(() => window.app.stateManager.get('project.settings.fieldLayout'))), ['2']);

    // A press that misses every ring starts no drag.
    await page.mouse.click(before.rect.left + 3, before.rect.top + 3);
    assert.equal(await page.evaluate(() => window.app.stateManager.getHistoryInfo().undoCount), 1);
});

/** A mono 16-bit WAV of `seconds` of a quiet tone, as a data URL. */
function wavDataUrl(seconds, rate = 22050) {
    const n = Math.round(seconds * rate);
    const b = Buffer.alloc(44 + 2 * n);
    b.write('RIFF', 0); b.writeUInt32LE(36 + 2 * n, 4); b.write('WAVE', 8); b.write('fmt ', 12);
    b.writeUInt32LE(16, 16); b.writeUInt16LE(1, 20); b.writeUInt16LE(1, 22); b.writeUInt32LE(rate, 24);
    b.writeUInt32LE(2 * rate, 28); b.writeUInt16LE(2, 32); b.writeUInt16LE(16, 34); b.write('data', 36); b.writeUInt32LE(2 * n, 40);
    for (let i = 0; i < n; i++) b.writeInt16LE(Math.round(3000 * Math.sin((2 * Math.PI * 440 * i) / rate)), 44 + 2 * i);
    return `data:audio/wav;base64,${b.toString('base64')}`;
}

/** A show of `durationMs` with one audio clip of the WAV over its whole length. */
async function loadShowWithAudio(durationMs) {
    await loadDoc({
        tracks: [
            { id: 'ta', type: 'audio', label: 'Music', groupId: null, clips: [{ id: 'ca', type: 'audio', startTime: 0, duration: durationMs, bufferId: 'audio_1', props: {} }] },
            ...KNOWN_DOC.tracks,
        ],
        propGroups: KNOWN_DOC.propGroups,
    }, { duration: durationMs });
    await page.evaluate((url) => window.app.audioService.loadAudioFromUrl('audio_1', url), wavDataUrl(durationMs / 1000));
}

const transportState = () => page.evaluate(() => {
    // As drawn once the frame that follows the last change has run.
    window.app.frames.flushNow();
    const s = window.app.stateManager.state;
    const ctx = window.app.audioService.ctx;
    return {
        playing: s.playback.isPlaying,
        time: s.playback.currentTime,
        clockMs: ctx ? (ctx.currentTime - s.playback.startTime) * 1000 : null,
        display: document.getElementById('time-display').textContent,
        icon: document.querySelector('#btn-play i').className,
        sources: window.app.audioService.activeSources?.length ?? null,
    };
});

const clockText = (ms) => {
    const two = (n) => String(n).padStart(2, '0');
    return `${two(Math.floor(ms / 60000))}:${two(Math.floor(ms / 1000) % 60)}.${two(Math.floor(ms / 10) % 100)}`;
};

test('transport: play follows the audio clock, pause keeps the place, stop and to start return to 0', async () => {
    await loadShowWithAudio(4000);
    await page.click('#btn-play');
    await page.waitForFunction(() => window.app.stateManager.get('playback.currentTime') > 600);
    const playing = await transportState();
    assert.equal(playing.playing, true);
    assert.equal(playing.icon, 'fas fa-pause');
    // The playhead is the audio clock read at the speakers: never ahead of the context's
    // clock, behind it by the output latency and the time since the last frame, and
    // moving with it.
    assert.ok(playing.clockMs - playing.time >= -1 && playing.clockMs - playing.time < 300, `playhead ${playing.time} vs clock ${playing.clockMs}`);
    assert.equal(playing.display, clockText(playing.time));
    await page.waitForTimeout(400);
    const further = await transportState();
    const moved = further.time - playing.time;
    const ticked = further.clockMs - playing.clockMs;
    assert.ok(Math.abs(moved - ticked) < 120, `playhead moved ${moved} ms while the clock moved ${ticked} ms`);

    await page.click('#btn-play'); // pause
    const paused = await transportState();
    await page.waitForTimeout(250);
    const later = await transportState();
    assert.equal(later.playing, false);
    assert.equal(later.icon, 'fas fa-play');
    assert.equal(later.time, paused.time);
    assert.equal(later.display, clockText(paused.time));

    // Space plays and pauses too, from where it stood.
    await page.keyboard.press('Space');
    await page.waitForFunction((t) => window.app.stateManager.get('playback.currentTime') > t + 200, paused.time);
    assert.equal((await transportState()).icon, 'fas fa-pause');
    await page.keyboard.press('Space');
    assert.equal((await transportState()).playing, false);

    await page.click('#btn-to-start');
    assert.deepEqual((({ time, display }) => ({ time, display }))(await transportState()), { time: 0, display: '00:00.00' });

    await page.click('#btn-play');
    await page.waitForFunction(() => window.app.stateManager.get('playback.currentTime') > 300);
    await page.click('#btn-stop');
    const stopped = await transportState();
    assert.deepEqual([stopped.playing, stopped.time, stopped.display, stopped.icon], [false, 0, '00:00.00', 'fas fa-play']);
});

test('transport: reaching the right edge of the view while playing scrolls it, the playhead 50 px from the left', async () => {
    await loadShowWithAudio(8000);
    await page.locator('#zoom-slider').fill('200');
    const width = await page.$eval('#timeline-scroll-area', (e) => { e.scrollLeft = 0; return e.clientWidth; });
    // The view turns when the playhead is 50 px from its right edge; start 300 ms before that.
    const edgeMs = ((width - 50) / 200) * 1000;
    assert.ok(edgeMs < 7000, `view ${width} px wide`);
    await page.evaluate((t) => window.app.timelineController.setCurrentTime(t), edgeMs - 300);
    await page.click('#btn-play');
    const turned = await page.waitForFunction(() => {
        const scroll = document.getElementById('timeline-scroll-area').scrollLeft;
        return scroll > 0 && { scroll, time: window.app.stateManager.get('playback.currentTime') };
    }, null, { timeout: 5000 }).then((h) => h.jsonValue());
    await page.click('#btn-stop');
    // Scrolled once the playhead came within 50 px of the right edge, not before (a busy
    // machine may miss a few frames at 200 px/s, so it may turn a little later), to put
    // the playhead 50 px from the left edge.
    assert.ok(turned.scroll >= width - 102 && turned.scroll <= width - 25, `scrolled to ${turned.scroll}, view ${width} px`);
    const x = (turned.time / 1000) * 200; // scrollLeft is rounded to the device pixel
    assert.ok(x - turned.scroll >= 49 && x - turned.scroll < 100, `playhead ${x - turned.scroll} px into the view`);
});

test('transport: a new project while playing stops the sound and shows the play symbol', async () => {
    await loadShowWithAudio(4000);
    await page.click('#btn-play');
    await page.waitForFunction(() => window.app.stateManager.get('playback.currentTime') > 200);
    await page.click('#btn-new'); // a saved project: no question first
    await page.waitForFunction(() => window.app.stateManager.get('project.tracks').length === 2);
    await page.waitForTimeout(100);
    const after = await transportState();
    assert.deepEqual([after.playing, after.time, after.icon, after.sources], [false, 0, 'fas fa-play', 0]);
});

test('transport: the show stops by itself at its end with the playhead there', async () => {
    await loadShowWithAudio(1200);
    await page.click('#btn-play');
    await page.waitForFunction(() => window.app.stateManager.get('playback.isPlaying') === false, null, { timeout: 5000 });
    const end = await transportState();
    assert.deepEqual([end.time, end.display, end.icon], [1200, '00:01.20', 'fas fa-play']);
});

test('volume slider sets the master gain and the speaker symbol', async () => {
    await loadShowWithAudio(1000);
    await page.click('#btn-play');
    await page.click('#btn-stop');
    const cases = [['0', 'fa-volume-mute', 0], ['0.49', 'fa-volume-down', 0.49], ['0.5', 'fa-volume-up', 0.5], ['1', 'fa-volume-up', 1]];
    for (const [value, icon, gain] of cases) {
        const got = await page.evaluate((value) => {
            const slider = document.getElementById('vol-slider');
            slider.value = value;
            slider.dispatchEvent(new Event('input', { bubbles: true }));
            return {
                icon: [...document.getElementById('vol-icon').classList].filter((c) => c.startsWith('fa-volume')),
                gain: window.app.audioService.masterGain.gain.value,
                stored: window.app.stateManager.get('audio.masterVolume'),
            };
        }, value);
        assert.deepEqual(got.icon, [icon], value);
        assert.ok(Math.abs(got.gain - gain) < 1e-6 && Math.abs(got.stored - gain) < 1e-6, `${value}: ${JSON.stringify(got)}`);
    }
});

test('screenshots of both views with a colourful document', async () => {
    const types = ['rainbow', 'chase', 'fire', 'sparkle', 'alternate', 'energy', 'meteor', 'scanner'];
    const defaults = await page.evaluate(async () => (await import('/src/core/effects.js')).EFFECT_DEFAULTS);
    const tracks = types.map((type, k) => ({
        id: `t${k}`, type: 'led', label: type, groupId: `g${k}`,
        clips: [clip(`c${k}`, type, 0, 8000, { ...defaults[type], ...(type === 'alternate' ? { colorA: '#ff00aa', colorB: '#00ccff' } : {}) })],
    }));
    const propGroups = types.map((_, k) => ({ id: `g${k}`, name: `G${k}`, ids: `${k * 6 + 1}-${k * 6 + 6}` }));
    await loadDoc({ tracks, propGroups }, { timeMs: 1300 });
    const out = path.join(ROOT, 'test-results', 'screenshots');
    fs.mkdirSync(out, { recursive: true });
    await page.locator('#pane-preview').screenshot({ path: path.join(out, 'preview-track.png') });
    await page.click('#preview-mode button[data-mode="field"]');
    await page.locator('#pane-preview').screenshot({ path: path.join(out, 'preview-field.png') });
    await page.click('#preview-mode button[data-mode="track"]');
    assert.ok(fs.statSync(path.join(out, 'preview-field.png')).size > 1000);
});
