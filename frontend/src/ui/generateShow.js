// The Generate Show dialog: a first draft of the show from the music. The
// user picks a style, a palette, the tracks to fill (existing LED tracks or
// new ones over the prop groups), the range and whether the draft replaces
// clips or only fills empty time; each change drafts again at once and the
// dialog tells how many sections, clips and show-file events the draft
// makes. "Regenerate" draws a new seed; "Generate" writes the draft as one
// undo step. A draft past the show file's 65,535 events is refused.
//
// The music's structure comes from the beat service (its worker), once per
// beat grid; drafting (core/showDraft.js) and counting the events (the show
// generator's WebAssembly build) are short and run here.
//
//   initGenerateShow({doc, stateManager, beats, controller, notices, countEvents, random})
//     → {open(), close(), isOpen(), settle() (resolves when the preview is drawn)}

import { DraftError, draftShow, structureOnTimeline, tracksWithDraft } from '../core/showDraft.js';
import { DEFAULT_DRAFT_SETTINGS, MAX_NEW_TRACKS, draftChoices, draftPlan } from '../core/draftSettings.js';
import { generateBinaryBytesAsync } from '../core/binaryGeneratorWasm.js';

/** Events a show file holds at most. */
export const EVENT_LIMIT = 65535;

/** Events of a project as the generator writes them: {count} or {over: true} past the limit. */
export async function countShowEvents(project) {
    try {
        return { count: (await generateBinaryBytesAsync(project)).eventCount };
    } catch (error) {
        if (/more than 65535/.test(String(error?.message))) return { over: true };
        throw error;
    }
}

const STYLES = [['calm', 'Calm'], ['balanced', 'Balanced'], ['energetic', 'Energetic']];
const nextTask = () => new Promise((resolve) => { setTimeout(resolve, 0); });
const number = (n) => n.toLocaleString('en-US');

/**
 * The draft for a project and the dialog's settings, and what it makes:
 * {text, draft, plan} when it can be written, {text} (the reason) when it is
 * past the event limit; throws DraftError when it cannot be drafted at all.
 * `isCurrent()` false after the music's structure arrived: resolves to null.
 */
export async function previewDraft({ project, settings, beats, countEvents = countShowEvents, isCurrent = () => true, onListening = () => {} }) {
    const source = beats.source();
    if (!source) throw new DraftError('Load music on an audio track first: the draft follows its beats');
    const plan = draftPlan(project, settings);
    onListening();
    const structure = await beats.structure(source.clip.bufferId);
    // Each step in a task of its own, so the page draws the dialog between them.
    await nextTask();
    if (!isCurrent()) return null;
    const draft = draftShow({ ...plan, structure: structureOnTimeline(structure, source.clip.startTime), grid: beats.points(), bpm: source.grid.bpm });
    let n = 0;
    const newTracks = plan.newTracks.map((t) => ({ ...t, id: `draft_${t.key}` }));
    await nextTask();
    const events = await countEvents({ ...project, tracks: tracksWithDraft(project.tracks, draft, { newTracks, clipId: () => `draft_${n++}` }) });
    const clips = draft.tracks.reduce((sum, t) => sum + t.clips.length, 0);
    const what = `${draft.sections} sections · ${number(clips)} clips on ${draft.tracks.length} track${draft.tracks.length === 1 ? '' : 's'}`;
    if (events.over || events.count > EVENT_LIMIT) {
        return { text: `${what} · more than ${number(EVENT_LIMIT)} events: too many for a show file. Choose fewer tracks, a calmer style or a shorter range.` };
    }
    return { text: `${what} · ${number(events.count)} of ${number(EVENT_LIMIT)} events`, draft, plan };
}

function h(doc, tag, attrs = {}, children = []) {
    const node = doc.createElement(tag);
    for (const [key, value] of Object.entries(attrs)) {
        if (key === 'text') node.textContent = value;
        else if (key === 'className') node.className = value;
        else if (value !== false && value !== null && value !== undefined) node.setAttribute(key, value === true ? '' : String(value));
    }
    node.append(...children);
    return node;
}

const field = (doc, label, control) => h(doc, 'label', { className: 'gen-field' }, [h(doc, 'span', { className: 'gen-label', text: label }), control]);
const select = (doc, id, options, value) => h(doc, 'select', { className: 'select', id }, options.map(([v, text]) => h(doc, 'option', { value: v, text, selected: v === value })));

// The dialog's frame, made once: the settings, the summary and the buttons.
function buildDialog(doc) {
    const modal = h(doc, 'div', {
        className: 'modal-overlay', id: 'generate-modal', role: 'dialog', 'aria-modal': 'true', 'aria-labelledby': 'generate-title', 'aria-hidden': 'true',
    }, [h(doc, 'div', { className: 'modal-panel modal-md' }, [
        h(doc, 'div', { className: 'modal-header' }, [
            h(doc, 'h2', { className: 'modal-title', id: 'generate-title', text: 'Generate Show' }),
            h(doc, 'button', { type: 'button', className: 'icon-btn', id: 'btn-generate-close', title: 'Close (Esc)', 'aria-label': 'Close' }, [h(doc, 'i', { className: 'fas fa-xmark' })]),
        ]),
        h(doc, 'div', { className: 'modal-body gen-body', id: 'generate-form' }),
        h(doc, 'div', { className: 'modal-footer' }, [
            h(doc, 'p', { className: 'gen-summary', id: 'generate-summary', role: 'status', 'aria-live': 'polite' }),
            h(doc, 'button', { type: 'button', className: 'btn', id: 'btn-generate-regenerate', title: 'Draft again with a new seed' }, [h(doc, 'i', { className: 'fas fa-dice' }), 'Regenerate']),
            h(doc, 'button', { type: 'button', className: 'btn', id: 'btn-generate-cancel', text: 'Cancel' }),
            h(doc, 'button', { type: 'button', className: 'btn btn-primary', id: 'btn-generate-apply', text: 'Generate', disabled: true }),
        ]),
    ])]);
    doc.body.append(modal);
    return modal;
}

// The settings' controls for the project as it is now.
function fillForm(doc, form, choices, s) {
    const trackBoxes = choices.ledTracks.map((t) => h(doc, 'label', { className: 'gen-check' }, [
        h(doc, 'input', { type: 'checkbox', name: 'gen-track', value: t.id, checked: !s.trackIds || s.trackIds.includes(t.id) }), t.label || t.id,
    ]));
    form.replaceChildren(
        field(doc, 'Style', select(doc, 'gen-style', STYLES, s.style)),
        field(doc, 'Palette', select(doc, 'gen-palette', choices.palettes.map((p) => [p.id, p.name]), s.paletteId ?? choices.palettes[0]?.id)),
        field(doc, 'Tracks', select(doc, 'gen-target', [['existing', 'Existing LED tracks'], ['new', 'New tracks over the prop groups']], s.target)),
        h(doc, 'div', { className: 'gen-tracks', id: 'gen-track-list', hidden: s.target !== 'existing' }, trackBoxes.length > 0 ? trackBoxes : [h(doc, 'span', { text: 'The project has no LED track yet.' })]),
        h(doc, 'div', { id: 'gen-new-row', hidden: s.target !== 'new' }, [
            field(doc, 'New tracks', h(doc, 'input', { type: 'number', className: 'insp-input', id: 'gen-new-count', min: 1, max: MAX_NEW_TRACKS, value: s.newCount })),
        ]),
        field(doc, 'Range', select(doc, 'gen-range', [['song', 'Whole song'], ...(choices.cueRange ? [['cues', 'Between cues A and B']] : [])], choices.cueRange ? s.range : 'song')),
        field(doc, 'Existing clips', select(doc, 'gen-mode', [['replace', 'Replace them within the range'], ['fill', 'Keep them, fill only empty time']], s.mode)),
        field(doc, 'Seed', h(doc, 'input', { type: 'number', className: 'insp-input', id: 'gen-seed', min: 0, value: s.seed })),
    );
}

function readForm(form) {
    const value = (id) => form.querySelector(`#${id}`)?.value;
    return {
        style: value('gen-style'),
        paletteId: value('gen-palette'),
        target: value('gen-target'),
        trackIds: [...form.querySelectorAll('input[name="gen-track"]:checked')].map((box) => box.value),
        newCount: Number(value('gen-new-count')),
        range: value('gen-range'),
        mode: value('gen-mode'),
        seed: Number(value('gen-seed')),
    };
}

// Escape closes, Enter (outside the fields and buttons) generates; the page's own keys wait meanwhile.
function dialogKeys({ close, apply }) {
    return (e) => {
        if (e.key === 'Escape') {
            e.preventDefault();
            close();
        } else if (e.key === 'Enter' && !['BUTTON', 'INPUT', 'SELECT'].includes(e.target?.tagName)) {
            e.preventDefault();
            apply();
        }
        e.stopPropagation();
    };
}

// Each change of a setting drafts again; Regenerate draws a new seed.
function wireDialog(doc, { refresh, apply, close, random }) {
    const part = (id) => doc.getElementById(id);
    part('generate-form').addEventListener('change', (e) => {
        if (e.target.id === 'gen-target') {
            part('gen-track-list').hidden = e.target.value !== 'existing';
            part('gen-new-row').hidden = e.target.value !== 'new';
        }
        refresh();
    });
    part('btn-generate-regenerate').addEventListener('click', () => {
        part('gen-seed').value = String(Math.floor(random() * 1e6));
        refresh();
    });
    part('btn-generate-apply').addEventListener('click', apply);
    part('btn-generate-cancel').addEventListener('click', close);
    part('btn-generate-close').addEventListener('click', close);
}

export function initGenerateShow({
    doc = document, stateManager, beats, controller, notices, countEvents = countShowEvents, random = Math.random,
}) {
    let modal = null;
    let settings = { ...DEFAULT_DRAFT_SETTINGS };
    let ready = null; // {draft, plan} of the preview shown, when it can be applied
    let run = 0;
    let settled = Promise.resolve();
    const part = (id) => doc.getElementById(id);
    const summary = (text, { error = false } = {}) => {
        const p = part('generate-summary');
        p.textContent = text;
        p.classList.toggle('is-error', error);
    };

    // Drafts for the settings in the form and says what the draft makes; a later run overtakes an earlier one.
    async function preview() {
        const mine = ++run;
        ready = null;
        summary('Drafting…');
        try {
            settings = { ...settings, ...readForm(part('generate-form')) };
            const outcome = await previewDraft({
                project: stateManager.get('project'), settings, beats, countEvents,
                isCurrent: () => mine === run, onListening: () => summary('Listening to the music…'),
            });
            if (mine !== run) return;
            summary(outcome.text, { error: !outcome.draft });
            ready = outcome.draft ? outcome : null;
        } catch (error) {
            if (mine !== run) return;
            summary(error instanceof DraftError ? error.message : `Cannot draft the show: ${error?.message ?? error}`, { error: true });
        }
        part('btn-generate-apply').disabled = ready === null;
    }
    const refresh = () => {
        settled = preview();
        return settled;
    };

    // A setting changed just before (a typed seed, committed as the button takes
    // the focus) drafts again first: the draft written is the one for the settings shown.
    async function apply() {
        await settled;
        if (!ready) return;
        const { draft, plan } = ready;
        const result = controller.applyDraft(draft, plan.newTracks);
        close();
        notices?.success?.(`Show drafted: ${number(result.added)} clips on ${draft.tracks.length} track${draft.tracks.length === 1 ? '' : 's'} (Undo takes it back)`);
    }

    const onKey = dialogKeys({ close, apply });

    function install() {
        modal = buildDialog(doc);
        wireDialog(doc, { refresh, apply, close, random });
    }

    function open() {
        if (!modal) install();
        fillForm(doc, part('generate-form'), draftChoices(stateManager.get('project')), settings);
        modal.setAttribute('aria-hidden', 'false');
        doc.addEventListener('keydown', onKey, true);
        part('gen-style').focus();
        return refresh();
    }

    function close() {
        if (!modal || modal.getAttribute('aria-hidden') === 'true') return;
        run++;
        ready = null;
        modal.setAttribute('aria-hidden', 'true');
        doc.removeEventListener('keydown', onKey, true);
    }

    return { open, close, isOpen: () => modal?.getAttribute('aria-hidden') === 'false', settle: () => settled };
}
