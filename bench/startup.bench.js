#!/usr/bin/env node
// Start-up benchmark: time from navigation to the first render of the studio
// page in Chromium, read from the page's own performance timeline (navigation
// start is 0; the page marks "glowbard:first-render" at the end of its first
// render). Measured in one run, loads interleaved so that the machine's load
// falls on all alike:
//   blank     a page with nothing but a title from the same server (the floor:
//             the navigation itself), its load event as the figure
//   shipped   frontend/app.html, the bundle of the build that ships
//   source    frontend/index.html, the plain modules of development
// Also shown: the page's own start-up code ("glowbard:start" to the first
// render) and the number of requests each page made.
//
// Usage: node bench/startup.bench.js [--runs N]
// Needs Debian's chromium (/usr/bin/chromium), playwright-core and the built
// front end (npm run build:frontend: the bundle and app.html).

import fs from 'node:fs';
import path from 'node:path';

import { FRONTEND, startStudio } from '../tests/e2e/harness.js';

const argRuns = process.argv.indexOf('--runs');
const RUNS = argRuns > 0 ? Number(process.argv[argRuns + 1]) : 15;
const TARGET_RATIO = 2;

if (!fs.existsSync(path.join(FRONTEND, 'app.html'))) {
    console.error('frontend/app.html is missing: build the front end first (npm run build:frontend)');
    process.exit(2);
}

const median = (xs) => {
    const s = [...xs].sort((a, b) => a - b);
    return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};

const PAGES = [
    { name: 'blank', path: '/blank.html' },
    { name: 'shipped (app.html)', path: '/app.html' },
    { name: 'source (index.html)', path: '/index.html' },
];

async function load(page, url, blank) {
    await page.goto(url);
    if (blank) {
        return page.evaluate(() => ({
            firstRender: performance.getEntriesByType('navigation')[0].loadEventEnd,
            requests: performance.getEntriesByType('resource').length + 1,
        }));
    }
    await page.waitForFunction(() => document.documentElement.dataset.ready === 'true');
    return page.evaluate(() => {
        const mark = performance.getEntriesByName('glowbard:first-render')[0];
        const begin = performance.getEntriesByName('glowbard:start')[0];
        const resources = performance.getEntriesByType('resource').filter((r) => r.startTime <= mark.startTime);
        return { firstRender: mark.startTime, startup: mark.startTime - begin.startTime, requests: resources.length + 1 };
    });
}

const studio = await startStudio({ memory: true });
try {
    const page = await studio.context.newPage();
    const samples = new Map(PAGES.map((p) => [p.name, []]));
    // The first round warms the browser's own caches (not the page's: the
    // server sends no-store); it is not counted.
    for (let i = 0; i <= RUNS; i++) {
        for (const p of PAGES) {
            const t = await load(page, `${studio.url}${p.path}?run=${i}`, p.name === 'blank');
            if (i > 0) samples.get(p.name).push(t);
        }
    }
    const blank = median(samples.get('blank').map((s) => s.firstRender));
    console.log(`navigation -> first render, median of ${RUNS} loads each (files from memory over 127.0.0.1, no browser cache):`);
    console.table(PAGES.map((p) => {
        const xs = samples.get(p.name);
        const first = median(xs.map((s) => s.firstRender));
        return {
            page: p.name,
            'median ms': first.toFixed(1),
            'min ms': Math.min(...xs.map((s) => s.firstRender)).toFixed(1),
            'start-up code ms': xs[0].startup === undefined ? '' : median(xs.map((s) => s.startup)).toFixed(1),
            requests: xs[xs.length - 1].requests,
            'x blank': (first / blank).toFixed(2),
        };
    }));
    const shipped = median(samples.get(PAGES[1].name).map((s) => s.firstRender));
    const met = shipped <= TARGET_RATIO * blank;
    console.log(`shipped page <= ${TARGET_RATIO} x blank page: ${met ? 'met' : 'NOT met'} (${(shipped / blank).toFixed(2)} x)`);
    process.exitCode = met ? 0 : 1;
} finally {
    await studio.stop();
}
