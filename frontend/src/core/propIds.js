// Prop ID lists as typed in the inspector and stored in profiles ("1-10, 15,
// 20-25"): reading, checking and writing them, and the props that more than
// one hardware profile claims. IDs are 1 … 224; the C++ reader of the show
// compiler reads the same lists (tests/fixtures/prop-id-lists.json holds the
// cases both must agree on).

export const MIN_PROP_ID = 1;
export const MAX_PROP_ID = 224;

// ---------------------------------------------------------------------------
// Prop ID lists ("1-10, 15, 20-25")
// ---------------------------------------------------------------------------

function listParts(text) {
    return String(text)
        .split(',')
        .map((part) => part.trim())
        .filter((part) => part !== '');
}

// One bound of a range: blank reads as 0, otherwise only a plain decimal
// integer is a number.
function readBound(piece) {
    const t = piece.trim();
    if (t === '') return 0;
    return /^\d+$/.test(t) ? Number(t) : NaN;
}

function readRange(part) {
    const pieces = part.split('-');
    return [readBound(pieces[0]), readBound(pieces[1])];
}

function readLeadingInt(part) {
    const m = /^\d+/.exec(part);
    return m ? Number(m[0]) : NaN;
}

const isBlank = (text) => text === undefined || text === null || String(text).trim() === '';

/** Prop IDs selected by a list text: distinct, ascending, within 1..224. */
export function parseIdString(text) {
    if (isBlank(text)) return [];
    const selected = new Set();
    for (const part of listParts(text)) {
        if (part.includes('-')) {
            const [a, b] = readRange(part);
            if (Number.isNaN(a) || Number.isNaN(b)) continue;
            const lo = Math.max(Math.min(a, b), MIN_PROP_ID);
            const hi = Math.min(Math.max(a, b), MAX_PROP_ID);
            for (let id = lo; id <= hi; id++) selected.add(id);
        } else {
            const id = readLeadingInt(part);
            if (id >= MIN_PROP_ID && id <= MAX_PROP_ID) selected.add(id);
        }
    }
    return [...selected].sort((x, y) => x - y);
}

/** Checks a prop ID list as typed; blank text is valid. */
export function validateIdString(text) {
    if (isBlank(text)) return { valid: true, message: '' };
    const str = String(text);
    const leftover = [...new Set(Array.from(str.replace(/[0-9,\-\s]/g, '')))];
    if (leftover.length > 0) {
        return { valid: false, message: `Invalid characters: ${leftover.join(', ')}` };
    }
    const tooLow = { valid: false, message: 'IDs must be 1 or greater' };
    const tooHigh = { valid: false, message: 'IDs must be 224 or less' };
    for (const part of listParts(str)) {
        if (part.includes('-')) {
            const [a, b] = readRange(part);
            if (Number.isNaN(a) || Number.isNaN(b)) continue;
            if (a < MIN_PROP_ID || b < MIN_PROP_ID) return tooLow;
            if (a > MAX_PROP_ID || b > MAX_PROP_ID) return tooHigh;
        } else {
            const id = readLeadingInt(part);
            if (id < MIN_PROP_ID) return tooLow;
            if (id > MAX_PROP_ID) return tooHigh;
        }
    }
    return { valid: true, message: '' };
}

// ---------------------------------------------------------------------------
// Hardware-profile overlaps
// ---------------------------------------------------------------------------

/** Props claimed by more than one profile, in order of discovery. */
export function findProfileOverlaps(profiles) {
    if (!Array.isArray(profiles)) return [];
    const firstClaimant = new Map();
    const conflictByProp = new Map();
    const conflicts = [];
    for (const profile of profiles) {
        if (!profile || !profile.assignedIds) continue;
        for (const propId of parseIdString(profile.assignedIds)) {
            if (!firstClaimant.has(propId)) {
                firstClaimant.set(propId, profile.id);
                continue;
            }
            const first = firstClaimant.get(propId);
            if (first === profile.id) continue;
            let conflict = conflictByProp.get(propId);
            if (!conflict) {
                conflict = { propId, profiles: [first] };
                conflictByProp.set(propId, conflict);
                conflicts.push(conflict);
            }
            if (!conflict.profiles.includes(profile.id)) conflict.profiles.push(profile.id);
        }
    }
    return conflicts;
}

/** "1, 2, 3, 5" → "1-3, 5". */
export function compactIdList(ids) {
    const sorted = [...new Set(ids)].sort((a, b) => a - b);
    const runs = [];
    let i = 0;
    while (i < sorted.length) {
        let j = i;
        while (j + 1 < sorted.length && sorted[j + 1] === sorted[j] + 1) j++;
        runs.push(i === j ? `${sorted[i]}` : `${sorted[i]}-${sorted[j]}`);
        i = j + 1;
    }
    return runs.join(', ');
}

/** One line per set of profiles that share props: "Props 10-15 assigned to both Flags and Towers". */
export function formatProfileOverlaps(conflicts, profiles) {
    if (!Array.isArray(conflicts) || conflicts.length === 0) return '';
    const list = Array.isArray(profiles) ? profiles : [];
    const displayName = (id) => {
        const profile = list.find((p) => p && p.id === id);
        return profile && profile.name ? profile.name : String(id);
    };
    const groups = new Map();
    for (const conflict of conflicts) {
        if (!conflict || !Array.isArray(conflict.profiles)) continue;
        conflict.profiles.sort();
        const key = JSON.stringify(conflict.profiles);
        let group = groups.get(key);
        if (!group) {
            group = { members: conflict.profiles, propIds: [] };
            groups.set(key, group);
        }
        group.propIds.push(conflict.propId);
    }
    return [...groups.values()]
        .map((g) => `Props ${compactIdList(g.propIds)} assigned to both ${g.members.map(displayName).join(' and ')}`)
        .join('\n');
}
