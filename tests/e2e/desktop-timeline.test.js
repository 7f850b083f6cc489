// The timeline's pointer and keyboard in the desktop program: the real
// glowbard-studio on a virtual display, driven with xdotool (real X pointer
// and keys) and read over WebDriver. Space after a click on a clip and after
// Tab; a rubber band across two lanes that scrolls the view at its edge.
//
// Needs what tests/e2e/desktop.test.js needs; skipped without it (failing under CI).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';

import { desktopNeeds, startDesktop, until } from './lib/desktop.js';

const { missing, skip } = desktopNeeds();
let desk = null;

before(async () => {
  if (!skip) desk = await startDesktop({ name: 'desktop-timeline' });
});

after(async () => {
  await desk?.stop();
});

const at = (v) => String(Math.round(v));
const get = (path) => desk.inPage('return window.app.stateManager.get(arguments[0]);', path);
const key = (name) => desk.x11('xdotool', ['key', name]);
const playing = () => get('playback.isPlaying');

test('timeline in the desktop window', { skip, timeout: 240000 }, async (t) => {
  assert.deepEqual(missing, [], 'tools for the desktop test');

  // L1 p0…p59 at 0, 2, 4 … s; L2 q0…q59 half a second later; 1 s each; a 120 s show at 50 px/s.
  await desk.inPage(`
    const clips = (prefix, offset) => Array.from({ length: 60 }, (_, i) => ({
      id: prefix + i, type: 'solid', startTime: i * 2000 + offset, duration: 1000, props: { color: '#ff0000' } }));
    window.app.stateManager.update((s) => {
      s.project.tracks = [
        { id: 'L1', type: 'led', label: 'One', groupId: 'g_all', clips: clips('p', 0) },
        { id: 'L2', type: 'led', label: 'Two', groupId: 'g_all', clips: clips('q', 500) },
      ];
      s.project.duration = 120000;
      s.ui.zoom = 50;
      s.ui.snapEnabled = false;
      s.selection = [];
    });
    window.app.stateManager.clearHistory();
    document.getElementById('timeline-scroll-area').scrollTo(0, 0);
    window.app.frames.flushNow();
    return null;`);

  await t.test('Space plays after a click on a clip; on a clip reached with Tab it selects first', async () => {
    const box = await desk.inPage(`const r = document.getElementById('clip-p1').getBoundingClientRect();
      return [r.left + r.width / 2, r.top + r.height / 2];`);
    await desk.x11('xdotool', ['mousemove', at(box[0]), at(box[1])]);
    await desk.x11('xdotool', ['click', '1']);
    await until('p1 selected', async () => JSON.stringify(await get('selection')) === '["p1"]');
    await key('space');
    await until('playing', playing);
    await key('space');
    await until('paused', async () => !(await playing()));
    assert.deepEqual(await get('selection'), ['p1']);

    await desk.inPage(`window.app.timelineController.clearSelection();
      document.getElementById('playhead-handle').focus(); return null;`);
    await key('Tab');
    await until('p0 focused', async () => (await desk.inPage('return document.activeElement.id;')) === 'clip-p0');
    assert.deepEqual(await get('selection'), []);
    await key('space');
    await until('p0 selected', async () => JSON.stringify(await get('selection')) === '["p0"]');
    assert.equal(await playing(), false, 'the first Space selected');
    await key('space');
    await until('playing', playing);
    await key('space');
    await until('paused', async () => !(await playing()));
  });

  await t.test('a rubber band across two lanes scrolls the view at the edge and selects by time', async () => {
    const g = await desk.inPage(`
      window.app.timelineController.clearSelection();
      const scroll = document.getElementById('timeline-scroll-area');
      scroll.scrollTo(0, 0);
      window.app.frames.flushNow();
      const view = scroll.getBoundingClientRect();
      const lanes = [...document.querySelectorAll('#tracks-container .track-lane')].map((l) => l.getBoundingClientRect());
      return { left: view.left, right: view.left + scroll.clientWidth, y0: lanes[0].top + lanes[0].height / 2, y1: lanes[1].top + lanes[1].height / 2 };`);
    const x0 = g.left + 1.7 * 50;
    await desk.x11('xdotool', ['mousemove', at(x0), at(g.y0)]);
    await desk.x11('xdotool', ['mousedown', '1']);
    for (const f of [0.25, 0.5, 1]) await desk.x11('xdotool', ['mousemove', at(x0 + 200 * f), at(g.y0 + (g.y1 - g.y0) * f)]);
    await until('the band drawn', async () => (await desk.inPage("return document.querySelectorAll('.rubber-band').length;")) === 1);
    assert.deepEqual(await get('selection'), ['p1', 'p2', 'q1', 'q2']);
    const edgeX = g.right - 4;
    await desk.x11('xdotool', ['mousemove', at(edgeX), at(g.y1)]);
    await until('the view to scroll', async () => (await desk.inPage("return document.getElementById('timeline-scroll-area').scrollLeft;")) > 1500, 20000);
    await desk.x11('xdotool', ['mouseup', '1']);
    await until('the band gone', async () => (await desk.inPage("return document.querySelectorAll('.rubber-band').length;")) === 0);
    const got = await desk.inPage(`return {
      scrollLeft: document.getElementById('timeline-scroll-area').scrollLeft,
      selection: window.app.stateManager.get('selection'),
      p1Drawn: !!document.getElementById('clip-p1'),
    };`);
    const end = ((got.scrollLeft + edgeX - g.left) / 50) * 1000;
    const expected = [];
    for (const [prefix, offset] of [['p', 0], ['q', 500]]) {
      for (let i = 0; i < 60; i++) if (i * 2000 + offset <= end && i * 2000 + offset + 1000 >= 1700) expected.push(prefix + i);
    }
    assert.deepEqual([...got.selection].sort(), expected.sort());
    assert.equal(got.p1Drawn, false, 'p1 is selected by its time, its box no longer drawn');
  });
});
