#!/usr/bin/env node
// Makes frontend/manual-screenshot.png, the picture of the studio that the
// user manual shows: the running page in Chromium at 1280x800 with a small
// demonstration show (six LED tracks of effects, field preview) at 4 s.
//
// Usage: node scripts/manual-screenshot.js   (needs /usr/bin/chromium and a built front end)

import path from 'node:path';
import { startStudio, FRONTEND } from '../tests/e2e/harness.js';
import { largeShow } from '../tests/js/fixtures/showDocs.js';

const doc = largeShow({ tracks: 6, clipsPerTrack: 24 });
doc.name = 'Demo Show';
doc.settings.showDuration = 15000;
doc.duration = 15000;

const studio = await startStudio();
try {
    const page = await studio.open({ viewport: { width: 1280, height: 800 } });
    await page.evaluate(async (project) => {
        const { app } = window;
        app.stateManager.set('project', project);
        app.stateManager.set('ui.previewMode', 'field');
        app.stateManager.set('playback.currentTime', 4000);
        app.frames.flushNow();
    }, doc);
    await page.waitForTimeout(600);
    const file = path.join(FRONTEND, 'manual-screenshot.png');
    await page.screenshot({ path: file });
    console.log(`wrote ${file}`);
} finally {
    await studio.stop();
}
