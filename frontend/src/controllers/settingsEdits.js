// The one write path for the project's settings: name and duration, hardware
// profiles, palettes, prop groups, the field layout of the preview and the
// auto-save switch. Each edit is one update of the store that declares the
// paths it changes, so typing a name copies the name's record, not the show.
// (Tracks and clips are the timeline controller's, cues the cue controller's.)
// Which edits are undo steps is fixed here, in one place:
//   recorded (undo steps): adding, deleting and reordering profiles, palettes
//     and groups; the duration; confirming the palette dialog; placing a prop
//     in the field view;
//   typing into name and ID fields and the profile dialog's fields: one step
//     per gesture, the first change (`record`) taking it, so undo brings back
//     the text from before the field was entered;
//   unrecorded: the auto-save switch and the repair of documents without
//     profiles or patch.
// Every edit of the document sets `isDirty`; the auto-save switch is a setting
// of the running program and does not.

import {
    computePatch, createDefaultProfile, createPalette, clampProfileValue, migrateProfile, DEFAULT_PALETTES,
} from '../core/StateManager.js';

const RECORDED = false;
const SETTINGS = Object.freeze(['project.settings']);
const GROUPS = Object.freeze(['project.propGroups']);

const copyPalettes = () => DEFAULT_PALETTES.map((p) => ({ ...p, colors: [...p.colors] }));

function ensureSettings(project) {
    if (!project.settings || typeof project.settings !== 'object') project.settings = {};
    return project.settings;
}

function ensurePalettes(project) {
    const settings = ensureSettings(project);
    if (!Array.isArray(settings.palettes) || settings.palettes.length === 0) settings.palettes = copyPalettes();
    return settings.palettes;
}

/** The field layout with one prop placed: a new map, the old one untouched. */
export function withPropPlaced(fieldLayout, propId, position) {
    return { ...(fieldLayout || {}), [String(propId)]: { x: position.x, y: position.y } };
}

/** Moves the item with id `fromId` before the item with id `beforeId` (null: to the end). */
export function moveById(list, fromId, beforeId) {
    const from = list.findIndex((item) => item && item.id === fromId);
    if (from < 0 || fromId === beforeId) return list;
    const [item] = list.splice(from, 1);
    const to = beforeId === null || beforeId === undefined ? -1 : list.findIndex((x) => x && x.id === beforeId);
    if (to < 0) list.push(item);
    else list.splice(to, 0, item);
    return list;
}

const findIn = (list, id) => (Array.isArray(list) ? list.find((x) => x && x.id === id) : undefined);

function profilesOf(project) {
    const settings = ensureSettings(project);
    if (!Array.isArray(settings.profiles)) settings.profiles = [];
    return settings.profiles;
}

const repatch = (project) => { ensureSettings(project).patch = computePatch(project.settings.profiles); };

function groupsOf(project) {
    if (!Array.isArray(project.propGroups)) project.propGroups = [];
    return project.propGroups;
}

function projectEdits(store, edit) {
    return {
        /** Documents without profiles get one default profile; without patch, the computed one. */
        ensureDefaultProfiles() {
            const settings = store.get('project.settings');
            const hasProfiles = settings && Array.isArray(settings.profiles);
            const hasPatch = settings && settings.patch && typeof settings.patch === 'object';
            if (hasProfiles && hasPatch) return false;
            store.update((s) => {
                const st = ensureSettings(s.project);
                if (!Array.isArray(st.profiles)) st.profiles = [createDefaultProfile('p_def', 'Standard Prop', 164, '1-164')];
                if (!st.patch || typeof st.patch !== 'object') st.patch = computePatch(st.profiles);
            }, { skipHistory: true, paths: [...SETTINGS] });
            return true;
        },
        setProjectName: (name, { record = false } = {}) => edit(!record, ['project.name'], (p) => { p.name = name; }),
        setDuration: (ms) => edit(RECORDED, ['project.duration'], (p) => { p.duration = ms; }),
        setAutoSave: (on) => store.update((s) => { s.autoSaveEnabled = on; }, { skipHistory: true, paths: ['autoSaveEnabled'] }),
        /** A prop's place in the field view (canvas pixels); one step. */
        placeProp: (propId, position) => edit(RECORDED, SETTINGS, (p) => {
            const settings = ensureSettings(p);
            settings.fieldLayout = withPropPlaced(settings.fieldLayout, propId, position);
        }),
    };
}

function profileEdits(store, edit, now) {
    return {
        addProfile() {
            const profile = createDefaultProfile(`p_${now()}`, 'New Hardware', 164, '');
            edit(RECORDED, SETTINGS, (p) => {
                profilesOf(p).push(profile);
                repatch(p);
            });
            return profile.id;
        },
        /** Removes a profile; the last one stays (nothing recorded then). */
        deleteProfile(id) {
            const list = store.get('project.settings.profiles');
            if (!Array.isArray(list) || list.length <= 1 || !findIn(list, id)) return false;
            edit(RECORDED, SETTINGS, (p) => {
                p.settings.profiles = profilesOf(p).filter((x) => x.id !== id);
                repatch(p);
            });
            return true;
        },
        setProfileName: (id, name, { record = false } = {}) => edit(!record, SETTINGS, (p) => {
            const profile = findIn(profilesOf(p), id);
            if (profile) profile.name = name;
        }),
        setProfileIds: (id, text, { record = false } = {}) => edit(!record, SETTINGS, (p) => {
            const profile = findIn(profilesOf(p), id);
            if (!profile) return;
            profile.assignedIds = text;
            repatch(p);
        }),
        /** One field of the profile dialog, clamped; the profile is written back in migrated form. */
        setProfileField: (id, field, value, { record = false } = {}) => edit(!record, SETTINGS, (p) => {
            const list = profilesOf(p);
            const index = list.findIndex((x) => x && x.id === id);
            if (index < 0) return;
            const profile = migrateProfile(list[index]);
            profile[field] = clampProfileValue(field, value);
            list[index] = profile;
        }),
        moveProfile: (fromId, beforeId) => edit(RECORDED, SETTINGS, (p) => {
            moveById(profilesOf(p), fromId, beforeId);
            repatch(p);
        }),
    };
}

function paletteEdits(edit) {
    return {
        /** A new palette first in the list (built-ins filled in when missing); returns it. */
        addPalette() {
            const palette = createPalette('My Palette', ['#FFFFFF', '#FF0000', '#00FF00', '#0000FF']);
            edit(RECORDED, SETTINGS, (p) => { ensurePalettes(p).unshift(palette); });
            return palette;
        },
        deletePalette: (id) => edit(RECORDED, SETTINGS, (p) => {
            const settings = ensureSettings(p);
            if (!Array.isArray(settings.palettes)) return;
            settings.palettes = settings.palettes.filter((x) => !(x.id === id && !x.builtin));
        }),
        /** Confirms the palette dialog: a new copy goes first, an edited palette is replaced in place. */
        commitPalette: (palette, isNew) => edit(RECORDED, SETTINGS, (p) => {
            const list = ensurePalettes(p);
            const copy = { ...palette, colors: [...palette.colors] };
            const index = list.findIndex((x) => x && x.id === copy.id);
            if (isNew || index < 0) list.unshift(copy);
            else list[index] = copy;
        }),
        movePalette: (fromId, beforeId) => edit(RECORDED, SETTINGS, (p) => { moveById(ensurePalettes(p), fromId, beforeId); }),
    };
}

function groupEdits(edit, now) {
    return {
        addGroup() {
            const group = { id: `g_${now()}`, name: 'New Group', ids: '' };
            edit(RECORDED, GROUPS, (p) => { groupsOf(p).push(group); });
            return group.id;
        },
        deleteGroup: (id) => edit(RECORDED, GROUPS, (p) => { p.propGroups = groupsOf(p).filter((g) => g.id !== id); }),
        setGroupName: (id, name, { record = false } = {}) => edit(!record, GROUPS, (p) => {
            const group = findIn(groupsOf(p), id);
            if (group) group.name = name;
        }),
        setGroupIds: (id, text, { record = false } = {}) => edit(!record, GROUPS, (p) => {
            const group = findIn(groupsOf(p), id);
            if (group) group.ids = text;
        }),
        moveGroup: (fromId, beforeId) => edit(RECORDED, GROUPS, (p) => { moveById(groupsOf(p), fromId, beforeId); }),
    };
}

/**
 * The settings edits over `store`. `now` gives the millisecond clock for new
 * identifiers.
 */
export function createSettingsEdits(store, { now = () => Date.now() } = {}) {
    const edit = (skipHistory, paths, change) => store.update((s) => {
        change(s.project, s);
        s.isDirty = true;
    }, { skipHistory, paths: [...paths, 'isDirty'] });
    return {
        ...projectEdits(store, edit),
        ...profileEdits(store, edit, now),
        ...paletteEdits(edit),
        ...groupEdits(edit, now),
    };
}
