// Feedback for a prop ID list as the user types it: the validator's verdict,
// plus a note wherever the controller's show compiler would read the list
// differently from the page. The page reads forgivingly (parseIdString: 10-5
// selects 5 to 10, -5 selects 1 to 5, 12abc selects 12); the compiler reads
// strictly and selects nothing for such parts. Without the note, a group
// written 10-5 previews on props 5 to 10 and stays dark on the device.
//
// `readIdsLikeController` mirrors the compiler's reader (studio/bingen) so the
// two can be compared; neither reader is changed by this module.

import { parseIdString, validateIdString, compactIdList, MIN_PROP_ID, MAX_PROP_ID } from '../core/propIds.js';

// A whole decimal number with an optional sign and nothing else.
function readStrictInt(piece) {
    const t = piece.trim();
    return /^[+-]?\d+$/.test(t) ? Number(t) : NaN;
}

function strictPart(part, into) {
    if (part.includes('-')) {
        const pieces = part.split('-');
        if (pieces.length !== 2) return;
        const a = readStrictInt(pieces[0]);
        const b = readStrictInt(pieces[1]);
        if (Number.isNaN(a) || Number.isNaN(b) || b < a) return;
        for (let id = Math.max(a, MIN_PROP_ID); id <= Math.min(b, MAX_PROP_ID); id++) into.add(id);
        return;
    }
    const id = readStrictInt(part);
    if (id >= MIN_PROP_ID && id <= MAX_PROP_ID) into.add(id);
}

const listParts = (text) => String(text ?? '').split(',').map((p) => p.trim()).filter((p) => p !== '');

/** Prop IDs the controller's compiler selects for a list text: distinct, ascending. */
export function readIdsLikeController(text) {
    const selected = new Set();
    for (const part of listParts(text)) strictPart(part, selected);
    return [...selected].sort((x, y) => x - y);
}

const sameIds = (a, b) => a.length === b.length && a.every((id, i) => id === b[i]);

function partNote(part) {
    const page = parseIdString(part);
    const strict = readIdsLikeController(part);
    if (sameIds(page, strict)) return null;
    if (strict.length === 0) return `the controller will light no props for ${part}; write ${compactIdList(page)}`;
    if (page.length === 0) return `the preview will show no props for ${part}; write ${compactIdList(strict)}`;
    return `the controller will light ${compactIdList(strict)} for ${part}; write ${compactIdList(page)}`;
}

/**
 * Notes for the pieces of `text` that the two readers read differently, when
 * the whole list selects different props for each; [] when they agree.
 */
export function readerMismatchNotes(text) {
    if (sameIds(parseIdString(text), readIdsLikeController(text))) return [];
    return listParts(text).map(partNote).filter(Boolean);
}

/**
 * Everything a prop ID field shows under itself: {valid, message, notes}.
 * `compareReaders` is off for profiles' lists, which reach the controller
 * through the page-computed patch and so are read the page's way.
 */
export function idListFeedback(text, { compareReaders = true } = {}) {
    const { valid, message } = validateIdString(text);
    return { valid, message, notes: compareReaders ? readerMismatchNotes(text) : [] };
}
