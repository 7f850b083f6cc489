// Reader of show.bin files: parses the bytes of any version into a plain
// structure, checks it for suspicious content, exports it as JSON or CSV and
// formats its values for display. Pure functions, no DOM.
//
//   parseShowBin(bytes)      → {error} or {header, propConfigs, events, eventsOffset, cueBlock, trailingBytes, stats}
//   validateShowBin(parsed)  → [{type: "error" | "warn" | "info", message}]
//   exportAsJSON(parsed)     → object, or null without a successful parse
//   exportAsCSV(parsed)      → text, or null without a successful parse
//
// Nothing here throws on a damaged, truncated or hostile file: failures come
// back as `error`, and everything after a truncation is simply not read. The
// work is bounded by the header's 16-bit event count, not by the file size.

export const MAGIC = 0x5049434f;
export const HEADER_SIZE = 16;
export const TOTAL_PROPS = 224;
export const PROPCFG_SIZE = 8;
export const EVENT_SIZE = 48;
export const LUT_SIZE = TOTAL_PROPS * PROPCFG_SIZE;
export const CUE_BLOCK_SIZE = 32;
export const CUE_MAGIC = 0x31455543;
export const CUE_UNUSED = 0xffffffff;

const CURRENT_VERSION = 3;
const MASK_WORDS = 7;
const CUE_LETTERS = Object.freeze(['A', 'B', 'C', 'D']);

/**
 * Overlapping pairs reported before the overlap check gives up. A hostile
 * file of 65,535 events that all overlap would otherwise ask for two billion
 * comparisons and as many warnings; with the cap the sweep stays bounded
 * (each event meets at most the cap plus one event per prop in the list).
 */
export const MAX_OVERLAP_WARNINGS = 1000;

export const COLOR_ORDER = Object.freeze({ 0: 'GRB', 1: 'RGB', 2: 'BRG', 3: 'RBG', 4: 'GBR', 5: 'BGR' });

export const LED_TYPE = Object.freeze({
    0: 'WS2812B', 1: 'SK6812', 2: 'SK6812_RGBW', 3: 'WS2811', 4: 'WS2813', 5: 'WS2815',
});

const effect = (name, icon, color, usesColor2, extra = {}) => Object.freeze({ name, icon, color, usesColor2, ...extra });

/** Effect code → {name, icon, color (badge), usesColor2[, note]}. */
export const EFFECT = Object.freeze({
    0: effect('OFF', 'fa-circle', '#333333', false),
    1: effect('SOLID', 'fa-square', '#22c55e', false),
    2: effect('FLASH', 'fa-bolt', '#eab308', false),
    3: effect('STROBE', 'fa-burst', '#f97316', false),
    4: effect('RAINBOW', 'fa-rainbow', '#ec4899', false),
    5: effect('RAINBOW_HOLD', 'fa-rainbow', '#a855f7', false, { note: 'Full Spectrum' }),
    6: effect('CHASE', 'fa-person-running', '#3b82f6', false),
    9: effect('WIPE', 'fa-paintbrush', '#06b6d4', false),
    10: effect('SCANNER', 'fa-satellite-dish', '#14b8a6', false),
    11: effect('METEOR', 'fa-meteor', '#8b5cf6', false),
    12: effect('FIRE', 'fa-fire', '#ef4444', false),
    13: effect('HEARTBEAT', 'fa-heart-pulse', '#ec4899', false),
    14: effect('GLITCH', 'fa-bug', '#10b981', true),
    15: effect('ENERGY', 'fa-bolt', '#6366f1', true),
    16: effect('SPARKLE', 'fa-star', '#fbbf24', false),
    17: effect('BREATHE', 'fa-wind', '#0ea5e9', false),
    18: effect('ALTERNATE', 'fa-arrows-rotate', '#f43f5e', true),
});

const has = (table, key) => Object.prototype.hasOwnProperty.call(table, key);

/** The entry of `EFFECT` for a code, or null for codes without one. */
export function effectInfo(code) {
    return has(EFFECT, code) ? EFFECT[code] : null;
}

/** Display name of an effect code: its `EFFECT` name or "UNKNOWN(code)". */
export function effectName(code) {
    const info = effectInfo(code);
    return info ? info.name : `UNKNOWN(${code})`;
}

/** Name of an LED type or colour order code from `table`, "UNKNOWN(code)" for others. */
export function codeName(table, code) {
    return has(table, code) ? table[code] : `UNKNOWN(${code})`;
}

// ---------------------------------------------------------------- parsing

/** A view of the input's bytes, or null for anything that is not bytes. */
function bytesView(bytes) {
    if (bytes instanceof ArrayBuffer) return new DataView(bytes);
    if (ArrayBuffer.isView(bytes)) return new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    return null;
}

function popcount(x) {
    let v = x - ((x >>> 1) & 0x55555555);
    v = (v & 0x33333333) + ((v >>> 2) & 0x33333333);
    return (Math.imul((v + (v >>> 4)) & 0x0f0f0f0f, 0x01010101) >>> 24);
}

function readPropConfigs(view) {
    const out = [];
    for (let i = 0; i < TOTAL_PROPS; i++) {
        const at = HEADER_SIZE + i * PROPCFG_SIZE;
        if (at + PROPCFG_SIZE > view.byteLength) break;
        out.push({
            propId: i + 1,
            ledCount: view.getUint16(at, true),
            ledType: view.getUint8(at + 2),
            colorOrder: view.getUint8(at + 3),
            brightnessCap: view.getUint8(at + 4),
        });
    }
    return out;
}

// Mask words of each parsed event list as one typed array, for the validator:
// copied while reading, so the overlap sweep need not gather them again.
const maskWords = new WeakMap();

function readEvents(view, offset, count) {
    const events = [];
    const fit = Math.max(0, Math.min(count, Math.floor((view.byteLength - offset) / EVENT_SIZE)));
    const words = new Int32Array(fit * MASK_WORDS);
    for (let i = 0; i < count; i++) {
        const at = offset + i * EVENT_SIZE;
        if (at + EVENT_SIZE > view.byteLength) break;
        const propMask = new Array(MASK_WORDS);
        let propCount = 0;
        for (let w = 0; w < MASK_WORDS; w++) {
            const word = view.getUint32(at + 20 + 4 * w, true);
            propMask[w] = word;
            words[i * MASK_WORDS + w] = word;
            propCount += popcount(word);
        }
        events.push({
            index: i + 1,
            start: view.getUint32(at, true),
            dur: view.getUint32(at + 4, true),
            effectCode: view.getUint8(at + 8),
            speed: view.getUint8(at + 9),
            width: view.getUint8(at + 10),
            color1: view.getUint32(at + 12, true),
            color2: view.getUint32(at + 16, true),
            propMask,
            propCount,
        });
    }
    maskWords.set(events, words);
    return events;
}

function readCueBlock(view) {
    const base = view.byteLength - CUE_BLOCK_SIZE;
    if (base < 0 || view.getUint32(base, true) !== CUE_MAGIC) return null;
    const times = {};
    CUE_LETTERS.forEach((letter, k) => {
        const t = view.getUint32(base + 8 + 4 * k, true);
        times[letter] = t === CUE_UNUSED ? null : t;
    });
    return { base, version: view.getUint16(base + 4, true), count: view.getUint16(base + 6, true), times };
}

function statsOf(events, propConfigs, fileSize) {
    let duration = 0;
    for (const e of events) if (e.start + e.dur > duration) duration = e.start + e.dur;
    return {
        totalEvents: events.length,
        duration,
        configuredProps: propConfigs.reduce((n, c) => n + (c.ledCount > 0 ? 1 : 0), 0),
        fileSize,
    };
}

/** Parses the bytes of a show file (ArrayBuffer or any typed array); never throws. */
export function parseShowBin(bytes) {
    try {
        const view = bytesView(bytes);
        if (!view || view.byteLength < HEADER_SIZE) return { error: `File too small (need at least ${HEADER_SIZE} bytes)` };
        const magic = view.getUint32(0, true);
        if (magic !== MAGIC) return { error: `Bad magic. Expected ${fmtHex(MAGIC)}, got ${fmtHex(magic)}.` };
        const version = view.getUint16(4, true);
        const eventCount = view.getUint16(6, true);
        const propConfigs = version === CURRENT_VERSION ? readPropConfigs(view) : [];
        const eventsOffset = version === CURRENT_VERSION ? HEADER_SIZE + LUT_SIZE : HEADER_SIZE;
        const events = readEvents(view, eventsOffset, eventCount);
        const end = eventsOffset + EVENT_SIZE * eventCount;
        return {
            header: { magic, version, eventCount },
            propConfigs,
            events,
            eventsOffset,
            cueBlock: readCueBlock(view),
            trailingBytes: view.byteLength > end ? view.byteLength - end : 0,
            stats: statsOf(events, propConfigs, view.byteLength),
        };
    } catch (err) {
        // Unreachable for byte input; kept so that no caller ever sees a throw.
        return { error: `Cannot read file: ${err && err.message ? err.message : String(err)}` };
    }
}

// ---------------------------------------------------------------- masks

const validPropId = (id) => Number.isInteger(id) && id >= 1 && id <= TOTAL_PROPS;

/** Whether the event's mask includes prop `propId` (1..224). */
export function eventTargetsProp(event, propId) {
    if (!event || !Array.isArray(event.propMask) || !validPropId(propId)) return false;
    const bit = propId - 1;
    return ((event.propMask[bit >>> 5] >>> (bit & 31)) & 1) === 1;
}

/** Prop IDs of the event's mask, ascending. */
export function getTargetedProps(event) {
    const out = [];
    for (let id = 1; id <= TOTAL_PROPS; id++) if (eventTargetsProp(event, id)) out.push(id);
    return out;
}

// ---------------------------------------------------------------- validation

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
    let masks = maskWords.get(events);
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

const isParsed = (parsed) => Boolean(parsed && !parsed.error && parsed.header && Array.isArray(parsed.events));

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

// ---------------------------------------------------------------- export

function exportedEvent(e) {
    return {
        index: e.index,
        start: e.start,
        duration: e.dur,
        effect: effectName(e.effectCode),
        effectCode: e.effectCode,
        color1: fmtRgb(e.color1),
        color2: fmtRgb(e.color2),
        speed: e.speed,
        width: e.width,
        propCount: e.propCount,
    };
}

/** The parsed file as a plain object for JSON (masks left out), or null. */
export function exportAsJSON(parsed) {
    if (!isParsed(parsed)) return null;
    return {
        header: parsed.header,
        cueBlock: parsed.cueBlock ?? null,
        propConfigs: (parsed.propConfigs || []).filter((c) => c.ledCount > 0),
        events: parsed.events.map(exportedEvent),
    };
}

export const CSV_COLUMNS = Object.freeze([
    'Index', 'Start (ms)', 'Duration (ms)', 'Effect', 'Color 1', 'Color 2', 'Speed', 'Width', 'Prop Count',
]);

/** One CSV field: quoted (quotes doubled) when it holds a comma, quote or line break. */
export function csvField(value) {
    const text = String(value);
    return /[",\r\n]/.test(text) ? `"${text.replace(/"/g, '""')}"` : text;
}

/** The events as CSV: a title line and one line per event, "\n" between lines, none at the end. */
export function exportAsCSV(parsed) {
    if (!isParsed(parsed)) return null;
    const lines = [CSV_COLUMNS.map(csvField).join(',')];
    for (const e of parsed.events) {
        const x = exportedEvent(e);
        lines.push([x.index, x.start, x.duration, x.effect, x.color1, x.color2, x.speed, x.width, x.propCount]
            .map(csvField).join(','));
    }
    return lines.join('\n');
}

// ---------------------------------------------------------------- formatting

const wholeMs = (ms) => (Number.isFinite(ms) && ms > 0 ? Math.floor(ms) : 0);
const two = (n) => String(n).padStart(2, '0');

/** "0x" + the value as unsigned 32-bit upper-case hexadecimal, zero-padded to `width` digits. */
export function fmtHex(value, width = 8) {
    return `0x${(Number(value) >>> 0).toString(16).toUpperCase().padStart(width, '0')}`;
}

/** "#RRGGBB" of the low 24 bits. */
export function fmtRgb(value) {
    return `#${((Number(value) >>> 0) & 0xffffff).toString(16).toUpperCase().padStart(6, '0')}`;
}

/** M:SS.hh (61250 → "1:01.25"). */
export function fmtTime(ms) {
    const t = wholeMs(ms);
    return `${Math.floor(t / 60000)}:${two(Math.floor(t / 1000) % 60)}.${two(Math.floor((t % 1000) / 10))}`;
}

/** M:SS (61250 → "1:01"). */
export function fmtDuration(ms) {
    const t = wholeMs(ms);
    return `${Math.floor(t / 60000)}:${two(Math.floor(t / 1000) % 60)}`;
}

/** "B", "KB" with one decimal or "MB" with two (1856 → "1.8 KB"). */
export function fmtBytes(count) {
    const n = Number(count) || 0;
    if (n < 1024) return `${n} B`;
    if (n < 1048576) return `${(n / 1024).toFixed(1)} KB`;
    return `${(n / 1048576).toFixed(2)} MB`;
}
