// Where recovery journals are kept (services/RecoveryJournal.js):
//   deskJournalStore(App)   the desktop back end: files under the user's state
//                           folder, appended with a flush to the medium
//   idbJournalStore()       a browser's IndexedDB, each write a "strict" transaction
// Both: list() → [{id, size, modified, live}], read(id) → text, append(id, text),
// replace(id, text), remove(id), putAudio(id, hash, source), getAudio(id, hash)
// → data URL, claim(id) (this page writes that journal). Writes resolve once
// durable and reject with an Error saying why not.
//
// `live` marks a journal another open page of this browser is still writing
// (each page holds a Web Lock named after its journal while it lives); the
// desktop program runs once per user, so its journals are never another's.

const fail = (answer) => new Error(typeof answer === 'string' ? answer.replace(/^Error: /, '') : 'No answer from the desktop program');

export function deskJournalStore(app) {
    const done = async (call) => {
        const answer = await call;
        if (answer !== 'OK') throw fail(answer);
    };
    const text = async (call) => {
        const answer = await call;
        if (!answer || typeof answer.text !== 'string' || answer.error) throw fail(answer?.error || answer);
        return answer.text;
    };
    return {
        kind: 'desktop',
        list: async () => ((await app.JournalList()) || []).map((j) => ({ ...j, live: false })),
        read: (id) => text(app.JournalRead(id)),
        append: (id, t) => done(app.JournalAppend(id, t)),
        replace: (id, t) => done(app.JournalReplace(id, t)),
        remove: (id) => done(app.JournalRemove(id)),
        // A source the back end holds by address is kept there as its data URL.
        putAudio: (id, hash, source) => done(app.JournalPutAudio(id, hash, source)),
        getAudio: (id, hash) => text(app.JournalGetAudio(id, hash)),
        claim: () => {},
    };
}

const DB_NAME = 'glowbard-recovery';
const LOCK_PREFIX = 'glowbard-journal:';

function request(req) {
    return new Promise((resolve, reject) => {
        req.onsuccess = () => resolve(req.result);
        req.onerror = () => reject(req.error || new Error('IndexedDB request failed'));
    });
}

function finished(tx) {
    return new Promise((resolve, reject) => {
        tx.oncomplete = () => resolve();
        tx.onerror = () => reject(tx.error || new Error('IndexedDB write failed'));
        tx.onabort = () => reject(tx.error || new Error('IndexedDB write was aborted'));
    });
}

export function idbJournalStore({ indexedDB = globalThis.indexedDB, locks = globalThis.navigator?.locks, now = () => Date.now() } = {}) {
    let opened = null;
    const db = () => {
        if (!opened) {
            if (!indexedDB) return Promise.reject(new Error('This browser keeps no IndexedDB'));
            const req = indexedDB.open(DB_NAME, 1);
            req.onupgradeneeded = () => {
                const d = req.result;
                d.createObjectStore('journals', { keyPath: 'id' });
                d.createObjectStore('records'); // key [id, seq] → text
                d.createObjectStore('audio'); // key [id, hash] → data URL
            };
            opened = request(req).then((d) => {
                // Another page deleting or upgrading the database: let it, and open again when next needed.
                d.onversionchange = () => {
                    d.close();
                    opened = null;
                };
                return d;
            });
        }
        return opened;
    };
    const range = (id) => IDBKeyRange.bound([id], [id, []]);
    async function write(stores, work) {
        const tx = (await db()).transaction(stores, 'readwrite', { durability: 'strict' });
        const done = finished(tx);
        await work(tx);
        return done;
    }
    const held = new Set();

    return {
        kind: 'browser',
        async list() {
            const d = await db();
            const all = await request(d.transaction('journals').objectStore('journals').getAll());
            let live = new Set();
            if (locks && typeof locks.query === 'function') {
                const state = await locks.query();
                live = new Set((state.held || []).map((l) => l.name));
            }
            return all.map(({ id, size, modified }) => ({ id, size, modified, live: live.has(LOCK_PREFIX + id) }));
        },
        async read(id) {
            const d = await db();
            const parts = await request(d.transaction('records').objectStore('records').getAll(range(id)));
            if (parts.length === 0) throw new Error('no such journal');
            return parts.join('');
        },
        append: (id, text) => write(['journals', 'records'], async (tx) => {
            const meta = (await request(tx.objectStore('journals').get(id))) || { id, size: 0, next: 0 };
            tx.objectStore('records').put(text, [id, meta.next]);
            tx.objectStore('journals').put({ id, size: meta.size + text.length, next: meta.next + 1, modified: now() });
        }),
        replace: (id, text) => write(['journals', 'records'], (tx) => {
            tx.objectStore('records').delete(range(id));
            tx.objectStore('records').put(text, [id, 0]);
            tx.objectStore('journals').put({ id, size: text.length, next: 1, modified: now() });
        }),
        remove: (id) => write(['journals', 'records', 'audio'], (tx) => {
            tx.objectStore('journals').delete(id);
            tx.objectStore('records').delete(range(id));
            tx.objectStore('audio').delete(range(id));
        }),
        putAudio: (id, hash, dataUrl) => write(['audio'], (tx) => {
            tx.objectStore('audio').put(dataUrl, [id, hash]);
        }),
        async getAudio(id, hash) {
            const d = await db();
            const text = await request(d.transaction('audio').objectStore('audio').get([id, hash]));
            if (typeof text !== 'string') throw new Error('no such audio');
            return text;
        },
        // Held until the page goes: other pages then see the journal as live.
        claim(id) {
            if (held.has(id) || !locks || typeof locks.request !== 'function') return;
            held.add(id);
            locks.request(LOCK_PREFIX + id, () => new Promise(() => {})).catch(() => held.delete(id));
        },
    };
}
