// The inspector's project settings view: project info, hardware profiles with
// their overlap warning, colour palettes, prop groups and the cue list, each
// in a collapsible section. Structural edits redraw the panel; typing into
// name and ID fields writes through without a redraw so the caret stays put.

import { migrateProfile } from '../core/StateManager.js';
import { findProfileOverlaps, formatProfileOverlaps } from '../core/propIds.js';
import { formatTime, showLength } from '../core/time.js';
import {
    SECTIONS, readProjectDuration, profileSummary, overlapTooltip, listPalettes, cueRows,
} from './inspectorRules.js';
import {
    h, icon, iconButton, button, blurOnEnter, field, collapsibleSection, idListInput, makeReorderable, stepPerGesture,
} from './inspectorDom.js';

/** Draws the project settings view into `container` for the renderer `r`. */
export function renderProjectView(r, container) {
    const { doc } = r;
    const project = r.store.get('project');
    container.append(h(doc, 'h2', { className: 'insp-heading', text: 'PROJECT SETTINGS' }));
    const builders = {
        projectInfo: () => projectInfo(r, project),
        hardwareProfiles: () => hardwareProfiles(r, project),
        colorPalettes: () => colorPalettes(r, project),
        propGroups: () => propGroups(r, project),
        cuePoints: () => cuePoints(r, project),
    };
    for (const { key, title } of SECTIONS) {
        const { body, headerExtra = null } = builders[key]();
        const { section, content } = collapsibleSection(doc, {
            key,
            title,
            collapsed: r.collapsed[key] === true,
            onToggle: (collapsed) => r.setCollapsed(key, collapsed),
            headerExtra,
            win: r.win,
        });
        content.append(...body);
        container.append(section);
    }
}

function projectInfo(r, project) {
    const { doc } = r;
    const name = blurOnEnter(h(doc, 'input', { className: 'insp-input', attrs: { type: 'text', value: project.name || 'My Show' } }));
    const nameStep = stepPerGesture(name);
    name.addEventListener('input', () => r.edits.setProjectName(name.value, { record: nameStep() }));

    const duration = h(doc, 'input', {
        className: 'insp-input insp-mono',
        attrs: { type: 'text', value: formatTime(showLength(project)) },
    });
    const apply = () => {
        const ms = readProjectDuration(duration.value);
        r.edits.setDuration(ms);
        duration.value = formatTime(ms);
        r.toast(`Duration set to ${formatTime(ms)}`);
    };
    duration.addEventListener('keydown', (e) => {
        if (e.key === 'Enter') {
            e.preventDefault();
            apply();
        }
    });
    // Pressing (not clicking) applies, and the field keeps the focus.
    const set = h(doc, 'button', {
        className: 'insp-btn insp-btn-inline',
        text: 'Set',
        attrs: { type: 'button' },
        on: {
            mousedown: (e) => { e.preventDefault(); apply(); },
            // Keyboard activation has no press of its own.
            click: (e) => { if (e.detail === 0) apply(); },
        },
    });

    const autoSave = h(doc, 'input', { attrs: { type: 'checkbox', checked: r.store.get('autoSaveEnabled') !== false } });
    autoSave.addEventListener('change', () => {
        r.edits.setAutoSave(autoSave.checked);
        r.toast(`Auto Save: ${autoSave.checked ? 'ON' : 'OFF'}`);
    });
    return {
        body: [
            field(doc, 'Project Name', name),
            field(doc, 'Duration (MM:SS.ss)', h(doc, 'div', { className: 'insp-row' }, [duration, set])),
            h(doc, 'label', { className: 'insp-check' }, [autoSave, h(doc, 'span', { text: 'Enable Auto-Save' })]),
        ],
    };
}

function hardwareProfiles(r, project) {
    const { doc } = r;
    const profiles = (project.settings && project.settings.profiles) || [];
    const worded = formatProfileOverlaps(findProfileOverlaps(profiles), profiles);
    const body = [];
    let headerExtra = null;
    if (worded) {
        headerExtra = h(doc, 'span', { className: 'insp-warning-sign', text: '⚠', title: overlapTooltip(worded) });
        body.push(h(doc, 'div', { className: 'insp-conflict', attrs: { role: 'alert' } }, [
            h(doc, 'strong', { text: 'Conflict:' }), ' ', h(doc, 'span', { className: 'insp-conflict-text', text: worded }),
        ]));
    }
    const list = h(doc, 'div', { className: 'insp-cards', dataset: { list: 'profiles' } });
    for (const stored of profiles) {
        const profile = migrateProfile(stored);
        const name = blurOnEnter(h(doc, 'input', {
            className: 'insp-input insp-name-input',
            attrs: { type: 'text', value: profile.name || 'Profile', 'aria-label': 'Profile name' },
        }));
        const nameStep = stepPerGesture(name);
        name.addEventListener('input', () => r.edits.setProfileName(profile.id, name.value, { record: nameStep() }));
        const ids = idListInput(doc, {
            value: profile.assignedIds,
            compareReaders: false,
            onText: (text, step) => r.edits.setProfileIds(profile.id, text, step),
            onLeave: () => r.renderAfterPress(),
        });
        const summary = profileSummary(profile);
        list.append(h(doc, 'div', { className: 'insp-card', dataset: { id: profile.id } }, [
            h(doc, 'div', { className: 'insp-card-header' }, [
                name,
                iconButton(doc, 'fa-gear', 'Edit hardware details', () => r._openProfileModal(profile.id)),
                profiles.length > 1
                    ? iconButton(doc, 'fa-trash', 'Delete profile', () => {
                        r.edits.deleteProfile(profile.id);
                        r.render(null);
                    }, 'is-danger')
                    : null,
            ]),
            h(doc, 'div', { className: 'insp-summary', text: `${summary[0]} • ${summary[1]} • ${summary[2]}` }),
            h(doc, 'div', { className: 'insp-field' }, [h(doc, 'span', { className: 'insp-label', text: 'Props:' }), ids.element]),
        ]));
    }
    makeReorderable(list, (fromId, beforeId) => {
        r.edits.moveProfile(fromId, beforeId);
        r.render(null);
    });
    body.push(list, button(doc, 'Add Profile', () => {
        r.edits.addProfile();
        r.render(null);
    }, { iconName: 'fa-plus', className: 'insp-btn-add' }));
    return { body, headerExtra };
}

function colorPalettes(r, project) {
    const { doc } = r;
    const list = h(doc, 'div', { className: 'insp-cards', dataset: { list: 'palettes' } });
    for (const palette of listPalettes(project)) {
        const swatches = h(doc, 'div', { className: 'insp-swatches' },
            (palette.colors || []).map((color) => h(doc, 'span', { className: 'insp-swatch', title: color, style: { background: color } })));
        list.append(h(doc, 'div', { className: 'insp-card', dataset: { id: palette.id } }, [
            h(doc, 'div', { className: 'insp-card-header' }, [
                h(doc, 'span', { className: 'insp-card-name', text: palette.name }),
                palette.builtin ? h(doc, 'span', { className: 'insp-tag', text: '(built-in)' }) : null,
                iconButton(doc, palette.builtin ? 'fa-copy' : 'fa-pen', palette.builtin ? 'Duplicate and edit' : 'Edit palette',
                    () => r._openPaletteModal(palette.id)),
                palette.builtin ? null : iconButton(doc, 'fa-trash', 'Delete palette', () => {
                    r.edits.deletePalette(palette.id);
                    r.render(null);
                }, 'is-danger'),
            ]),
            swatches,
        ]));
    }
    makeReorderable(list, (fromId, beforeId) => {
        r.edits.movePalette(fromId, beforeId);
        r.render(null);
    });
    const add = button(doc, 'Add Palette', () => {
        const palette = r.edits.addPalette();
        r.render(null);
        r.win?.setTimeout(() => r._openPaletteModal(palette.id), 50);
    }, { iconName: 'fa-plus', className: 'insp-btn-add' });
    return { body: [list, add] };
}

function propGroups(r, project) {
    const { doc } = r;
    const list = h(doc, 'div', { className: 'insp-cards', dataset: { list: 'groups' } });
    for (const group of project.propGroups || []) {
        const name = blurOnEnter(h(doc, 'input', {
            className: 'insp-input insp-name-input',
            attrs: { type: 'text', value: group.name ?? '', 'aria-label': 'Group name' },
        }));
        const nameStep = stepPerGesture(name);
        name.addEventListener('input', () => {
            r.edits.setGroupName(group.id, name.value, { record: nameStep() });
        });
        const ids = idListInput(doc, { value: group.ids, onText: (text, step) => r.edits.setGroupIds(group.id, text, step) });
        list.append(h(doc, 'div', { className: 'insp-card', dataset: { id: group.id } }, [
            h(doc, 'div', { className: 'insp-card-header' }, [
                name,
                iconButton(doc, 'fa-trash', 'Delete group', () => {
                    r.edits.deleteGroup(group.id);
                    r.render(null);
                }, 'is-danger'),
            ]),
            h(doc, 'div', { className: 'insp-field' }, [h(doc, 'span', { className: 'insp-label', text: 'IDs:' }), ids.element]),
        ]));
    }
    makeReorderable(list, (fromId, beforeId) => {
        r.edits.moveGroup(fromId, beforeId);
        r.render(null);
    });
    return {
        body: [list, button(doc, 'Add Group', () => {
            r.edits.addGroup();
            r.render(null);
        }, { iconName: 'fa-plus', className: 'insp-btn-add' })],
    };
}

function cuePoints(r, project) {
    const { doc } = r;
    const rows = cueRows(project, r.store.get('ui.selectedCue'));
    const list = h(doc, 'div', { className: 'insp-cue-list' });
    for (const row of rows) {
        const check = h(doc, 'input', {
            attrs: { type: 'checkbox', checked: row.enabled, disabled: !row.hasTime, title: row.toggleTitle, 'aria-label': row.toggleTitle },
            on: { change: () => r.cues('toggleCue', row.id) },
        });
        const el = h(doc, 'div', {
            className: `insp-cue-row${row.selected ? ' is-selected' : ''}`,
            dataset: { cue: row.id },
        }, [
            check,
            h(doc, 'span', { className: 'insp-cue-dot', style: { background: row.color } }),
            h(doc, 'span', { className: 'insp-cue-letter', text: row.id }),
            h(doc, 'span', { className: `insp-cue-time insp-mono${row.hasTime ? '' : ' is-unset'}`, text: row.timeText }),
            h(doc, 'button', {
                className: 'insp-btn insp-btn-inline',
                text: 'Set',
                title: 'Set cue at current playhead position',
                attrs: { type: 'button' },
                on: { click: () => r.cues('setCueAtPlayhead', row.id) },
            }),
            row.hasTime ? iconButton(doc, 'fa-xmark', 'Clear cue', () => r.cues('clearCue', row.id)) : null,
        ]);
        el.addEventListener('click', (e) => {
            if (e.target.closest('button, input')) return;
            r.cues('selectCue', row.id);
        });
        list.append(el);
    }
    return {
        body: [list, h(doc, 'p', {
            className: 'insp-hint',
            text: 'Cue points allow live resync during performance. Right-click timeline ruler to set cues.',
        })],
    };
}

export { icon };
