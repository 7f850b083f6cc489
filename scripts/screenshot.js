#!/usr/bin/env node
// Screenshots of the studio page in Chromium, for looking at the layout.
//
// Usage: node scripts/screenshot.js [--out DIR] [--desktop] [--size WxH ...] [--open DIALOG-ID] [--demo]
// Defaults: sizes 1280x800 and 1000x700, output test-results/screenshots.
// --desktop injects a stand-in desktop bridge (window buttons, frame, edges).
// --open shows a dialog (for example confirm-modal) before the picture.
// --demo lays out a small show (a song and LED tracks) with the playhead in it.
// --page PATH opens another page of the front end (for example /app.html, the shipped bundle).

import path from 'node:path';
import fs from 'node:fs/promises';
import { startStudio, ROOT } from '../tests/e2e/harness.js';
import { installShow } from '../tests/e2e/lib/shows.js';

const args = process.argv.slice(2);
const value = (flag) => {
    const i = args.indexOf(flag);
    return i >= 0 ? args[i + 1] : null;
};
const sizes = [];
args.forEach((a, i) => { if (a === '--size') sizes.push(args[i + 1]); });
if (sizes.length === 0) sizes.push('1280x800', '1000x700');
const out = path.resolve(value('--out') || path.join(ROOT, 'test-results', 'screenshots'));
const desktop = args.includes('--desktop');
const dialog = value('--open');
const demo = args.includes('--demo');

await fs.mkdir(out, { recursive: true });
const studio = await startStudio();
try {
    for (const size of sizes) {
        const [width, height] = size.split('x').map(Number);
        const page = await studio.open({ viewport: { width, height }, deskhost: desktop ? { maximised: false } : null, path: value('--page') || '/' });
        await page.evaluate(() => document.fonts.ready);
        if (demo) {
            await page.evaluate(() => window.app.stateManager.update((s) => { s.project.name = 'Harbour Lights'; }, { skipHistory: true }));
            await page.evaluate(installShow, { ledTracks: 5, clipsPerTrack: 8, audioSeconds: 30 });
            await page.evaluate(() => {
                window.app.timelineController.setCurrentTime(1300);
                window.app.frames.flushNow();
            });
        }
        if (dialog) {
            await page.evaluate((id) => {
                if (id === 'confirm-modal') {
                    import('/src/ui/confirmDialog.js').then((m) => m.showConfirm('Delete this track?\nThe clips on it are removed too.'));
                } else {
                    document.getElementById(id).setAttribute('aria-hidden', 'false');
                }
            }, dialog);
        }
        await page.waitForTimeout(400);
        const name = `studio-${width}x${height}${desktop ? '-desktop' : ''}${dialog ? `-${dialog}` : ''}.png`;
        await page.screenshot({ path: path.join(out, name) });
        console.log(path.join(out, name));
        await page.close();
    }
} finally {
    await studio.stop();
}
