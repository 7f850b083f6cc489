// Checks of a parsed show.bin (the warnings of `validateShowBin`), in a fixed
// order: another version, overlapping events that share props (one sweep in
// time order), events of no length or without props, props targeted but
// without LEDs. Re-exported by showBinParser.js.

import { CURRENT_VERSION, MASK_WORDS, TOTAL_PROPS, maskWordsOf, popcount } from './showBinFormat.js';

/**
 * Overlapping pairs reported before the overlap check gives up. A hostile
 * file of 65,535 events that all overlap would otherwise ask for two billion
 * comparisons and as many warnings; with the cap the sweep stays bounded
 * (each event meets at most the cap plus one event per prop in the list).
 */
export const MAX_OVERLAP_WARNINGS = 1000;

// Positions of the events sorted by start, ties in file order: a stable
// radix sort on the 32-bit start in two 16-bit passes (linear, where a
// comparison sort of 65,535 objects costs several times more). Starts that
// are not 32-bit whole numbers (hand-made input) take a comparison sort.
function timeOrder(events) {
    const n = events.length;
    const starts = new Uint32Array(n);
    for (let pos = 0; pos < n; pos++) {
        const s = events[pos].start;
        if (!(s >= 0 && s <= 0xffffffff && Math.floor(s) === s)) {
            return Int32Array.from(events.map((e, p) => p).sort((x, y) => events[x].start - events[y].start || x - y));
        }
        starts[pos] = s;
    }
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
    return order;
}

function maskedAt(masks, at) {
    for (let w = 0; w < MASK_WORDS; w++) if (masks[at + w] !== 0) return true;
    return false;
}

function overlapMessage(a, b, end, shared) {
    let message = `Events ${a.index} and ${b.index} overlap (${end}ms > ${b.start}ms)`;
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
// by the warning cap. Masks and ends are read from typed arrays.
function overlapWarnings(events, out) {
    const n = events.length;
    let masks = maskWordsOf(events);
    if (!masks || masks.length !== n * MASK_WORDS) {
        masks = new Int32Array(n * MASK_WORDS);
        for (let pos = 0; pos < n; pos++) {
            const words = events[pos].propMask || [];
            for (let w = 0; w < MASK_WORDS; w++) masks[pos * MASK_WORDS + w] = words[w];
        }
    }
    const ends = new Float64Array(n);
    for (let pos = 0; pos < n; pos++) ends[pos] = events[pos].start + events[pos].dur;
    const propEnd = new Float64Array(TOTAL_PROPS); // latest end of an event on each prop so far
    let anyEnd = -1; // latest end of any event so far
    let unmaskedEnd = -1; // latest end of an event without props so far
    let running = []; // events in the order they became active; ended ones dropped when compacted
    let compactAt = 1024;
    let reported = 0;

    for (const pos of timeOrder(events)) {
        // A record of length 0 plays at no moment: it overlaps nothing.
        if (!(events[pos].dur > 0)) continue;
        const start = events[pos].start;
        const m = pos * MASK_WORDS;
        let masked = false;
        let meets = unmaskedEnd > start;
        for (let w = 0; w < MASK_WORDS; w++) {
            let x = masks[m + w];
            if (x === 0) continue;
            masked = true;
            while (x !== 0 && !meets) {
                if (propEnd[32 * w + 31 - Math.clz32(x & -x)] > start) meets = true;
                x &= x - 1;
            }
        }
        if (!masked && anyEnd > start) meets = true;
        if (meets) {
            running = running.filter((p) => ends[p] > start);
            for (const other of running) {
                const o = other * MASK_WORDS;
                let shared = null;
                if (masked && maskedAt(masks, o)) {
                    shared = 0;
                    for (let w = 0; w < MASK_WORDS; w++) {
                        const x = masks[o + w] & masks[m + w];
                        if (x !== 0) shared += popcount(x >>> 0);
                    }
                    if (shared === 0) continue;
                }
                out.push({ type: 'warn', message: overlapMessage(events[other], events[pos], ends[other], shared) });
                if (++reported >= MAX_OVERLAP_WARNINGS) {
                    out.push({ type: 'warn', message: `Overlap check stopped after ${MAX_OVERLAP_WARNINGS} overlapping pairs` });
                    return;
                }
            }
        }
        const end = ends[pos];
        running.push(pos);
        if (running.length >= compactAt) {
            running = running.filter((p) => ends[p] > start);
            compactAt = Math.max(1024, 2 * running.length);
        }
        if (end > anyEnd) anyEnd = end;
        if (!masked) {
            if (end > unmaskedEnd) unmaskedEnd = end;
            continue;
        }
        for (let w = 0; w < MASK_WORDS; w++) {
            let x = masks[m + w];
            while (x !== 0) {
                const id = 32 * w + 31 - Math.clz32(x & -x);
                if (end > propEnd[id]) propEnd[id] = end;
                x &= x - 1;
            }
        }
    }
}

function unconfiguredPropWarnings(parsed, out) {
    const ledCount = new Map(parsed.propConfigs.map((c) => [c.propId, c.ledCount]));
    const seen = new Array(MASK_WORDS).fill(0);
    let remaining = TOTAL_PROPS;
    for (const e of parsed.events) {
        for (let w = 0; w < MASK_WORDS; w++) {
            let fresh = ((e.propMask ? e.propMask[w] : 0) & ~seen[w]) >>> 0;
            seen[w] = (seen[w] | fresh) >>> 0;
            while (fresh !== 0) {
                const bit = 31 - Math.clz32(fresh & -fresh);
                fresh = (fresh & (fresh - 1)) >>> 0;
                remaining--;
                const id = 32 * w + bit + 1;
                if (!(ledCount.get(id) > 0)) out.push({ type: 'warn', message: `Prop ${id} is targeted but has 0 LEDs configured` });
            }
        }
        if (remaining === 0) break;
    }
}

export const isParsed = (parsed) => Boolean(parsed && !parsed.error && parsed.header && Array.isArray(parsed.events));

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
    overlapWarnings(parsed.events, out);
    for (const e of parsed.events) {
        if (e.dur === 0) out.push({ type: 'warn', message: `Event ${e.index} has 0 duration` });
        if (e.propCount === 0) out.push({ type: 'warn', message: `Event ${e.index} targets no props` });
    }
    unconfiguredPropWarnings({ ...parsed, propConfigs: parsed.propConfigs || [] }, out);
    return out;
}
