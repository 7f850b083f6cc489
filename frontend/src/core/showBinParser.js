// Reader of show.bin files: parses the bytes of any version into a plain
// structure, checks it for suspicious content, exports it as JSON or CSV and
// formats its values for display. Pure functions, no DOM.
//
//   parseShowBin(bytes)      → {error} or {header, propConfigs, table, events, eventsOffset, cueBlock, trailingBytes, stats}
//                              (`table`: the event records' words, see showBinFormat.js;
//                              `events`: the same as objects, built on first read)
//   validateShowBin(parsed)  → [{type: "error" | "warn" | "info", message}]
//   exportAsJSON(parsed)     → object, or null without a successful parse
//   exportAsCSV(parsed)      → text, or null without a successful parse
//
// Nothing here throws on a damaged, truncated or hostile file: failures come
// back as `error`, and everything after a truncation is simply not read. The
// work is bounded by the header's 16-bit event count, not by the file size.

import {
    CUE_BLOCK_SIZE, CUE_LETTERS, CUE_MAGIC, CUE_UNUSED, CURRENT_VERSION, EVENT_SIZE, HEADER_SIZE, LUT_SIZE, MAGIC,
    EVENT_FIELD, EVENT_WORDS, PROPCFG_SIZE, TOTAL_PROPS, effectName, fmtHex, fmtRgb, popcount,
} from './showBinFormat.js';
import { isParsed } from './showBinValidation.js';

export {
    MAGIC, HEADER_SIZE, TOTAL_PROPS, PROPCFG_SIZE, EVENT_SIZE, LUT_SIZE, CUE_BLOCK_SIZE, CUE_MAGIC, CUE_UNUSED,
    COLOR_ORDER, LED_TYPE, EFFECT, effectInfo, effectName, codeName, fmtHex, fmtRgb, fmtBytes,
} from './showBinFormat.js';
export { validateShowBin, MAX_OVERLAP_WARNINGS } from './showBinValidation.js';

// ---------------------------------------------------------------- parsing

/** A view of the input's bytes, or null for anything that is not bytes. */
function bytesView(bytes) {
    if (bytes instanceof ArrayBuffer) return new DataView(bytes);
    if (ArrayBuffer.isView(bytes)) return new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    return null;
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

const LITTLE_ENDIAN_HOST = new Uint8Array(new Uint32Array([1]).buffer)[0] === 1;

// The whole event records as a table: a view of the bytes where they lie on a
// 4-byte boundary of a little-endian host, else a copy. The records after a
// truncation are not there to read, so the table holds only whole ones.
function readEventTable(view, offset, count) {
    const fit = Math.max(0, Math.min(count, Math.floor((view.byteLength - offset) / EVENT_SIZE)));
    const at = view.byteOffset + offset;
    const length = fit * EVENT_WORDS;
    if (LITTLE_ENDIAN_HOST && at % 4 === 0) return { count: fit, words: new Uint32Array(view.buffer, at, length) };
    const words = new Uint32Array(length);
    for (let k = 0; k < length; k++) words[k] = view.getUint32(offset + 4 * k, true);
    return { count: fit, words };
}

/** Row `i` of an event table as the plain object callers and exports read. */
function eventAt(table, i) {
    const at = i * EVENT_WORDS;
    const w = table.words;
    const bytes = w[at + EVENT_FIELD.bytes];
    const m = at + EVENT_FIELD.mask;
    // Written out: seven reads cost less than a typed-array view per event.
    const propMask = [w[m], w[m + 1], w[m + 2], w[m + 3], w[m + 4], w[m + 5], w[m + 6]];
    return {
        index: i + 1,
        start: w[at + EVENT_FIELD.start],
        dur: w[at + EVENT_FIELD.dur],
        effectCode: bytes & 0xff,
        speed: (bytes >>> 8) & 0xff,
        width: (bytes >>> 16) & 0xff,
        color1: w[at + EVENT_FIELD.color1],
        color2: w[at + EVENT_FIELD.color2],
        propMask,
        propCount: popcount(propMask[0]) + popcount(propMask[1]) + popcount(propMask[2]) + popcount(propMask[3])
            + popcount(propMask[4]) + popcount(propMask[5]) + popcount(propMask[6]),
    };
}

// `events` as objects is built on first read and kept: checking a file needs
// only the table, and a caller that never lists the events never pays for them.
function defineLazyEvents(result, table) {
    let events = null;
    Object.defineProperty(result, 'events', {
        enumerable: true,
        configurable: true,
        get() {
            if (!events) {
                events = new Array(table.count);
                for (let i = 0; i < table.count; i++) events[i] = eventAt(table, i);
            }
            return events;
        },
    });
    return result;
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

function statsOf(table, propConfigs, fileSize) {
    let duration = 0;
    const w = table.words;
    for (let at = 0; at < w.length; at += EVENT_WORDS) {
        const end = w[at + EVENT_FIELD.start] + w[at + EVENT_FIELD.dur];
        if (end > duration) duration = end;
    }
    return {
        totalEvents: table.count,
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
        const table = readEventTable(view, eventsOffset, eventCount);
        const end = eventsOffset + EVENT_SIZE * eventCount;
        return defineLazyEvents({
            header: { magic, version, eventCount },
            propConfigs,
            table,
            eventsOffset,
            cueBlock: readCueBlock(view),
            trailingBytes: view.byteLength > end ? view.byteLength - end : 0,
            stats: statsOf(table, propConfigs, view.byteLength),
        }, table);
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
