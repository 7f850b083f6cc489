// Checks of a parsed show.bin (the warnings of `validateShowBin`), in a fixed
// order: another version, overlapping events that share props (one sweep in
// time order), events of no length or without props, props targeted but
// without LEDs. Re-exported by showBinParser.js.

import {
    CURRENT_VERSION, EVENT_FIELD, EVENT_WORDS, MASK_WORDS, TOTAL_PROPS, eventNumber, eventTableOfList, popcount,
} from './showBinFormat.js';

/**
 * Overlapping pairs reported before the overlap check gives up. A hostile
 * file of 65,535 events that all overlap would otherwise ask for two billion
 * comparisons and as many warnings; with the cap the sweep stays bounded
 * (each event meets at most the cap plus one event per prop in the list).
 */
export const MAX_OVERLAP_WARNINGS = 1000;

// Positions of the events sorted by start, ties in file order: a stable
// radix sort on the 32-bit start in two 16-bit passes (linear, where a
// comparison sort of 65,535 events costs several times more).
function timeOrder(table) {
    const n = table.count;
    const starts = new Uint32Array(n);
    for (let pos = 0; pos < n; pos++) starts[pos] = table.words[pos * EVENT_WORDS + EVENT_FIELD.start];
    let order = new Int32Array(n);
    for (let pos = 0; pos < n; pos++) order[pos] = pos;
    let next = new Int32Array(n);
    const counts = new Int32Array(65537);
    for (const shift of [0, 16]) {
        counts.fill(0);
        for (let k = 0; k < n; k++) counts[((starts[order[k]] >>> shift) & 0xffff) + 1]++;
        for (let d = 1; d <= 65536; d++) counts[d] += counts[d - 1];
        for (let k = 0; k < n; k++) {
            const pos = order[k];
            next[counts[(starts[pos] >>> shift) & 0xffff]++] = pos;
        }
        [order, next] = [next, order];
    }
    return { order, starts };
}

function maskedAt(masks, at) {
    for (let w = 0; w < MASK_WORDS; w++) if (masks[at + w] !== 0) return true;
    return false;
}

function overlapMessage(table, a, b, end, start, shared) {
    let message = `Events ${eventNumber(table, a)} and ${eventNumber(table, b)} overlap (${end}ms > ${start}ms)`;
    if (shared !== null) message += ` and share ${shared} prop${shared === 1 ? '' : 's'}`;
    return message;
}

// Sweep in time order: each event is compared only with the events that have
// not ended when it starts, and reported against them in the order they
// became active. Events arrive by start time, so an earlier event is still
// running at `start` exactly when its end lies beyond it: the latest end per
// prop (and over events without props) tells at once whether the next event
// meets any running one. Only then are the running events compared one by
// one, and each such event yields a warning, so the pairwise work is bounded
// by the warning cap. Everything is read from the table's typed columns.
function overlapWarnings(table, out) {
    const n = table.count;
    const { order, starts } = timeOrder(table);
    // Signed words: bit operations on them stay in 32-bit integers.
    const words = new Int32Array(table.words.buffer, table.words.byteOffset, table.words.length);
    const ends = new Float64Array(n);
    for (let pos = 0; pos < n; pos++) ends[pos] = starts[pos] + (words[pos * EVENT_WORDS + EVENT_FIELD.dur] >>> 0);
    const propEnd = new Float64Array(TOTAL_PROPS); // latest end of an event on each prop so far
    let anyEnd = -1; // latest end of any event so far
    let unmaskedEnd = -1; // latest end of an event without props so far
    let running = []; // events in the order they became active; ended ones dropped when compacted
    let compactAt = 1024;
    let reported = 0;

    for (const pos of order) {
        const start = starts[pos];
        const end = ends[pos];
        // A record of length 0 plays at no moment: it overlaps nothing.
        if (!(end > start)) continue;
        const m = pos * EVENT_WORDS + EVENT_FIELD.mask;
        let masked = false;
        let meets = unmaskedEnd > start;
        // One pass over the event's props: whether one of them is still lit
        // at `start`, and this event's end recorded for each.
        for (let w = 0; w < MASK_WORDS; w++) {
            let x = words[m + w];
            if (x === 0) continue;
            masked = true;
            while (x !== 0) {
                const id = 32 * w + 31 - Math.clz32(x & -x);
                if (propEnd[id] > start) meets = true;
                if (end > propEnd[id]) propEnd[id] = end;
                x &= x - 1;
            }
        }
        if (!masked && anyEnd > start) meets = true;
        if (meets) {
            running = running.filter((p) => ends[p] > start);
            for (const other of running) {
                const o = other * EVENT_WORDS + EVENT_FIELD.mask;
                let shared = null;
                if (masked && maskedAt(words, o)) {
                    shared = 0;
                    for (let w = 0; w < MASK_WORDS; w++) {
                        const x = words[o + w] & words[m + w];
                        if (x !== 0) shared += popcount(x >>> 0);
                    }
                    if (shared === 0) continue;
                }
                out.push({ type: 'warn', message: overlapMessage(table, other, pos, ends[other], start, shared) });
                if (++reported >= MAX_OVERLAP_WARNINGS) {
                    out.push({ type: 'warn', message: `Overlap check stopped after ${MAX_OVERLAP_WARNINGS} overlapping pairs` });
                    return;
                }
            }
        }
        running.push(pos);
        if (running.length >= compactAt) {
            running = running.filter((p) => ends[p] > start);
            compactAt = Math.max(1024, 2 * running.length);
        }
        if (end > anyEnd) anyEnd = end;
        if (!masked && end > unmaskedEnd) unmaskedEnd = end;
    }
}

// Props that events target but that have no LEDs, in the order the file
// first targets them. The union of all masks comes first (one plain pass); the
// first-use order is looked for only when some targeted prop lacks LEDs.
function unconfiguredPropWarnings(table, propConfigs, out) {
    const ledCount = new Map(propConfigs.map((c) => [c.propId, c.ledCount]));
    const words = table.words;
    const union = new Int32Array(MASK_WORDS);
    for (let at = EVENT_FIELD.mask; at < words.length; at += EVENT_WORDS) {
        for (let w = 0; w < MASK_WORDS; w++) union[w] |= words[at + w];
    }
    const lacking = new Int32Array(MASK_WORDS);
    let any = false;
    for (let w = 0; w < MASK_WORDS; w++) {
        for (let x = union[w]; x !== 0; x &= x - 1) {
            const bit = 31 - Math.clz32(x & -x);
            if (!(ledCount.get(32 * w + bit + 1) > 0)) {
                lacking[w] |= 1 << bit;
                any = true;
            }
        }
    }
    if (!any) return;
    for (let at = EVENT_FIELD.mask; at < words.length; at += EVENT_WORDS) {
        for (let w = 0; w < MASK_WORDS; w++) {
            let fresh = words[at + w] & lacking[w];
            lacking[w] &= ~fresh;
            for (; fresh !== 0; fresh &= fresh - 1) {
                const bit = 31 - Math.clz32(fresh & -fresh);
                out.push({ type: 'warn', message: `Prop ${32 * w + bit + 1} is targeted but has 0 LEDs configured` });
            }
        }
    }
}

/** Whether `parsed` is a successful parse result (the reader's, or one made by hand with an event list). */
export const isParsed = (parsed) => Boolean(parsed && !parsed.error && parsed.header
    && (parsed.table ? Number.isInteger(parsed.table.count) : Array.isArray(parsed.events)));

/** Warnings about the parsed file, in a fixed order; empty when nothing is found. */
export function validateShowBin(parsed) {
    if (!isParsed(parsed)) {
        return [{ type: 'error', message: parsed && parsed.error ? parsed.error : 'No data to validate' }];
    }
    const out = [];
    const version = parsed.header.version;
    if (version !== CURRENT_VERSION) {
        out.push({ type: 'info', message: `File uses version ${version}. V3 features not available.` });
    }
    const table = parsed.table || eventTableOfList(parsed.events);
    overlapWarnings(table, out);
    const words = table.words;
    for (let pos = 0; pos < table.count; pos++) {
        const at = pos * EVENT_WORDS;
        if (words[at + EVENT_FIELD.dur] === 0) out.push({ type: 'warn', message: `Event ${eventNumber(table, pos)} has 0 duration` });
        if (!maskedAt(words, at + EVENT_FIELD.mask)) out.push({ type: 'warn', message: `Event ${eventNumber(table, pos)} targets no props` });
    }
    unconfiguredPropWarnings(table, parsed.propConfigs || [], out);
    return out;
}
