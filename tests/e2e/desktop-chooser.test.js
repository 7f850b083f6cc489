// The page's own file inputs in the desktop program (an audio track's "Load
// audio file" button): the program answers them with its file dialog. The
// very first load right after start once showed no dialog and added nothing.
// Under WebDriver the driver answers file inputs itself, so the program runs
// alone here and is driven with xdotool; where the button sits is measured
// first in a WebDriver session of the same window size, and the lane is read
// from the screen (ImageMagick's import).
//
// Needs what the desktop test needs, plus sox and ImageMagick (import, identify).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { desktopNeeds, sleep, startDesktop, startPlainDesktop, until } from './lib/desktop.js';

const { missing, skip } = desktopNeeds(['sox', 'import', 'identify']);
let dir = null;
let desk = null;

before(() => {
  if (skip) return;
  dir = fs.mkdtempSync(path.join(os.tmpdir(), 'glowbard-chooser-'));
  execFileSync('sox', ['-n', '-r', '44100', '-c', '1', '-b', '16', path.join(dir, 'first song.wav'), 'synth', '4', 'square', '110', 'vol', '0.5']);
});

after(async () => {
  await desk?.stop();
  if (dir) fs.rmSync(dir, { recursive: true, force: true });
});

/** Bytes of a part of the screen as PNG. */
const grab = (session, { x, y, width, height }) => session.x11('import', ['-window', 'root', '-crop', `${width}x${height}+${x}+${y}`, 'png:-']);
/** How much the colours of a part of the screen vary (0: one flat colour). */
const spread = async (session, { x, y, width, height }) => Number(await session.x11('bash', ['-c',
  `import -window root -crop ${width}x${height}+${x}+${y} png:- | identify -format '%[fx:standard_deviation]' -`]));

test('the first audio load right after start opens the file dialog and adds the clip', { skip, timeout: 180000 }, async () => {
  assert.deepEqual(missing, [], 'tools for the test');
  const measuring = await startDesktop({ name: 'desktop-chooser-measure' });
  let spots;
  try {
    spots = await measuring.inPage(`
      const box = (el) => { const r = el.getBoundingClientRect(); return { x: Math.round(r.left), y: Math.round(r.top), width: Math.round(r.width), height: Math.round(r.height) }; };
      const audio = window.app.stateManager.get('project.tracks').find((t) => t.type === 'audio');
      const button = document.querySelector('.track-header[data-track-id="' + audio.id + '"] .is-load-audio');
      const lane = box(document.querySelector('.track-lane[data-track-id="' + audio.id + '"]'));
      return { button: box(button), lane: { x: lane.x + 2, y: lane.y + 6, width: 300, height: lane.height - 12 } };`);
  } finally {
    await measuring.stop();
  }

  desk = await startPlainDesktop({ name: 'desktop-chooser' });
  // The page is up once the button is drawn (not one flat colour) and stays
  // the same over two looks; the lane as drawn then is the empty lane.
  await until('the load button drawn', async () => (await spread(desk, spots.button)) > 0.02, 30000);
  let empty = null;
  await until('the page settled', async () => {
    const now = await grab(desk, spots.lane);
    const same = empty !== null && now === empty;
    empty = now;
    return same;
  }, 20000);
  await sleep(1000);
  const { x, y, width, height } = spots.button;
  await desk.x11('xdotool', ['mousemove', String(x + width / 2), String(y + height / 2)]);
  await desk.x11('xdotool', ['click', '1']);
  // One click: the dialog must come (under load it may take a while to draw).
  await until('the "Open File" dialog', () => desk.findWindow('Open File'), 30000);
  await desk.answerDialog('Open File', { text: path.join(dir, 'first song.wav'), location: true });
  await until('the clip on the lane', async () => (await grab(desk, spots.lane)) !== empty, 15000);
});
