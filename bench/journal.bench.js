#!/usr/bin/env node
// Benchmark of the recovery journal on a large show (node, same engine as the
// page): 10,000 LED clips on 10 tracks. Side by side in one run:
//   - a one-clip edit as the timeline controller makes it, alone, and the same
//     edit followed by the journal's write (differences, record, an in-memory
//     store that keeps the text): the main-thread cost the journal adds;
//   - bytes written for a one-clip edit and for a drag of 200 clips;
//   - reading back (recovery) a journal of a 10,000-clip snapshot and 200 edits.
// Targets: ≤ 1 ms added per edit (median), ≤ 4 KB per one-clip edit, ≤ 40 KB
// per 200-clip drag, recovery ≤ 300 ms.
//
// Usage: node bench/journal.bench.js [--runs N] [--tracks N (10; 1 puts all 10,000 clips on one track)]

import { performance } from 'node:perf_hooks';

import { StateManager, createInitialState } from '../frontend/src/core/StateManager.js';
import { readJournal } from '../frontend/src/core/journalFormat.js';
import { RecoveryJournal } from '../frontend/src/services/RecoveryJournal.js';
import { TimelineController } from '../frontend/src/controllers/TimelineController.js';

const argRuns = process.argv.indexOf('--runs');
const RUNS = argRuns > 0 ? Number(process.argv[argRuns + 1]) : 200;
const argTracks = process.argv.indexOf('--tracks');
const TRACKS = argTracks > 0 ? Number(process.argv[argTracks + 1]) : 10;
const PER_TRACK = Math.round(10000 / TRACKS);

function bigState() {
    const s = createInitialState();
    s.project.tracks = Array.from({ length: TRACKS }, (_, t) => ({
        id: `t${t}`, type: 'led', label: `Track ${t}`, groupId: 'g_all',
        clips: Array.from({ length: PER_TRACK }, (_, k) => ({
            id: `c${t}_${k}`, type: 'chase', startTime: k * 3000, duration: 2500,
            props: { color: '#00ff00', color2: '#0000ff', speed: 1.5, width: 0.1 },
        })),
    }));
    s.isDirty = true;
    return s;
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const p95 = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length * 0.95)];

const quiet = { warning() {}, handle() {}, success() {}, showToast() {} };

// The edit of one clip as the inspector makes it: the timeline controller's updateClip.
function editOne(controller, k) {
    const t = k % TRACKS;
    const i = (k * 37) % PER_TRACK;
    const clip = controller.stateManager.get('project.tracks')[t].clips[i];
    controller.updateClip(clip.id, { startTime: clip.startTime + 1 });
}

function memoryStore() {
    const files = new Map();
    return {
        files,
        written: 0,
        async append(id, text) { this.written += text.length; files.set(id, (files.get(id) || '') + text); },
        async replace(id, text) { this.written += text.length; files.set(id, text); },
        async remove(id) { files.delete(id); },
        async putAudio() {},
    };
}

async function main() {
    // Alone.
    const plain = new TimelineController(new StateManager(bigState()), quiet);
    const alone = [];
    for (let k = 0; k < RUNS; k++) {
        const t0 = performance.now();
        editOne(plain, k);
        alone.push(performance.now() - t0);
    }

    // With the journal written after each edit.
    const stateManager = new StateManager(bigState());
    const controller = new TimelineController(stateManager, quiet);
    const store = memoryStore();
    const journal = new RecoveryJournal({ stateManager, store, setTimer: () => 1, clearTimer: () => {} }).start();
    await journal.flush(); // the first snapshot
    const snapshotBytes = store.written;
    const journaled = [];
    const bytes = [];
    for (let k = 0; k < RUNS; k++) {
        const before = store.written;
        const t0 = performance.now();
        editOne(controller, k);
        await journal.flush();
        journaled.push(performance.now() - t0);
        bytes.push(store.written - before);
    }

    // A drag of 200 selected clips, released: the controller's commitDrag.
    const before = store.written;
    const tracks = stateManager.get('project.tracks');
    const dragged = Array.from({ length: 200 }, (_, k) => {
        const clip = tracks[k % TRACKS].clips[(k * 13) % PER_TRACK];
        return { id: clip.id, trackId: tracks[k % TRACKS].id, start: clip.startTime + 250, duration: clip.duration };
    });
    controller.commitDrag({ dragged, mode: 'move', pressedTrackId: tracks[0].id });
    await journal.flush();
    const dragBytes = store.written - before;

    // Recovery of what is there now.
    const text = store.files.get(journal.id);
    const reads = [];
    let info = null;
    for (let k = 0; k < 5; k++) {
        const t0 = performance.now();
        info = readJournal(text);
        reads.push(performance.now() - t0);
    }

    const addedMedian = median(journaled) - median(alone);
    const rows = [
        ['one-clip edit, alone (median / p95)', `${median(alone).toFixed(3)} / ${p95(alone).toFixed(3)} ms`, ''],
        ['one-clip edit + journal write (median / p95)', `${median(journaled).toFixed(3)} / ${p95(journaled).toFixed(3)} ms`, ''],
        ['added by the journal (median)', `${addedMedian.toFixed(3)} ms`, '≤ 1 ms'],
        ['bytes per one-clip edit (median)', `${median(bytes)} B`, '≤ 4096 B'],
        ['bytes for a 200-clip drag', `${dragBytes} B`, '≤ 40960 B'],
        ['first snapshot', `${(snapshotBytes / 1024 / 1024).toFixed(2)} MB`, ''],
        [`recovery of ${TRACKS * PER_TRACK} clips, ${info.records} records (median)`, `${median(reads).toFixed(1)} ms`, '≤ 300 ms'],
    ];
    for (const [what, value, target] of rows) console.log(`${what.padEnd(52)} ${value.padStart(20)}  ${target}`);
    if (info.problem) throw new Error(`recovery stopped: ${info.problem.message}`);
}

main().catch((e) => {
    console.error(e);
    process.exit(1);
});
