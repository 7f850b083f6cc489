// Nothing lost: the page's recovery journal and what the user sees of it.
//   - The journal (services/RecoveryJournal.js) in the back end's store on the
//     desktop, in IndexedDB online.
//   - At start, each journal left by a page that ended without saving is
//     offered: "Recover NAME — unsaved changes from DATE TIME (N edits)?" with
//     Recover / Discard / Later. Recover opens the document as it was, with
//     unsaved changes and its file path; the file itself is untouched.
//   - "Recover…" lists the journals waiting, with their dates and sizes.
//   - Closing with unsaved changes asks "Save changes to NAME before
//     closing?" (Save / Don't Save / Cancel): the window's close button, Ctrl+Q
//     and a close from outside (the shell asks the page while changes are
//     unsaved). Online the browser's own leave-page question stands in.
//
//   initRecovery({doc, win, stateManager, projectService, audioService, errorHandler, autoSave, ask})
//     → {journal, store, offerAtStart(), openDialog(), requestClose()}

import { createInitialState } from '../core/StateManager.js';
import { readJournal } from '../core/journalFormat.js';
import { RecoveryJournal } from '../services/RecoveryJournal.js';
import { deskJournalStore, idbJournalStore } from '../services/journalStores.js';
import { showChoice } from './choiceDialog.js';

export const RECOVERY_TEXTS = Object.freeze({
    offerTitle: 'Recover Unsaved Work',
    offer: (name, when, edits) => `Recover ${name} — unsaved changes from ${when} (${edits} edits)?`,
    unreadable: (problem) => `A recovery journal could not be read: ${problem}`,
    recovered: (name, edits) => `Recovered ${name} (${edits} edits)`,
    missingAudio: (n) => `${n} audio file(s) of it could not be brought back.`,
    closeTitle: 'Unsaved Changes',
    close: (name) => `Save changes to ${name} before closing?`,
});

const OFFER_CHOICES = Object.freeze([
    { key: 'recover', label: 'Recover', primary: true },
    { key: 'discard', label: 'Discard' },
    { key: 'later', label: 'Later', cancel: true },
]);
const CLOSE_CHOICES = Object.freeze([
    { key: 'save', label: 'Save', primary: true },
    { key: 'discard', label: "Don't Save" },
    { key: 'cancel', label: 'Cancel', cancel: true },
]);

/** "17 Dec 2026 14:05" in the page's locale. */
export function formatWhen(ms) {
    if (!Number.isFinite(ms)) return 'an unknown time';
    const d = new Date(ms);
    return `${d.toLocaleDateString(undefined, { day: 'numeric', month: 'short', year: 'numeric' })} ${d.toLocaleTimeString(undefined, { hour: '2-digit', minute: '2-digit' })}`;
}

export function formatSize(bytes) {
    if (!(bytes >= 0)) return '';
    if (bytes < 1024) return `${bytes} B`;
    if (bytes < 1024 * 1024) return `${(bytes / 1024).toFixed(1)} KB`;
    return `${(bytes / (1024 * 1024)).toFixed(1)} MB`;
}

export function initRecovery({
    doc = document, win = doc.defaultView, stateManager, projectService, audioService, errorHandler, autoSave = null, ask = (q) => showChoice(q, doc),
}) {
    const desk = win.deskhost;
    const store = desk?.App ? deskJournalStore(desk.App) : idbJournalStore();
    const journal = new RecoveryJournal({
        stateManager, store, onError: (e) => errorHandler.showToast(`Recovery journal: ${e.message}`, 'info'),
    }).start();

    /** Journals of pages that are gone, each with what it holds. */
    async function waiting() {
        let entries = [];
        try {
            entries = (await store.list()).filter((j) => j.id !== journal.id && !j.live);
        } catch (error) {
            console.warn('Recovery journals could not be listed:', error);
        }
        const out = [];
        for (const entry of entries) {
            let info;
            try {
                info = readJournal(await store.read(entry.id));
            } catch (error) {
                info = { state: null, edits: 0, at: null, problem: { kind: 'unreadable', message: error.message } };
            }
            const name = info.state?.project?.name || 'Untitled';
            out.push({ entry, info, name, when: info.at ?? entry.modified });
        }
        return out;
    }

    async function recover({ entry, info, name }) {
        projectService._stopAudio();
        const state = createInitialState();
        state.project = info.state.project;
        state.filePath = info.state.filePath ?? null;
        state.isDirty = true;
        // The user's file stays as it is until they save.
        autoSave?.holdUntilSaved();
        stateManager.replaceState(state, true);
        let missing = 0;
        for (const [bufferId, hash] of Object.entries(info.state.audio || {})) {
            try {
                await audioService.loadAudioFromUrl(bufferId, await store.getAudio(entry.id, hash));
            } catch (error) {
                console.error(`Recovered audio ${bufferId} failed:`, error);
                missing++;
            }
        }
        // This page's journal holds the work now (or the user has saved it
        // meanwhile); only then does the old one go.
        await journal.flush();
        const safe = journal.id !== null || stateManager.get('isDirty') !== true;
        if (safe && !journal.failing) await store.remove(entry.id).catch(() => {});
        const notes = [RECOVERY_TEXTS.recovered(name, info.edits)];
        if (info.problem) notes.push(info.problem.message);
        if (missing) notes.push(RECOVERY_TEXTS.missingAudio(missing));
        errorHandler.showToast(notes.join('\n'), info.problem || missing ? 'info' : 'success');
    }

    /** Asks about one journal; true when it was recovered. */
    async function offer(item) {
        const { entry, info, name, when } = item;
        if (!info.state) {
            // Nothing to bring back; still never thrown away without asking.
            const key = await ask({
                title: RECOVERY_TEXTS.offerTitle,
                message: RECOVERY_TEXTS.unreadable(info.problem?.message || 'it is empty'),
                choices: OFFER_CHOICES.filter((c) => c.key !== 'recover'),
            });
            if (key === 'discard') await store.remove(entry.id).catch(() => {});
            return false;
        }
        const message = RECOVERY_TEXTS.offer(name, formatWhen(when), info.edits) + (info.problem ? `\n\n${info.problem.message}` : '');
        const key = await ask({ title: RECOVERY_TEXTS.offerTitle, message, choices: OFFER_CHOICES });
        if (key === 'recover') {
            await recover(item);
            return true;
        }
        if (key === 'discard') await store.remove(entry.id).catch(() => {});
        return false;
    }

    /** At start: each waiting journal in turn, until one is recovered (one document per window). */
    async function offerAtStart() {
        for (const item of await waiting()) {
            if (await offer(item)) return;
        }
    }

    const dialog = initRecoverDialog(doc, { waiting, offer });

    async function requestClose() {
        if (stateManager.get('isDirty') === true) {
            const key = await ask({ title: RECOVERY_TEXTS.closeTitle, message: RECOVERY_TEXTS.close(projectService.getProjectName()), choices: CLOSE_CHOICES });
            if (key === 'cancel') return false;
            if (key === 'save') {
                const result = await projectService.save();
                if (!result.success) {
                    if (result.message) errorHandler.showToast(result.message, 'error');
                    return false;
                }
            } else {
                await journal.discard();
            }
        }
        desk?.window?.quit?.();
        return true;
    }

    if (desk?.window?.guardClose) {
        const guard = (dirty) => { desk.window.guardClose(dirty === true)?.catch?.(() => {}); };
        stateManager.subscribeTo('isDirty', guard);
        guard(stateManager.get('isDirty'));
        desk.events?.on?.('window:close-requested', () => { requestClose(); });
    } else {
        win.addEventListener('beforeunload', (e) => {
            if (stateManager.get('isDirty') !== true || journal.closed) return;
            journal.flush();
            e.preventDefault();
            e.returnValue = '';
        });
    }
    win.addEventListener('pagehide', () => { journal.flush(); });

    return { journal, store, offerAtStart, openDialog: dialog.open, requestClose };
}

// The "Recover…" dialog: one row per waiting journal with Recover and Discard.
function initRecoverDialog(doc, { waiting, offer }) {
    const modal = doc.getElementById('recover-modal');
    const table = doc.getElementById('recover-list');
    const empty = doc.getElementById('recover-empty');
    const body = table?.querySelector('tbody');
    const close = () => modal?.setAttribute('aria-hidden', 'true');
    doc.getElementById('btn-recover-close')?.addEventListener('click', close);
    modal?.addEventListener('keydown', (e) => { if (e.key === 'Escape') { e.stopPropagation(); close(); } });

    async function fill() {
        const items = await waiting();
        body.replaceChildren(...items.map((item) => {
            const row = doc.createElement('tr');
            const cell = (text) => { const td = doc.createElement('td'); td.textContent = text; row.append(td); return td; };
            cell(item.name);
            cell(formatWhen(item.when));
            cell(item.info.state ? String(item.info.edits) : '—');
            cell(formatSize(item.entry.size));
            const actions = cell('');
            const button = doc.createElement('button');
            button.type = 'button';
            button.className = 'btn';
            button.textContent = 'Recover…';
            button.dataset.journal = item.entry.id;
            button.addEventListener('click', async () => {
                close();
                await offer(item);
            });
            actions.append(button);
            return row;
        }));
        table.hidden = items.length === 0;
        empty.hidden = items.length > 0;
    }

    return {
        async open() {
            if (!modal || !body) return;
            await fill();
            modal.setAttribute('aria-hidden', 'false');
            (body.querySelector('button') || doc.getElementById('btn-recover-close'))?.focus();
        },
    };
}
