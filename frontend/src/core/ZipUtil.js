// ZIP archives in the page: a writer of stored or deflated entries and a
// reader that checks every offset, size and name before it trusts it.
//
// Deflate and inflate are the platform's "deflate-raw" streams. Archives are
// plain PKWARE ZIP: 32-bit sizes and offsets, 16-bit counts, no ZIP64, no
// encryption, no comment.

const SIG_LOCAL = 0x04034b50;
const SIG_CENTRAL = 0x02014b50;
const SIG_END = 0x06054b50;
const LOCAL_HEADER_BYTES = 30;
const CENTRAL_HEADER_BYTES = 46;
const END_RECORD_BYTES = 22;
const MAX_COMMENT_BYTES = 65535;
const FLAG_UTF8 = 0x0800;
const VERSION = 20;
const METHOD_STORED = 0;
const METHOD_DEFLATE = 8;
const MAX_NAME_CHARS = 4096;
const DEFAULT_MAX_FILENAME_BYTES = 4096;
const MAX_U16 = 0xffff;
const MAX_U32 = 0xffffffff;
// Compressed input goes to the inflater in slices small enough that even at
// deflate's largest ratio the output of one slice (which the platform may
// produce before it is read) stays within what the entry may still inflate
// to, or one minimum slice's worth past it.
const INFLATE_MIN_SLICE_BYTES = 16 * 1024;
const INFLATE_MAX_SLICE_BYTES = 1024 * 1024;
const DEFLATE_MAX_RATIO = 1032;

// ---------------------------------------------------------------------------
// CRC-32 (reflected polynomial 0xEDB88320), eight bytes at a time. The tables
// are built on first use and kept; the first one is the classic byte table.

let crcTables = null;

function getCrcTables() {
    if (crcTables) return crcTables;
    const t = new Int32Array(256 * 8);
    for (let n = 0; n < 256; n++) {
        let c = n;
        for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
        t[n] = c;
    }
    for (let n = 0; n < 256; n++) {
        for (let k = 1; k < 8; k++) t[k * 256 + n] = t[(k - 1) * 256 + n] >>> 8 ^ t[t[(k - 1) * 256 + n] & 0xff];
    }
    crcTables = t;
    return t;
}

export function crc32(bytes) {
    const t = getCrcTables();
    let c = -1;
    let i = 0;
    const n = bytes.length;
    const end8 = n - (n % 8);
    for (; i < end8; i += 8) {
        c ^= bytes[i] | bytes[i + 1] << 8 | bytes[i + 2] << 16 | bytes[i + 3] << 24;
        c = t[1792 + (c & 0xff)] ^ t[1536 + (c >>> 8 & 0xff)] ^ t[1280 + (c >>> 16 & 0xff)] ^
            t[1024 + (c >>> 24)] ^ t[768 + bytes[i + 4]] ^ t[512 + bytes[i + 5]] ^
            t[256 + bytes[i + 6]] ^ t[bytes[i + 7]];
    }
    for (; i < n; i++) c = t[(c ^ bytes[i]) & 0xff] ^ c >>> 8;
    return (c ^ -1) >>> 0;
}

// ---------------------------------------------------------------------------

// True for a relative path of plain elements: no empty, "." or ".." element,
// no backslash or NUL, no leading "/" or drive letter. A directory entry
// ("audio/") is therefore unsafe.
export function isSafeZipPath(name) {
    if (typeof name !== 'string' || name.length === 0 || name.length > MAX_NAME_CHARS) return false;
    if (name.includes('\0') || name.includes('\\')) return false;
    if (name.startsWith('/') || /^[A-Za-z]:/.test(name)) return false;
    return name.split('/').every((part) => part !== '' && part !== '.' && part !== '..');
}

function quoted(name) {
    return JSON.stringify(name);
}

function entriesOf(files) {
    if (files instanceof Map) return [...files];
    if (files && typeof files === 'object') return Object.entries(files);
    throw new TypeError('files must be a Map or an object of byte arrays');
}

function asBytes(name, value) {
    if (value instanceof Uint8Array) return value;
    if (value instanceof ArrayBuffer) return new Uint8Array(value);
    if (ArrayBuffer.isView(value)) return new Uint8Array(value.buffer, value.byteOffset, value.byteLength);
    throw new TypeError(`Zip entry ${quoted(name)} must be a Uint8Array`);
}

async function drain(readable) {
    const chunks = [];
    let length = 0;
    const reader = readable.getReader();
    for (;;) {
        const { value, done } = await reader.read();
        if (done) break;
        chunks.push(value);
        length += value.length;
    }
    return concat(chunks, length);
}

function concat(chunks, length) {
    if (chunks.length === 1 && chunks[0].length === length) return chunks[0];
    if (chunks.length === 0) return new Uint8Array(0);
    const out = new Uint8Array(length);
    let at = 0;
    for (const c of chunks) {
        out.set(c, at);
        at += c.length;
    }
    return out;
}

async function deflateRaw(bytes) {
    if (typeof CompressionStream === 'undefined') throw new Error('CompressionStream is not available in this browser');
    const stream = new CompressionStream('deflate-raw');
    const writer = stream.writable.getWriter();
    const written = writer.write(bytes).then(() => writer.close());
    const [out] = await Promise.all([drain(stream.readable), written]);
    return out;
}

/**
 * MS-DOS time and date fields of a local time, as ZIP headers keep them:
 * {time: hours << 11 | minutes << 5 | seconds / 2, date: (year − 1980) << 9 |
 * month << 5 | day}. Years outside 1980…2107 are held at those ends (a date
 * of 0 would read as the impossible 1980-00-00).
 */
export function dosDateTime(when) {
    const d = when instanceof Date && !Number.isNaN(when.getTime()) ? when : new Date(0);
    const year = d.getFullYear();
    if (year < 1980) return { time: 0, date: (1 << 5) | 1 };
    if (year > 2107) return { time: (23 << 11) | (59 << 5) | 29, date: (127 << 9) | (12 << 5) | 31 };
    return {
        time: (d.getHours() << 11) | (d.getMinutes() << 5) | Math.floor(d.getSeconds() / 2),
        date: ((year - 1980) << 9) | ((d.getMonth() + 1) << 5) | d.getDate(),
    };
}

/**
 * Writes a ZIP archive: for each entry in order a local header and its data,
 * then the central directory and the end record. Names are UTF-8 (flag 0x0800),
 * every entry dated `date` (default: now), no data descriptors. With
 * `compress` every entry is raw deflate (method 8), otherwise stored (method 0).
 *
 * @param {Map<string, Uint8Array>|Object<string, Uint8Array>} files
 * @param {{compress?: boolean, date?: Date}} [options]
 * @returns {Promise<Uint8Array>}
 */
export async function zipFiles(files, { compress = false, date = new Date() } = {}) {
    const stamp = dosDateTime(date);
    const encoder = new TextEncoder();
    const list = entriesOf(files);
    if (list.length > MAX_U16) throw new Error(`Zip has too many files (max ${MAX_U16})`);

    const parts = [];
    const central = [];
    let offset = 0;
    for (const [name, value] of list) {
        // A writer must not make an archive that readers refuse or that could
        // place a file outside the folder it is extracted to.
        if (!isSafeZipPath(name)) throw new Error(`Invalid zip path: ${quoted(name)}`);
        const nameBytes = encoder.encode(name);
        const data = asBytes(name, value);
        const crc = crc32(data);
        const stored = compress ? await deflateRaw(data) : data;
        const method = compress ? METHOD_DEFLATE : METHOD_STORED;
        if (data.length > MAX_U32 || offset + LOCAL_HEADER_BYTES + nameBytes.length + stored.length > MAX_U32) {
            throw new Error(`Zip too large (max ${MAX_U32} bytes)`);
        }

        const local = new Uint8Array(LOCAL_HEADER_BYTES + nameBytes.length);
        const lv = new DataView(local.buffer);
        lv.setUint32(0, SIG_LOCAL, true);
        lv.setUint16(4, VERSION, true);
        lv.setUint16(6, FLAG_UTF8, true);
        lv.setUint16(8, method, true);
        lv.setUint16(10, stamp.time, true);
        lv.setUint16(12, stamp.date, true);
        lv.setUint32(14, crc, true);
        lv.setUint32(18, stored.length, true);
        lv.setUint32(22, data.length, true);
        lv.setUint16(26, nameBytes.length, true);
        lv.setUint16(28, 0, true);
        local.set(nameBytes, LOCAL_HEADER_BYTES);

        const header = new Uint8Array(CENTRAL_HEADER_BYTES + nameBytes.length);
        const cv = new DataView(header.buffer);
        cv.setUint32(0, SIG_CENTRAL, true);
        cv.setUint16(4, VERSION, true);
        cv.setUint16(6, VERSION, true);
        cv.setUint16(8, FLAG_UTF8, true);
        cv.setUint16(10, method, true);
        cv.setUint16(12, stamp.time, true);
        cv.setUint16(14, stamp.date, true);
        cv.setUint32(16, crc, true);
        cv.setUint32(20, stored.length, true);
        cv.setUint32(24, data.length, true);
        cv.setUint16(28, nameBytes.length, true);
        cv.setUint16(30, 0, true);
        cv.setUint16(32, 0, true);
        cv.setUint16(34, 0, true);
        cv.setUint16(36, 0, true);
        cv.setUint32(38, 0, true);
        cv.setUint32(42, offset, true);
        header.set(nameBytes, CENTRAL_HEADER_BYTES);

        parts.push(local, stored);
        central.push(header);
        offset += local.length + stored.length;
    }

    const centralSize = central.reduce((n, h) => n + h.length, 0);
    if (offset + centralSize + END_RECORD_BYTES > MAX_U32) throw new Error(`Zip too large (max ${MAX_U32} bytes)`);
    const end = new Uint8Array(END_RECORD_BYTES);
    const ev = new DataView(end.buffer);
    ev.setUint32(0, SIG_END, true);
    ev.setUint16(4, 0, true);
    ev.setUint16(6, 0, true);
    ev.setUint16(8, list.length, true);
    ev.setUint16(10, list.length, true);
    ev.setUint32(12, centralSize, true);
    ev.setUint32(16, offset, true);
    ev.setUint16(20, 0, true);

    const all = [...parts, ...central, end];
    return concat(all, offset + centralSize + END_RECORD_BYTES);
}

// Where an extracted entry's bytes go as they come: BytesSink keeps them (the
// reader's usual answer); other sinks may turn them into something else on
// the way, such as base64 text.
export class BytesSink {
    constructor() {
        this.chunks = [];
        this.length = 0;
    }

    push(chunk) {
        this.chunks.push(chunk);
        this.length += chunk.length;
    }

    finish() {
        return concat(this.chunks, this.length);
    }
}

// Inflates raw deflate `data` of an entry that declares `declared` bytes into
// `sink` and answers the length inflated. Throws as soon as the output passes
// `limit`, or passes `budget` (what is left of the total allowance). Output
// past a non-zero declared size is counted but not kept: the entry ends in an
// error either way.
async function inflateEntry(data, declared, limit, budget, totalLimit, sink) {
    if (typeof DecompressionStream === 'undefined') throw new Error('DecompressionStream is not available in this browser');
    const stream = new DecompressionStream('deflate-raw');
    const writer = stream.writable.getWriter();
    const reader = stream.readable.getReader();
    let feeding = true;
    let total = 0;
    const fed = (async () => {
        try {
            let at = 0;
            while (at < data.length && feeding) {
                await writer.ready;
                if (!feeding) return;
                const room = (Math.min(limit, budget) - total) / DEFLATE_MAX_RATIO;
                const size = Math.min(INFLATE_MAX_SLICE_BYTES, Math.max(INFLATE_MIN_SLICE_BYTES, Math.floor(room)));
                const slice = data.subarray(at, at + size);
                at += slice.length;
                await writer.write(slice);
            }
            if (feeding) await writer.close();
        } catch {
            // The reading side reports what went wrong.
        }
    })();
    const stop = () => {
        feeding = false;
        reader.cancel().catch(() => {});
    };

    try {
        for (;;) {
            const { value, done } = await reader.read();
            if (done) break;
            const before = total;
            total += value.length;
            if (total > limit) {
                stop();
                throw new Error(`Zip entry exceeded size limit (${limit} bytes)`);
            }
            if (total > budget) {
                stop();
                throw new Error(`Zip exceeds total extracted size limit (max ${totalLimit} bytes)`);
            }
            if (declared === 0) sink.push(value);
            else if (before < declared) sink.push(total <= declared ? value : value.subarray(0, declared - before));
        }
    } catch (err) {
        stop();
        throw err;
    }
    await fed;
    return total;
}

/**
 * Reads a ZIP archive into a map from entry name to bytes, for the entries
 * that `shouldExtract` accepts (all when it is absent), in directory order.
 * Every check throws at once with its message; nothing is returned partly.
 * Sizes come from the central directory; CRC-32 values are not verified.
 *
 * @param {Uint8Array} zipBytes
 * @param {{maxZipBytes?: number, maxEntries?: number, maxTotalUncompressedBytes?: number,
 *          maxFileUncompressedBytes?: number, maxFilenameBytes?: number,
 *          shouldExtract?: (name: string) => boolean,
 *          maxUncompressedBytesForFile?: (name: string) => number}} [options]
 * @returns {Promise<Map<string, Uint8Array>>}
 */
export function unzipFiles(zipBytes, options = {}) {
    return extractZip(zipBytes, options, () => new BytesSink());
}

/**
 * unzipFiles with a say in where each extracted entry's bytes go:
 * `makeSink(name)` gives an object with push(chunk) and finish(); the map
 * holds what finish() answers. Checks and messages are unzipFiles'.
 */
export async function extractZip(zipBytes, options, makeSink) {
    const {
        maxZipBytes = Infinity,
        maxEntries = Infinity,
        maxTotalUncompressedBytes = Infinity,
        maxFileUncompressedBytes = Infinity,
        maxFilenameBytes = DEFAULT_MAX_FILENAME_BYTES,
        shouldExtract,
        maxUncompressedBytesForFile,
    } = options;

    if (!(zipBytes instanceof Uint8Array)) throw new Error('zipBytes must be a Uint8Array');
    if (zipBytes.length > maxZipBytes) throw new Error(`Zip too large (max ${maxZipBytes} bytes)`);
    const len = zipBytes.length;
    const view = new DataView(zipBytes.buffer, zipBytes.byteOffset, zipBytes.byteLength);

    // The end record: the last signature within the largest possible comment.
    let eocd = -1;
    const lowest = Math.max(0, len - END_RECORD_BYTES - MAX_COMMENT_BYTES);
    for (let i = len - END_RECORD_BYTES; i >= lowest; i--) {
        if (zipBytes[i] === 0x50 && zipBytes[i + 1] === 0x4b && zipBytes[i + 2] === 0x05 && zipBytes[i + 3] === 0x06) {
            eocd = i;
            break;
        }
    }
    if (eocd < 0) throw new Error('Invalid zip: missing end of central directory');
    if (view.getUint32(eocd, true) !== SIG_END) throw new Error('Invalid zip: bad EOCD signature');

    const count = view.getUint16(eocd + 10, true);
    const cdSize = view.getUint32(eocd + 12, true);
    const cdOffset = view.getUint32(eocd + 16, true);
    if (count > maxEntries) throw new Error(`Zip has too many files (max ${maxEntries})`);
    if (cdOffset > len) throw new Error('Invalid zip: central directory offset out of range');
    if (cdOffset + cdSize > len) throw new Error('Invalid zip: central directory size out of range');

    const decoder = new TextDecoder('utf-8');
    const result = new Map();
    const seen = new Set();
    let extractedTotal = 0;
    let p = cdOffset;
    for (let i = 0; i < count; i++) {
        if (p + CENTRAL_HEADER_BYTES > len) throw new Error('Invalid zip: truncated central directory header');
        if (view.getUint32(p, true) !== SIG_CENTRAL) throw new Error('Invalid zip: bad central directory header');
        const method = view.getUint16(p + 10, true);
        const compressedSize = view.getUint32(p + 20, true);
        const declaredSize = view.getUint32(p + 24, true);
        const nameLength = view.getUint16(p + 28, true);
        const extraLength = view.getUint16(p + 30, true);
        const commentLength = view.getUint16(p + 32, true);
        const localOffset = view.getUint32(p + 42, true);

        if (nameLength > maxFilenameBytes) throw new Error(`Zip filename too long (max ${maxFilenameBytes} bytes)`);
        const next = p + CENTRAL_HEADER_BYTES + nameLength + extraLength + commentLength;
        if (next > len) throw new Error('Invalid zip: truncated central directory entry');
        const name = decoder.decode(zipBytes.subarray(p + CENTRAL_HEADER_BYTES, p + CENTRAL_HEADER_BYTES + nameLength));
        p = next;

        if (!isSafeZipPath(name)) throw new Error(`Invalid zip path: ${quoted(name)}`);
        if (seen.has(name)) throw new Error(`Invalid zip: duplicate entry ${quoted(name)}`);
        seen.add(name);

        const extract = typeof shouldExtract === 'function' ? Boolean(shouldExtract(name)) : true;
        let limit = maxFileUncompressedBytes;
        if (typeof maxUncompressedBytesForFile === 'function') {
            const own = maxUncompressedBytesForFile(name);
            if (typeof own === 'number' && Number.isFinite(own)) limit = own;
        }
        if (extract) {
            if (declaredSize > limit) throw new Error(`Zip entry too large: ${quoted(name)} (max ${limit} bytes)`);
            if (extractedTotal + declaredSize > maxTotalUncompressedBytes) {
                throw new Error(`Zip exceeds total extracted size limit (max ${maxTotalUncompressedBytes} bytes)`);
            }
        }

        if (localOffset + LOCAL_HEADER_BYTES > len) throw new Error('Invalid zip: local header offset out of range');
        if (view.getUint32(localOffset, true) !== SIG_LOCAL) throw new Error('Invalid zip: bad local file header');
        const dataStart = localOffset + LOCAL_HEADER_BYTES + view.getUint16(localOffset + 26, true) +
            view.getUint16(localOffset + 28, true);
        if (dataStart > len) throw new Error('Invalid zip: data start out of range');
        if (dataStart + compressedSize > len) throw new Error('Invalid zip: compressed data out of range');

        if (!extract) continue;

        const data = zipBytes.subarray(dataStart, dataStart + compressedSize);
        const budget = maxTotalUncompressedBytes - extractedTotal;
        const sink = makeSink(name);
        let length;
        if (method === METHOD_STORED) {
            // An entry that declares 0 bytes is held to the same limits as inflated data.
            if (declaredSize === 0 && data.length > limit) throw new Error(`Zip entry exceeded size limit (${limit} bytes)`);
            if (declaredSize === 0 && data.length > budget) {
                throw new Error(`Zip exceeds total extracted size limit (max ${maxTotalUncompressedBytes} bytes)`);
            }
            length = data.length;
            if (declaredSize === 0 || length === declaredSize) sink.push(data);
        } else if (method === METHOD_DEFLATE) {
            length = await inflateEntry(data, declaredSize, limit, budget, maxTotalUncompressedBytes, sink);
        } else {
            throw new Error(`Unsupported zip compression method: ${method}`);
        }
        if (declaredSize !== 0 && length !== declaredSize) throw new Error(`Invalid zip: size mismatch for ${quoted(name)}`);

        extractedTotal += length;
        result.set(name, sink.finish());
    }
    return result;
}
