#!/usr/bin/env node
// Start-up benchmark: time from navigation to the first render of the studio
// page in Chromium (all of the application's start-up plus the first frame),
// read from the page's own performance timeline (navigation start is 0, the
// page marks "glowbard:first-render" at the end of the first render). Also
// shown: the share of the page's own start-up code ("glowbard:start" to the
// first render); the rest is fetching and parsing files from the test server.
//
// Usage: node bench/startup.bench.js [--runs N]
// Needs Debian's chromium (/usr/bin/chromium) and the playwright-core package,
// and the built front end (npm run build:frontend).

import { startStudio } from '../tests/e2e/harness.js';

const argRuns = process.argv.indexOf('--runs');
const RUNS = argRuns > 0 ? Number(process.argv[argRuns + 1]) : 15;
const TARGET_MS = 300;

const median = (xs) => {
    const s = [...xs].sort((a, b) => a - b);
    return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};

const studio = await startStudio({ memory: true });
try {
    const page = await studio.context.newPage();
    const samples = [];
    // The first load warms the browser's own caches (not the page's: the
    // server sends no-store); it is not counted.
    for (let i = 0; i <= RUNS; i++) {
        await page.goto(`${studio.url}/?run=${i}`);
        await page.waitForFunction(() => document.documentElement.dataset.ready === 'true');
        const t = await page.evaluate(() => {
            const mark = performance.getEntriesByName('glowbard:first-render')[0];
            const begin = performance.getEntriesByName('glowbard:start')[0];
            const nav = performance.getEntriesByType('navigation')[0];
            return { firstRender: mark.startTime, startup: mark.startTime - begin.startTime, domContentLoaded: nav.domContentLoadedEventEnd };
        });
        if (i > 0) samples.push(t);
    }
    const first = samples.map((s) => s.firstRender);
    const dcl = samples.map((s) => s.domContentLoaded);
    const med = median(first);
    console.log(`navigation -> first render, ${RUNS} loads (files from memory over 127.0.0.1, no browser cache):`);
    console.log(`  median ${med.toFixed(1)} ms   min ${Math.min(...first).toFixed(1)} ms   max ${Math.max(...first).toFixed(1)} ms`);
    console.log(`  of which start-up code (init and first render) median ${median(samples.map((s) => s.startup)).toFixed(1)} ms`);
    console.log(`  DOMContentLoaded median ${median(dcl).toFixed(1)} ms`);
    console.log(`  target < ${TARGET_MS} ms: ${med < TARGET_MS ? 'met' : 'NOT met'}`);
    process.exitCode = med < TARGET_MS ? 0 : 1;
} finally {
    await studio.stop();
}
