// The recovery journal of this page: while the document has unsaved changes,
// every change of it reaches a journal outside the project file within
// JOURNAL_FLUSH_MS, so that a crash, a kill or a closed tab loses at most that
// much. The first write is a snapshot; later ones the differences since the
// last (core/journalFormat.js). Audio files go beside it once, by the SHA-256
// of their source (a data URL, or the address at which the desktop back end
// holds a file it opened; that store keeps the file's data URL for it). The journal is rewritten as one snapshot when it has
// grown past COMPACT_BYTES, and removed once the document is saved (clean) or
// discarded.
//
// The store (desktop: the back end's journal methods; online: IndexedDB) is
// {append(id, text), replace(id, text), remove(id), putAudio(id, hash, source)};
// each resolves once the bytes are durable and rejects on failure. One write
// runs at a time. The journal listens to every notified change of the store
// (a global listener); the playhead is not one.

import { JOURNAL_FORMAT, JOURNAL_VERSION, diffStates, encodeRecord } from '../core/journalFormat.js';

/** A change is durable in the journal at most this long after it is made. */
export const JOURNAL_FLUSH_MS = 300;
/** Past this size (and four times its last snapshot) a journal is rewritten as one snapshot. */
export const COMPACT_BYTES = 8 * 1024 * 1024;

const encoder = new TextEncoder();

/** SHA-256 of a text, in lower-case hex. */
export async function sha256Hex(text) {
    const digest = await globalThis.crypto.subtle.digest('SHA-256', encoder.encode(text));
    return [...new Uint8Array(digest)].map((b) => b.toString(16).padStart(2, '0')).join('');
}

const newJournalId = () => `j${Date.now().toString(36)}-${Math.random().toString(36).slice(2, 10)}`;

/** Buffer ids of the audio clips of a document. */
function audioBufferIds(project) {
    const ids = new Set();
    for (const track of project?.tracks || []) {
        if (track?.type !== 'audio') continue;
        for (const clip of track.clips || []) if (clip?.bufferId) ids.add(clip.bufferId);
    }
    return ids;
}

export class RecoveryJournal {
    /**
     * @param {object} deps
     * @param {object} deps.stateManager
     * @param {object} deps.store        see the module head
     * @param {function(string): (string|undefined)} [deps.audioOf]  bufferId → source
     * @param {function(string): Promise<string>} [deps.hashText]
     * @param {function(): number} [deps.now]  wall clock (ms)
     * @param {function} [deps.setTimer] / [deps.clearTimer]
     * @param {function(): string} [deps.newId]
     * @param {function(Error): void} [deps.onError]  a write failed (told once until one succeeds)
     */
    constructor({
        stateManager, store, audioOf = (id) => stateManager.get('audioLibrary')?.[id], hashText = sha256Hex,
        now = () => Date.now(), setTimer = (fn, ms) => setTimeout(fn, ms), clearTimer = (t) => clearTimeout(t),
        newId = newJournalId, onError = () => {},
    }) {
        Object.assign(this, { stateManager, store, audioOf, hashText, now, setTimer, clearTimer, newId, onError });
        this.id = null; // the journal being written; null while the document is clean
        this.last = null; // the state as last journaled
        this.pending = 0; // document changes not yet journaled
        this.edits = 0; // document changes journaled so far
        this.bytes = 0;
        this.snapshotBytes = 0;
        this.timer = null;
        this.chain = Promise.resolve();
        this.hashes = new Map(); // bufferId → {dataUrl, hash}
        this.stored = new Set(); // hashes kept with the current journal
        this.failing = false;
        this.closed = false; // discarded: nothing more is written
        this.writing = false;
        this.durable = { edits: 0, at: null }; // what the journal holds for sure
        this.stopListening = null;
    }

    start() {
        this.stopListening?.();
        this.stopListening = this.stateManager.subscribe((state, old) => this.changed(state, old));
        if (this.stateManager.get('isDirty') === true) this.schedule();
        return this;
    }

    stop() {
        this.stopListening?.();
        this.stopListening = null;
        if (this.timer !== null) this.clearTimer(this.timer);
        this.timer = null;
    }

    changed(state, old) {
        if (state.isDirty !== true) {
            // Opening or saving a project: nothing to keep; a journal goes at
            // once (also one whose first write is still on its way), so it
            // never outlives the save that made it stale.
            this.pending = 0;
            if (this.id !== null || this.writing) this.flush();
            return;
        }
        if (state.project !== old?.project || state.filePath !== old?.filePath) this.pending++;
        this.schedule();
    }

    schedule() {
        if (this.timer !== null) return;
        this.timer = this.setTimer(() => {
            this.timer = null;
            this.flush();
        }, JOURNAL_FLUSH_MS);
    }

    /** Writes what is pending now; resolves when it is durable (or has failed). */
    flush() {
        if (this.timer !== null) this.clearTimer(this.timer);
        this.timer = null;
        this.chain = this.chain.then(() => this.#write()).then(
            () => { this.failing = false; },
            (error) => {
                if (!this.failing) this.onError(error);
                this.failing = true;
            },
        );
        return this.chain;
    }

    /**
     * Removes this page's journal (the user chose not to keep the changes) and
     * writes nothing more, also not on the way out; resolves when done.
     */
    discard() {
        this.stop();
        this.closed = true;
        this.chain = this.chain.then(() => this.#remove()).catch((error) => this.onError(error));
        return this.chain;
    }

    async #remove() {
        if (this.id === null) return;
        const id = this.id;
        this.id = null;
        this.last = null;
        this.edits = 0;
        this.stored.clear();
        await this.store.remove(id);
    }

    async #audioMap(project, id) {
        const map = {};
        for (const bufferId of audioBufferIds(project)) {
            const dataUrl = this.audioOf(bufferId);
            if (typeof dataUrl !== 'string' || dataUrl === '') continue;
            let known = this.hashes.get(bufferId);
            if (!known || known.dataUrl !== dataUrl) {
                known = { dataUrl, hash: await this.hashText(dataUrl) };
                this.hashes.set(bufferId, known);
            }
            if (!this.stored.has(known.hash)) {
                await this.store.putAudio(id, known.hash, dataUrl);
                this.stored.add(known.hash);
            }
            map[bufferId] = known.hash;
        }
        return map;
    }

    async #write() {
        this.writing = true;
        try {
            await this.#writeNow();
        } finally {
            this.writing = false;
        }
    }

    async #writeNow() {
        if (this.closed) return;
        const state = this.stateManager.state;
        if (state.isDirty !== true) {
            this.pending = 0;
            await this.#remove();
            return;
        }
        const fresh = this.id === null;
        const id = fresh ? this.newId() : this.id;
        const count = this.pending;
        const journaled = { project: state.project, filePath: state.filePath ?? null, audio: await this.#audioMap(state.project, id) };
        const at = this.now();
        if (fresh) {
            this.store.claim?.(id);
            await this.#snapshot(id, journaled, at, this.edits + count);
            this.id = id;
        } else {
            const ops = diffStates(this.last, journaled);
            if (ops.length === 0 && count === 0) return;
            const line = encodeRecord({ t: 'edit', at, n: count, ops });
            if (this.bytes + line.length > COMPACT_BYTES && this.bytes > 4 * this.snapshotBytes) {
                await this.#snapshot(id, journaled, at, this.edits + count);
            } else {
                await this.store.append(id, line);
                this.bytes += line.length;
            }
        }
        this.last = journaled;
        this.edits += count;
        this.pending = Math.max(0, this.pending - count);
        this.durable = { edits: this.edits, at };
    }

    async #snapshot(id, journaled, at, edits) {
        const head = encodeRecord({ t: 'head', format: JOURNAL_FORMAT, version: JOURNAL_VERSION, id, created: at });
        const snap = encodeRecord({ t: 'snap', at, edits, state: journaled });
        await this.store.replace(id, head + snap);
        this.bytes = head.length + snap.length;
        this.snapshotBytes = this.bytes;
    }
}
