// The recovery journal's format: what services/RecoveryJournal.js writes and
// what recovery reads back. Pure functions, no storage.
//
// A journal is text, one record a line:  LENGTH SP CRC SP JSON LF
// where LENGTH is the UTF-8 byte count of JSON in decimal and CRC its CRC-32 in
// eight lower-case hex digits. Records:
//   {t: "head", format: "glowbard-journal", version, id, created}   first
//   {t: "snap", at, edits, state}      the whole journaled state
//   {t: "edit", at, n, ops}            changes since the record before
// `state` is {project, filePath, audio} (audio: bufferId → SHA-256 of the
// audio file's data URL, kept beside the journal); `at` a wall-clock time in
// ms; `edits` and `n` count the document changes the record stands for.
// Ops (paths are lists of keys and indices):
//   ["s", path, value]   set         ["d", path]              delete a key
//   ["r", path, [i…]]    remove list elements at these (old) indices
//   ["i", path, [[j, v]…]] insert elements, each at its new index, ascending
//
// readJournal recovers everything up to the first record it cannot use and
// says why it stopped: a cut-off last line, a damaged record, a newer format.

export const JOURNAL_FORMAT = 'glowbard-journal';
export const JOURNAL_VERSION = 1;

// ---------------------------------------------------------------------------
// Framing

const CRC_TABLE = (() => {
    const t = new Uint32Array(256);
    for (let n = 0; n < 256; n++) {
        let c = n;
        for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
        t[n] = c >>> 0;
    }
    return t;
})();

const encoder = new TextEncoder();

/** CRC-32 (the ZIP one) of bytes. */
export function crc32(bytes) {
    let c = 0xffffffff;
    for (let i = 0; i < bytes.length; i++) c = CRC_TABLE[(c ^ bytes[i]) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
}

/** One record as its line (with the line feed). */
export function encodeRecord(record) {
    const json = JSON.stringify(record);
    const bytes = encoder.encode(json);
    return `${bytes.length} ${crc32(bytes).toString(16).padStart(8, '0')} ${json}\n`;
}

const LINE = /^(\d{1,10}) ([0-9a-f]{8}) /;

/** The record of one line (without its line feed); throws with a reason. */
export function decodeRecord(line) {
    const m = LINE.exec(line);
    if (!m) throw new Error('no record header');
    const json = line.slice(m[0].length);
    const bytes = encoder.encode(json);
    if (bytes.length !== Number(m[1])) throw new Error('wrong length');
    if (crc32(bytes) !== parseInt(m[2], 16)) throw new Error('checksum mismatch');
    const record = JSON.parse(json);
    if (!record || typeof record !== 'object' || typeof record.t !== 'string') throw new Error('not a record');
    return record;
}

// ---------------------------------------------------------------------------
// Differences between two journaled states

const isRecord = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);

// Lists whose elements are records with distinct text ids (tracks, clips,
// profiles, groups): compared by id, so one clip added, removed or changed
// among thousands gives one small op.
function idsOf(list) {
    const ids = new Map();
    for (let i = 0; i < list.length; i++) {
        const e = list[i];
        if (!isRecord(e) || typeof e.id !== 'string' || ids.has(e.id)) return null;
        ids.set(e.id, i);
    }
    return ids;
}

function diffList(a, b, path, ops) {
    // Elements the store kept (same objects) at both ends need no look: an
    // edit among thousands touches the middle only.
    let start = 0;
    while (start < a.length && start < b.length && a[start] === b[start]) start++;
    let endA = a.length;
    let endB = b.length;
    while (endA > start && endB > start && a[endA - 1] === b[endB - 1]) { endA--; endB--; }
    if (endA - start === endB - start) {
        // Same length in the middle: element by element where each keeps its id.
        let aligned = true;
        for (let j = start; j < endA && aligned; j++) {
            const x = a[j];
            const y = b[j];
            aligned = x === y || !(isRecord(x) && isRecord(y)) || (x.id !== undefined && x.id === y.id);
        }
        if (aligned) {
            for (let j = start; j < endA; j++) if (a[j] !== b[j]) diffValue(a[j], b[j], [...path, j], ops);
            return;
        }
    }
    if (endA === start) {
        // Only new elements.
        ops.push(['i', path, b.slice(start, endB).map((v, k) => [start + k, v])]);
        return;
    }
    if (endB === start) {
        ops.push(['r', path, Array.from({ length: endA - start }, (_, k) => start + k)]);
        return;
    }
    diffMiddle(a, b, start, endA, endB, path, ops);
}

// The changed middle of two lists (a[start, endA) against b[start, endB)):
// by ids where the elements have distinct ones, else as a whole.
function diffMiddle(a, b, start, endA, endB, path, ops) {
    const midA = a.slice(start, endA);
    const midB = b.slice(start, endB);
    const aIds = idsOf(midA);
    const bIds = aIds ? idsOf(midB) : null;
    if (aIds && bIds) {
        const removed = [];
        for (let i = 0; i < midA.length; i++) if (!bIds.has(midA[i].id)) removed.push(start + i);
        const inserted = [];
        for (let j = 0; j < midB.length; j++) if (!aIds.has(midB[j].id)) inserted.push([start + j, midB[j]]);
        // What is left of `a`, with the new elements in place, must line up with `b`.
        const kept = midA.filter((e) => bIds.has(e.id));
        const merged = [];
        let k = 0;
        for (let j = 0; j < midB.length; j++) merged.push(aIds.has(midB[j].id) ? kept[k++] : midB[j]);
        if (merged.every((e, j) => e.id === midB[j].id)) {
            if (removed.length) ops.push(['r', path, removed]);
            if (inserted.length) ops.push(['i', path, inserted]);
            for (let j = 0; j < midB.length; j++) if (merged[j] !== midB[j]) diffValue(merged[j], midB[j], [...path, start + j], ops);
            return;
        }
    }
    ops.push(['s', path, b]);
}

function diffValue(a, b, path, ops) {
    if (a === b) return;
    if (Array.isArray(a) && Array.isArray(b)) {
        diffList(a, b, path, ops);
    } else if (isRecord(a) && isRecord(b)) {
        for (const key of Object.keys(b)) {
            if (!Object.prototype.hasOwnProperty.call(a, key)) ops.push(['s', [...path, key], b[key]]);
            else diffValue(a[key], b[key], [...path, key], ops);
        }
        for (const key of Object.keys(a)) if (!Object.prototype.hasOwnProperty.call(b, key)) ops.push(['d', [...path, key]]);
    } else if (!(Number.isNaN(a) && Number.isNaN(b))) {
        ops.push(['s', path, b === undefined ? null : b]);
    }
}

/** Ops that turn `a` into `b` (plain JSON data; unchanged parts shared by identity are skipped at once). */
export function diffStates(a, b) {
    const ops = [];
    diffValue(a, b, [], ops);
    return ops;
}

const UNSAFE_KEYS = new Set(['__proto__', 'constructor', 'prototype']);

function parentOf(root, path) {
    if (!Array.isArray(path) || path.length === 0) throw new Error('empty path');
    let cur = root;
    for (let i = 0; i < path.length - 1; i++) {
        const key = path[i];
        if (UNSAFE_KEYS.has(key)) throw new Error('bad path');
        cur = cur[key];
        if (cur === null || typeof cur !== 'object') throw new Error('path leads nowhere');
    }
    const last = path[path.length - 1];
    if (UNSAFE_KEYS.has(last)) throw new Error('bad path');
    return [cur, last];
}

function listAt(root, path) {
    let cur = root;
    for (const key of path) {
        if (UNSAFE_KEYS.has(key)) throw new Error('bad path');
        cur = cur?.[key];
    }
    if (!Array.isArray(cur)) throw new Error('not a list');
    return cur;
}

/** Applies ops to a state made of plain data, in place; throws on an op that does not fit. */
export function applyOps(root, ops) {
    if (!Array.isArray(ops)) throw new Error('ops must be a list');
    for (const op of ops) {
        if (!Array.isArray(op)) throw new Error('bad op');
        const [kind, path, arg] = op;
        if (kind === 's') {
            const [parent, key] = parentOf(root, path);
            parent[key] = arg;
        } else if (kind === 'd') {
            const [parent, key] = parentOf(root, path);
            delete parent[key];
        } else if (kind === 'r') {
            const list = listAt(root, path);
            for (let k = arg.length - 1; k >= 0; k--) list.splice(arg[k], 1);
        } else if (kind === 'i') {
            const list = listAt(root, path);
            for (const [j, v] of arg) list.splice(j, 0, v);
        } else {
            throw new Error(`unknown op ${kind}`);
        }
    }
    return root;
}

// ---------------------------------------------------------------------------
// Reading a journal

export const JOURNAL_PROBLEMS = Object.freeze({
    empty: () => 'The journal is empty.',
    torn: (edits) => `The last record was cut off; the ${edits} edit(s) before it are recovered.`,
    corrupt: (edits, index) => `Record ${index} is damaged; the ${edits} edit(s) before it are recovered.`,
    newer: () => 'The journal was written by a newer version of Glowbard Studio; it is kept for that version.',
    foreign: () => 'This is not a recovery journal.',
});

/**
 * What a journal holds: {id, created, state, edits, at, records, problem}.
 * `state` is the last state it can rebuild (null when none), `problem` null
 * or {kind, message} for where and why reading stopped.
 */
export function readJournal(text, { upTo = Infinity } = {}) {
    const out = { id: null, created: null, state: null, edits: 0, at: null, records: 0, problem: null };
    const stop = (kind, ...args) => { out.problem = { kind, message: JOURNAL_PROBLEMS[kind](...args) }; return out; };
    if (typeof text !== 'string' || text.length === 0) return stop('empty');
    const lines = text.split('\n');
    const tail = lines.pop(); // '' after the last complete line
    for (let i = 0; i < lines.length && i < upTo; i++) {
        let record;
        try {
            record = decodeRecord(lines[i]);
        } catch {
            return i === 0 ? stop('foreign') : stop('corrupt', out.edits, i + 1);
        }
        if (i === 0) {
            if (record.t !== 'head' || record.format !== JOURNAL_FORMAT) return stop('foreign');
            if (!(record.version <= JOURNAL_VERSION)) return stop('newer');
            out.id = record.id ?? null;
            out.created = record.created ?? null;
            out.records = 1;
            continue;
        }
        try {
            if (record.t === 'snap') {
                if (!isRecord(record.state)) throw new Error('no state');
                out.state = record.state;
                out.edits = Number(record.edits) || 0;
            } else if (record.t === 'edit') {
                if (!out.state) throw new Error('edit before a snapshot');
                applyOps(out.state, record.ops);
                out.edits += Number(record.n) || 0;
            } else {
                throw new Error('unknown record');
            }
        } catch {
            // Ops change the state in place: read again up to the last good record.
            const good = readJournal(text, { upTo: i });
            Object.assign(out, good);
            return stop('corrupt', out.edits, i + 1);
        }
        out.at = record.at ?? out.at;
        out.records = i + 1;
    }
    if (upTo !== Infinity) return out;
    if (tail !== '') return stop('torn', out.edits);
    if (out.state === null) return stop('empty');
    return out;
}
