#!/usr/bin/env node
// show.bin reader benchmark in Chromium: parse + validate a file of 65,535
// events made by the real generator (56 tracks of back-to-back clips on disjoint
// props: the overlap sweep meets ~56 running events at every step),
// side by side with its baseline, one pass that only reads every 32-bit word
// of the same file through a DataView (the least any one-pass reader costs).
// With the dialog built, also the time from bytes to the drawn dialog.
//
//   node bench/show-bin.bench.js [--runs 15]
//
// Needs /usr/bin/chromium, playwright-core and the built front end
// (scripts/build.sh: the generator's WebAssembly module).

import os from 'node:os';

import { startStudio } from '../tests/e2e/harness.js';
import { compileShow } from '../tests/js/fixtures/showBin.js';
import { largeShow } from '../tests/js/fixtures/showDocs.js';

const argRuns = process.argv.indexOf('--runs');
const RUNS = argRuns > 0 ? Number(process.argv[argRuns + 1]) : 15;
const TARGET_MS = 50;

const doc = largeShow({ tracks: 56, clipsPerTrack: 1023 });
// Four props per track, none shared: a clean show without warnings.
doc.propGroups.forEach((g, i) => { g.ids = `${i * 4 + 1}-${i * 4 + 4}`; });
// Fifteen more back-to-back clips make the count the format's limit.
const clips = doc.tracks[1].clips;
for (let k = 0; k < 15; k++) {
    const last = clips[clips.length - 1];
    clips.push({ ...last, id: `x${k}`, startTime: last.startTime + last.duration, duration: 100 });
}
const { bytes, eventCount } = await compileShow(doc);
if (eventCount !== 65535) throw new Error(`expected 65535 events, got ${eventCount}`);

const studio = await startStudio();
try {
    const page = await studio.open();
    const result = await page.evaluate(async ({ b64, runs }) => {
        const parser = await import('/src/core/showBinParser.js');
        const file = Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
        const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
        const baseline = [];
        const parse = [];
        const total = [];
        let warnings = 0;
        let sink = 0;
        for (let i = 0; i <= runs; i++) {
            let t = performance.now();
            const view = new DataView(file.buffer);
            for (let at = 0; at + 4 <= file.length; at += 4) sink = (sink + view.getUint32(at, true)) >>> 0;
            const b = performance.now() - t;
            t = performance.now();
            const parsed = parser.parseShowBin(file);
            const p = performance.now() - t;
            warnings = parser.validateShowBin(parsed).length;
            const all = performance.now() - t;
            if (i > 0) { // the first run compiles the code
                baseline.push(b);
                parse.push(p);
                total.push(all);
            }
        }
        return { baseline: median(baseline), parse: median(parse), total: median(total), best: Math.min(...total), warnings, sink };
    }, { b64: Buffer.from(bytes).toString('base64'), runs: RUNS });

    console.log(`show.bin: ${eventCount} events, ${(bytes.length / 1e6).toFixed(2)} MB, median of ${RUNS} runs in Chromium`);
    console.table([
        { step: 'baseline: read every word once', 'median ms': result.baseline.toFixed(1) },
        { step: 'parseShowBin', 'median ms': result.parse.toFixed(1) },
        { step: 'parseShowBin + validateShowBin', 'median ms': result.total.toFixed(1), 'best ms': result.best.toFixed(1) },
    ]);
    console.log(`parse + validate / baseline: ${(result.total / result.baseline).toFixed(1)}x; warnings: ${result.warnings}`);

    // The dialog: a file dropped until the next frame after everything is drawn.
    const dialog = await page.evaluate(async ({ b64, runs }) => {
        const data = Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
        (await import('/src/main.js')).openBinaryInspector();
        const zone = document.getElementById('inspector-drop-zone');
        const status = document.getElementById('inspector-status-text');
        const times = [];
        for (let i = 0; i <= runs; i++) {
            const dt = new DataTransfer();
            dt.items.add(new File([data], `run${i}.bin`));
            status.textContent = '';
            const t = performance.now();
            zone.dispatchEvent(new DragEvent('drop', { dataTransfer: dt, bubbles: true, cancelable: true }));
            while (!status.textContent.startsWith('Parsed')) await new Promise((r) => setTimeout(r, 0));
            await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
            if (i > 0) times.push(performance.now() - t);
        }
        times.sort((a, b) => a - b);
        return { median: times[Math.floor(times.length / 2)], rows: document.querySelectorAll('#inspector-events-table tbody tr').length };
    }, { b64: Buffer.from(bytes).toString('base64'), runs: Math.min(RUNS, 7) });
    console.log(`dialog: drop to drawn frame (read, parse, validate, ${dialog.rows} table rows, Play view) median ${dialog.median.toFixed(1)} ms`);
    console.log(`target <= ${TARGET_MS} ms: ${result.total <= TARGET_MS ? 'met' : 'NOT met'}`);
    const load = os.loadavg()[0];
    if (load > os.cpus().length) {
        console.log(`(load average ${load.toFixed(1)} on ${os.cpus().length} cores: medians include waiting for a core; the best run is closer to the real cost)`);
    }
    process.exitCode = result.total <= TARGET_MS ? 0 : 1;
} finally {
    await studio.stop();
}
