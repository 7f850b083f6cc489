// The inspector's two dialogs. The profile dialog writes each change to the
// stored profile at once (clamped, no undo step); there is nothing to cancel.
// The palette dialog works on a copy that only "Save" or "Create Copy" puts
// into the document, as one undo step. Both sit above every other dialog and
// redraw the panel when they close.

import { migrateProfile, LED_TYPE_LABELS, COLOR_ORDER_LABELS } from '../core/StateManager.js';
import { listPalettes, readLedCountInput, readHexInput, brightnessPercent } from './inspectorRules.js';
import { h, iconButton, field } from './inspectorDom.js';

function dialogShell(r, { title, body, footer, onClose }) {
    const { doc } = r;
    const panel = h(doc, 'div', { className: 'insp-modal-panel', attrs: { role: 'dialog', 'aria-modal': 'true', 'aria-label': title } }, [
        h(doc, 'div', { className: 'insp-modal-header' }, [
            h(doc, 'h3', { className: 'insp-modal-title', text: title }),
            iconButton(doc, 'fa-xmark', 'Close', () => onClose()),
        ]),
        h(doc, 'div', { className: 'insp-modal-body' }, body),
        h(doc, 'div', { className: 'insp-modal-footer' }, footer),
    ]);
    const backdrop = h(doc, 'div', { className: 'insp-modal-backdrop' }, [panel]);
    backdrop.addEventListener('mousedown', (e) => {
        if (e.target === backdrop) onClose();
    });
    const onKey = (e) => {
        if (e.key === 'Escape') {
            e.stopPropagation();
            onClose();
        }
    };
    backdrop.addEventListener('keydown', onKey);
    doc.body.append(backdrop);
    return backdrop;
}

const options = (doc, labels, selected) => Object.entries(labels).map(([value, label]) => h(doc, 'option', {
    text: label,
    attrs: { value, selected: Number(value) === selected },
}));

/** The profile dialog's fields in order; each change is stored at once through the profile clamping. */
const PROFILE_FIELDS = Object.freeze([
    { label: 'Profile Name', key: 'name', control: 'text' },
    { label: 'LED Count', key: 'ledCount', control: 'number', read: readLedCountInput },
    { label: 'LED Type', key: 'ledType', control: 'select', options: LED_TYPE_LABELS },
    { label: 'Color Order', key: 'colorOrder', control: 'select', options: COLOR_ORDER_LABELS },
    { label: 'Max Brightness', key: 'brightnessCap', control: 'range' },
    { heading: 'Documentation (Optional)' },
    { label: 'Voltage', key: 'voltage', control: 'select', options: { 5: '5V', 12: '12V', 24: '24V' } },
    { label: 'Notes', key: 'notes', control: 'textarea' },
]);

function profileControl(doc, def, value, store) {
    switch (def.control) {
        case 'select': {
            const select = h(doc, 'select', { className: 'insp-select' }, options(doc, def.options, value));
            select.addEventListener('change', () => store(Number(select.value)));
            return select;
        }
        case 'range': {
            const shown = h(doc, 'span', { className: 'insp-value', text: brightnessPercent(value) });
            const range = h(doc, 'input', { className: 'insp-range', attrs: { type: 'range', min: '0', max: '255', step: '1', value: String(value) } });
            range.addEventListener('input', () => {
                shown.textContent = brightnessPercent(Number(range.value));
                store(Number(range.value));
            });
            return h(doc, 'div', { className: 'insp-row' }, [range, shown]);
        }
        case 'textarea': {
            const area = h(doc, 'textarea', {
                className: 'insp-input insp-textarea',
                attrs: { rows: '6', placeholder: 'Any additional notes about this hardware...' },
            });
            area.value = value ?? '';
            area.addEventListener('input', () => store(area.value));
            return area;
        }
        default: {
            const number = def.control === 'number';
            const input = h(doc, 'input', {
                className: 'insp-input',
                attrs: number ? { type: 'number', min: '1', max: '1000', step: '1', value: String(value) } : { type: 'text', value: value ?? '' },
            });
            input.addEventListener('input', () => store(def.read ? def.read(input.value) : input.value));
            return input;
        }
    }
}

/** Opens the hardware details of profile `profileId`. */
export function openProfileModal(r, profileId) {
    const { doc } = r;
    const stored = (r.store.get('project.settings.profiles') || []).find((p) => p && p.id === profileId);
    if (!stored) return null;
    const profile = migrateProfile(stored);
    // The dialog's changes are one undo step: the first one records it.
    let recorded = false;
    const setField = (key, value) => {
        r.edits.setProfileField(profileId, key, value, { record: !recorded });
        recorded = true;
    };
    const body = PROFILE_FIELDS.map((def) => (def.heading
        ? h(doc, 'h4', { className: 'insp-subheading', text: def.heading })
        : field(doc, def.label, profileControl(doc, def, profile[def.key], (value) => setField(def.key, value)))));

    let backdrop = null;
    const close = () => {
        if (!backdrop) return;
        backdrop.remove();
        backdrop = null;
        r.render(null);
    };
    backdrop = dialogShell(r, {
        title: 'Hardware Profile Settings',
        onClose: close,
        body,
        footer: [h(doc, 'button', { className: 'insp-btn is-primary', text: 'Done', attrs: { type: 'button' }, on: { click: close } })],
    });
    backdrop.querySelector('input')?.focus();
    return backdrop;
}

/**
 * One row per colour of the working copy: picker, text field (upper case) and
 * remove button; `redraw()` rebuilds the rows after a colour is added.
 */
function colorRows(doc, copy) {
    const rows = h(doc, 'div', { className: 'insp-color-rows' });
    const row = (color, i) => {
        const text = h(doc, 'input', { className: 'insp-input insp-mono', attrs: { type: 'text', value: String(color).toUpperCase(), 'aria-label': `Color ${i + 1}` } });
        const picker = h(doc, 'input', { className: 'insp-color', attrs: { type: 'color', value: String(color).toLowerCase(), 'aria-label': `Pick color ${i + 1}` } });
        picker.addEventListener('input', () => {
            copy.colors[i] = picker.value;
            text.value = picker.value.toUpperCase();
        });
        text.addEventListener('input', () => {
            const hex = readHexInput(text.value);
            if (!hex) return; // the copy keeps its colour; the field keeps what was typed
            copy.colors[i] = hex;
            picker.value = hex.toLowerCase();
        });
        const remove = iconButton(doc, 'fa-minus', 'Remove color', () => {
            if (copy.colors.length <= 1) return;
            copy.colors.splice(i, 1);
            rows.redraw();
        });
        return h(doc, 'div', { className: 'insp-color-row' }, [picker, text, remove]);
    };
    rows.redraw = () => rows.replaceChildren(...copy.colors.map(row));
    rows.redraw();
    return rows;
}

/** Opens the palette editor on a copy of palette `paletteId` (a built-in is duplicated). */
export function openPaletteModal(r, paletteId) {
    const { doc } = r;
    const source = listPalettes(r.store.get('project')).find((p) => p && p.id === paletteId);
    if (!source) return null;
    const isNew = source.builtin === true;
    const copy = isNew
        ? { id: `pal_${r.now()}`, name: `${source.name} (Custom)`, builtin: false, colors: [...source.colors] }
        : { ...source, colors: [...source.colors] };

    const name = h(doc, 'input', { className: 'insp-input', attrs: { type: 'text', value: copy.name ?? '' } });
    name.addEventListener('input', () => { copy.name = name.value; });
    const rows = colorRows(doc, copy);
    const addColor = h(doc, 'button', {
        className: 'insp-btn insp-btn-add',
        text: 'Add Color',
        attrs: { type: 'button' },
        on: { click: () => { copy.colors.push('#FFFFFF'); rows.redraw(); } },
    });

    let backdrop = null;
    const close = (confirm) => {
        if (!backdrop) return;
        backdrop.remove();
        backdrop = null;
        if (confirm) r.edits.commitPalette(copy, isNew);
        r.render(null);
    };
    backdrop = dialogShell(r, {
        title: isNew ? 'Duplicate Palette' : 'Edit Palette',
        onClose: () => close(false),
        body: [field(doc, 'Palette Name', name), h(doc, 'div', { className: 'insp-label', text: 'Colors' }), rows, addColor],
        footer: [
            h(doc, 'button', { className: 'insp-btn', text: 'Cancel', attrs: { type: 'button' }, on: { click: () => close(false) } }),
            h(doc, 'button', { className: 'insp-btn is-primary', text: isNew ? 'Create Copy' : 'Save', attrs: { type: 'button' }, on: { click: () => close(true) } }),
        ],
    });
    name.focus();
    return backdrop;
}
