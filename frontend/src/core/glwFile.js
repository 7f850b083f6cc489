// Project files (.glw): a ZIP archive holding "project.json" (the document's
// JSON text) and one entry "audio/<buffer id>.<extension>" per audio file.
//
// The desktop back end writes and reads the same archives; its limits are the
// ones below.

import { BytesSink, extractZip, isSafeZipPath, zipFiles } from './ZipUtil.js';
import { dataUrlToBytes } from './dataUrl.js';

export const GLW_LIMITS = Object.freeze({
    maxZipBytes: 524288000,
    maxProjectJsonBytes: 10485760,
    maxAudioFileBytes: 209715200,
    maxTotalExtractedBytes: 1073741824,
    maxEntries: 100,
});

const PROJECT_ENTRY = 'project.json';
const AUDIO_PREFIX = 'audio/';
const OCTET_STREAM = 'application/octet-stream';

/** File extension for an audio MIME type: mp3, wav, ogg, or bin for anything else. */
export function extensionForMime(mime) {
    const m = String(mime).toLowerCase();
    if (m.includes('mpeg') || m.includes('mp3')) return 'mp3';
    if (m.includes('wav')) return 'wav';
    if (m.includes('ogg')) return 'ogg';
    return 'bin';
}

/** MIME type for an entry's extension; audio/mpeg for anything unknown. */
export function mimeForExtension(ext) {
    const e = String(ext).toLowerCase();
    if (e === 'wav') return 'audio/wav';
    if (e === 'ogg') return 'audio/ogg';
    return 'audio/mpeg';
}

function audioPairs(audioFiles) {
    if (!audioFiles) return [];
    if (audioFiles instanceof Map) return [...audioFiles];
    return Object.entries(audioFiles);
}

// MIME type and base64 marking of a data URL.
function describeDataUrl(url) {
    const comma = url.indexOf(',');
    if (comma < 0) return { mime: OCTET_STREAM, base64: false };
    const head = url.slice(0, comma);
    const mime = head.startsWith('data:') ? head.slice(5).split(';')[0] : OCTET_STREAM;
    return { mime, base64: head.includes(';base64') };
}

const BASE64_CHUNK = 3 * 8192;

function encodeBase64(bytes) {
    if (typeof bytes.toBase64 === 'function') return bytes.toBase64();
    const { Buffer } = globalThis; // node's, when the page's modules run in tests
    if (typeof Buffer === 'function') return Buffer.from(bytes.buffer, bytes.byteOffset, bytes.length).toString('base64');
    let out = '';
    for (let i = 0; i < bytes.length; i += BASE64_CHUNK) {
        out += btoa(String.fromCharCode.apply(null, bytes.subarray(i, i + BASE64_CHUNK)));
    }
    return out;
}

// Base64 text of an entry's bytes, made piece by piece while it inflates (no
// copy of the whole entry first); for platforms with Uint8Array.toBase64.
class Base64Sink {
    constructor() {
        this.pieces = [];
        this.carry = null;  // 1 or 2 bytes left over from the last chunk
    }

    push(chunk) {
        let rest = chunk;
        if (this.carry) {
            const need = 3 - this.carry.length;
            const joined = new Uint8Array(this.carry.length + Math.min(need, rest.length));
            joined.set(this.carry);
            joined.set(rest.subarray(0, need), this.carry.length);
            rest = rest.subarray(need);
            if (joined.length < 3) {
                this.carry = joined;
                return;
            }
            this.pieces.push(joined.toBase64());
            this.carry = null;
        }
        const whole = rest.length - (rest.length % 3);
        if (whole > 0) this.pieces.push(rest.subarray(0, whole).toBase64());
        if (whole < rest.length) this.carry = rest.slice(whole);
    }

    finish() {
        if (this.carry) this.pieces.push(this.carry.toBase64());
        // Concatenated, not joined: the engine links the pieces and copies
        // them once, when the text is first handed on (to fetch, for one),
        // instead of once here and again there.
        let text = '';
        for (const piece of this.pieces) text += piece;
        return text;
    }
}

// A base64 data URL of the bytes: encoded directly where the platform can
// (Uint8Array.prototype.toBase64, several times faster than reading a blob
// for audio-sized data), else by the platform's blob reader.
function bytesToDataUrl(bytes, mime) {
    if (typeof bytes.toBase64 === 'function' || typeof FileReader === 'undefined') {
        return Promise.resolve(`data:${mime};base64,${encodeBase64(bytes)}`);
    }
    return new Promise((resolve, reject) => {
        const reader = new FileReader();
        reader.onload = () => resolve(reader.result);
        reader.onerror = () => reject(reader.error || new Error('Failed to read blob'));
        reader.readAsDataURL(new Blob([bytes], { type: mime }));
    });
}

// An own property even for names such as "__proto__", as JSON.parse makes them.
function setOwn(object, key, value) {
    Object.defineProperty(object, key, { value, enumerable: true, writable: true, configurable: true });
}

/**
 * Builds a .glw archive: "project.json" first, then every audio data URL of
 * the map in its order. Values that are not base64 data URLs are left out, as
 * are buffer ids that would not make a plain entry name under audio/.
 *
 * @param {string} projectJson
 * @param {Object<string, string>|Map<string, string>} [audioFiles] buffer id -> data URL
 * @param {{compress?: boolean}} [options]
 * @returns {Promise<Uint8Array>}
 */
export async function createGlwBytes(projectJson, audioFiles, { compress = false } = {}) {
    if (typeof projectJson !== 'string') throw new TypeError('projectJson must be a string');
    const files = new Map([[PROJECT_ENTRY, new TextEncoder().encode(projectJson)]]);
    for (const [id, value] of audioPairs(audioFiles)) {
        if (typeof value !== 'string' || !value.startsWith('data:')) continue;
        const { mime, base64 } = describeDataUrl(value);
        if (!base64) continue;
        const name = `${AUDIO_PREFIX}${id}.${extensionForMime(mime)}`;
        if (String(id).includes('/') || !isSafeZipPath(name)) continue;
        files.set(name, await dataUrlToBytes(value));
    }
    return zipFiles(files, { compress });
}

/**
 * Reads a .glw archive within GLW_LIMITS. Only "project.json" and entries
 * under audio/ are extracted; the buffer id of "audio/<id>.<ext>" is all but
 * the last dot-part of the file name.
 *
 * @param {Uint8Array} bytes
 * @returns {Promise<{projectJson: string, audioFiles: Object<string, string>}>}
 */
export async function parseGlwBytes(bytes) {
    const isWanted = (name) => name === PROJECT_ENTRY || name.startsWith(AUDIO_PREFIX);
    const direct = typeof Uint8Array.prototype.toBase64 === 'function';
    const sinkFor = (name) => (direct && name.startsWith(AUDIO_PREFIX) ? new Base64Sink() : new BytesSink());
    const files = await extractZip(bytes, {
        maxZipBytes: GLW_LIMITS.maxZipBytes,
        maxEntries: GLW_LIMITS.maxEntries,
        maxTotalUncompressedBytes: GLW_LIMITS.maxTotalExtractedBytes,
        shouldExtract: isWanted,
        maxUncompressedBytesForFile: (name) => {
            if (name === PROJECT_ENTRY) return GLW_LIMITS.maxProjectJsonBytes;
            if (name.startsWith(AUDIO_PREFIX)) return GLW_LIMITS.maxAudioFileBytes;
            return 0;
        },
    }, sinkFor);
    if (!files.has(PROJECT_ENTRY)) throw new Error('Invalid .glw: missing project.json');
    const projectJson = new TextDecoder('utf-8').decode(files.get(PROJECT_ENTRY));

    const audioFiles = {};
    for (const [name, data] of files) {
        if (!name.startsWith(AUDIO_PREFIX)) continue;
        const parts = name.slice(name.lastIndexOf('/') + 1).split('.');
        if (parts.length < 2) continue;
        const mime = mimeForExtension(parts.pop());
        const url = typeof data === 'string' ? `data:${mime};base64,${data}` : await bytesToDataUrl(data, mime);
        setOwn(audioFiles, parts.join('.'), url);
    }
    return { projectJson, audioFiles };
}
