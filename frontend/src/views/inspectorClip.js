// The inspector's clip, multiple-selection and cue views. A clip's controls
// act on the clip's id and write into the document as they move, without
// redrawing the panel, so focus and caret stay where the user is; the
// timeline and the preview follow the store.

import { formatTime } from '../core/time.js';
import { findClip } from '../core/clips.js';
import {
    findCue, checkClipTiming, effectParamControls, sliderDisplay, readNumberInput, readTimeInput, listPalettes,
    rememberedPaletteIndex, paletteMemoryKey, audioVolume, formatPercent, formatPropLabel, cueColor, cueStatus, cueHasTime,
} from './inspectorRules.js';
import { h, icon, button, blurOnEnter, field, stepPerGesture } from './inspectorDom.js';

/** Heading, count and "Delete Selected". */
export function renderMultipleView(r, container, count) {
    const { doc } = r;
    container.append(
        h(doc, 'h2', { className: 'insp-heading', text: 'MULTIPLE CLIPS' }),
        h(doc, 'p', { className: 'insp-text', text: `${count} clips selected` }),
        button(doc, 'Delete Selected', () => r.timeline('deleteSelected'), { iconName: 'fa-trash', className: 'is-danger' }),
    );
}

/** The clip view for `clipId`; nothing when no track holds it. */
export function renderClipView(r, container, clipId) {
    const { doc } = r;
    const found = findClip(r.store.get('project')?.tracks, clipId);
    if (!found) return;
    const { clip } = found;
    container.append(h(doc, 'h2', { className: 'insp-heading', text: `${String(clip.type).toUpperCase()} CLIP` }));
    if (clip.type === 'audio') container.append(audioBox(r, clip));

    const timing = (label, key) => {
        const input = blurOnEnter(h(doc, 'input', { className: 'insp-input insp-mono', attrs: { type: 'text', value: formatTime(clip[key]) }, dataset: { timing: key } }));
        const error = h(doc, 'div', { className: 'insp-error', attrs: { role: 'status', hidden: true } });
        input.addEventListener('change', () => {
            const checked = checkClipTiming(key, input.value);
            input.classList.toggle('is-invalid', Boolean(checked.error));
            error.textContent = checked.error || '';
            error.hidden = !checked.error;
            if (checked.error) return;
            r.edits.setClipTiming(clipId, key, checked.ms);
        });
        return field(doc, label, input, [error]);
    };
    container.append(h(doc, 'div', { className: 'insp-group' }, [
        h(doc, 'h3', { className: 'insp-subheading', text: 'Timing' }),
        h(doc, 'div', { className: 'insp-grid-2' }, [timing('Start (MM:SS.ss)', 'startTime'), timing('Duration (MM:SS.ss)', 'duration')]),
    ]));

    const controls = effectParamControls(clip.props);
    if (controls.length > 0) {
        const group = h(doc, 'div', { className: 'insp-group' }, [h(doc, 'h3', { className: 'insp-subheading', text: 'Effect Properties' })]);
        for (const [key, control] of controls) group.append(paramControl(r, clip, key, control));
        container.append(group);
    }
    container.append(button(doc, 'Delete Clip', () => r.timeline('deleteClip', clipId), { iconName: 'fa-trash', className: 'is-danger' }));
}

function audioBox(r, clip) {
    const { doc } = r;
    const props = clip.props || {};
    const start = audioVolume(props);
    const value = h(doc, 'span', { className: 'insp-value', text: formatPercent(start) });
    const slider = h(doc, 'input', {
        className: 'insp-range',
        attrs: { type: 'range', min: '0', max: '1', step: '0.01', value: String(start), 'aria-label': 'Volume' },
    });
    const first = stepPerGesture(slider);
    slider.addEventListener('input', () => {
        const v = Number(slider.value);
        value.textContent = formatPercent(v);
        r.edits.setClipVolume(clip.id, v, { record: first() });
        r.audio?.setClipVolume(clip.id, v);
    });
    return h(doc, 'div', { className: 'insp-audio-box' }, [
        h(doc, 'div', { className: 'insp-audio-name' }, [icon(doc, 'fa-music'), h(doc, 'span', { text: props.name || 'Unknown audio' })]),
        h(doc, 'div', { className: 'insp-text', text: `Duration: ${(clip.duration / 1000).toFixed(2)}s` }),
        h(doc, 'div', { className: 'insp-label-row' }, [h(doc, 'span', { className: 'insp-label', text: 'Volume' }), value]),
        slider,
    ]);
}

function paramControl(r, clip, key, control) {
    const { doc } = r;
    const label = formatPropLabel(key);
    const value = clip.props[key];
    const write = (v, options) => r.edits.setClipParam(clip.id, key, v, options);
    if (control.kind === 'slider') {
        const shown = sliderDisplay(control, value);
        const valueLabel = h(doc, 'span', { className: 'insp-value', text: shown.label });
        const slider = h(doc, 'input', {
            className: 'insp-range',
            attrs: { type: 'range', min: String(control.min), max: String(control.max), step: String(control.step), value: String(shown.value), 'aria-label': label },
            dataset: { param: key },
        });
        // One undo step per drag or key press on the slider.
        const first = stepPerGesture(slider);
        slider.addEventListener('input', () => {
            const v = Number(slider.value);
            valueLabel.textContent = control.format(v);
            write(v, { record: first() });
        });
        return h(doc, 'div', { className: 'insp-field', dataset: { param: key, control: 'slider' } }, [
            h(doc, 'div', { className: 'insp-label-row' }, [h(doc, 'span', { className: 'insp-label', text: label }), valueLabel]),
            slider,
        ]);
    }
    if (control.kind === 'color') return colorControl(r, clip, key, label, write);
    const isNumber = control.kind === 'number';
    const input = blurOnEnter(h(doc, 'input', {
        className: 'insp-input',
        attrs: isNumber ? { type: 'number', step: '0.1', value: String(value) } : { type: 'text', value: String(value) },
        dataset: { param: key },
    }));
    input.addEventListener('change', () => {
        if (!isNumber) {
            write(input.value);
            return;
        }
        const n = readNumberInput(input.value);
        if (n !== null) write(n);
    });
    const f = field(doc, label, input);
    f.dataset.param = key;
    f.dataset.control = control.kind;
    return f;
}

function colorControl(r, clip, key, label, write) {
    const { doc } = r;
    const palettes = listPalettes(r.store.get('project'));
    const picker = h(doc, 'input', {
        className: 'insp-color',
        attrs: { type: 'color', value: String(clip.props[key]).toLowerCase(), 'aria-label': label },
        dataset: { param: key },
    });
    picker.addEventListener('change', () => write(picker.value));
    const memory = paletteMemoryKey(key);
    let index = rememberedPaletteIndex(clip.props, key, palettes.length);
    const select = h(doc, 'select', { className: 'insp-select', attrs: { 'aria-label': `${label} palette` } },
        palettes.map((p, i) => h(doc, 'option', { text: p.name, attrs: { value: String(i), selected: i === index } })));
    const swatches = h(doc, 'div', { className: 'insp-swatches' });
    const drawSwatches = () => {
        const palette = palettes[index] || palettes[0];
        swatches.replaceChildren(...(palette ? palette.colors : []).map((color) => h(doc, 'button', {
            className: 'insp-swatch is-button',
            title: color,
            attrs: { type: 'button', 'aria-label': color },
            style: { background: color },
            on: {
                click: () => {
                    picker.value = String(color).toLowerCase();
                    write(color);
                },
            },
        })));
    };
    select.addEventListener('change', () => {
        index = Number(select.value);
        drawSwatches();
        r.edits.setPaletteMemory(clip.id, memory, index);
    });
    drawSwatches();
    return h(doc, 'div', { className: 'insp-field', dataset: { param: key, control: 'color' } }, [
        h(doc, 'label', { className: 'insp-label', text: label }),
        picker,
        h(doc, 'div', { className: 'insp-palette-row' }, [h(doc, 'span', { className: 'insp-label-small', text: 'Palette' }), select]),
        swatches,
    ]);
}

/** The selected cue's view; nothing when the document lacks the cue. */
export function renderCueView(r, container, cueId) {
    const { doc } = r;
    const cue = findCue(r.store.get('project'), cueId);
    if (!cue) return;
    const timed = cueHasTime(cue);
    const status = cueStatus(cue);
    container.append(
        h(doc, 'h2', { className: 'insp-heading insp-cue-heading' }, [
            h(doc, 'span', { className: 'insp-cue-dot', style: { background: cueColor(cue.id) } }),
            h(doc, 'span', { text: `CUE ${cue.id}` }),
        ]),
        button(doc, 'Back to Project Settings', () => r.cues('selectCue', null), { iconName: 'fa-arrow-left' }),
    );
    const box = h(doc, 'div', { className: 'insp-cue-box' }, [
        h(doc, 'div', { className: 'insp-row' }, [
            h(doc, 'span', { className: 'insp-label', text: 'Status:' }),
            h(doc, 'span', { className: `insp-badge is-${status.tone}`, text: status.text }),
        ]),
        h(doc, 'div', { className: 'insp-label', text: 'Time (MM:SS.sss)' }),
    ]);
    if (timed) {
        const time = blurOnEnter(h(doc, 'input', { className: 'insp-input insp-mono', attrs: { type: 'text', value: formatTime(cue.timeMs), 'aria-label': 'Cue time' } }));
        time.addEventListener('change', () => {
            const ms = readTimeInput(time.value);
            if (ms !== null) r.cues('setCue', cue.id, ms);
        });
        const enabled = h(doc, 'input', { attrs: { type: 'checkbox', checked: cue.enabled === true }, on: { change: () => r.cues('toggleCue', cue.id) } });
        box.append(time, h(doc, 'label', { className: 'insp-check' }, [enabled, h(doc, 'span', { text: 'Enabled' })]));
    } else {
        box.append(h(doc, 'div', { className: 'insp-text is-faint', text: 'Not set' }));
    }
    container.append(box, h(doc, 'div', { className: 'insp-actions' }, [
        button(doc, 'Set at Playhead', () => r.cues('setCueAtPlayhead', cue.id), { iconName: 'fa-location-crosshairs' }),
        timed && cue.enabled ? button(doc, 'Jump to Cue', () => r.cues('jumpToCue', cue.id), { iconName: 'fa-forward' }) : null,
        timed ? button(doc, 'Clear Cue', () => r.cues('clearCue', cue.id), { iconName: 'fa-eraser', className: 'is-danger' }) : null,
    ]));
}
