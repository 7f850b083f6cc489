// Element building for the inspector panel: a small element factory that puts
// every text in as text (user names never become markup), the collapsible
// section, labelled fields, a prop ID field with its feedback, and reordering
// of cards by dragging. Icons are the only markup, and come from fixed class
// names.

import { idListFeedback } from './idListFeedback.js';

/**
 * Element `tag` with options {className, text, title, attrs, dataset, style,
 * on: {event: handler}} and children (elements or texts; falsy ones skipped).
 */
export function h(doc, tag, options = {}, children = []) {
    const el = doc.createElement(tag);
    const { className, text, title, attrs, dataset, style, on } = options;
    if (className) el.className = className;
    if (text !== undefined && text !== null) el.textContent = String(text);
    if (title) el.title = title;
    if (attrs) {
        for (const [name, value] of Object.entries(attrs)) {
            if (value === false || value === null || value === undefined) continue;
            if (name in el && typeof value !== 'string') el[name] = value;
            else el.setAttribute(name, value === true ? '' : String(value));
        }
    }
    if (dataset) Object.assign(el.dataset, dataset);
    if (style) Object.assign(el.style, style);
    if (on) for (const [event, handler] of Object.entries(on)) el.addEventListener(event, handler);
    for (const child of children) {
        if (child === null || child === undefined || child === false) continue;
        el.append(typeof child === 'string' ? doc.createTextNode(child) : child);
    }
    return el;
}

/** Font Awesome icon from a fixed class name. */
export const icon = (doc, name) => h(doc, 'i', { className: `fas ${name}`, attrs: { 'aria-hidden': 'true' } });

/** Small icon button with a tooltip that is also its accessible name. */
export function iconButton(doc, name, title, onClick, className = '') {
    return h(doc, 'button', {
        className: `insp-icon-btn ${className}`.trim(),
        title,
        attrs: { type: 'button', 'aria-label': title },
        on: { click: onClick },
    }, [icon(doc, name)]);
}

/** Wide text button. */
export function button(doc, label, onClick, { className = '', iconName = null, title = null } = {}) {
    return h(doc, 'button', { className: `insp-btn ${className}`.trim(), title, attrs: { type: 'button' }, on: { click: onClick } },
        [iconName ? icon(doc, iconName) : null, h(doc, 'span', { text: label })]);
}

/** Enter leaves a text field (the change is already stored). */
export function blurOnEnter(input) {
    input.addEventListener('keydown', (e) => {
        if (e.key === 'Enter') {
            e.preventDefault();
            input.blur();
        }
    });
    return input;
}

/** A label above a control. */
export function field(doc, label, control, extra = []) {
    const id = control.id || `insp-f-${Math.random().toString(36).slice(2, 9)}`;
    control.id = id;
    return h(doc, 'div', { className: 'insp-field' }, [h(doc, 'label', { className: 'insp-label', text: label, attrs: { for: id } }), control, ...extra]);
}

const SECTION_ANIMATION_MS = 200;

/**
 * Collapsible section. `isCollapsed()` and `onToggle(collapsed)` connect it to
 * the renderer's remembered map; `headerExtra` goes after the title.
 */
export function collapsibleSection(doc, { key, title, collapsed, onToggle, headerExtra = null, win = doc.defaultView }) {
    const contentId = `insp-section-${key}`;
    const chevron = icon(doc, collapsed ? 'fa-chevron-right' : 'fa-chevron-down');
    chevron.classList.add('insp-chevron');
    const header = h(doc, 'div', {
        className: 'insp-section-header',
        attrs: { role: 'button', tabindex: '0', 'aria-expanded': String(!collapsed), 'aria-controls': contentId },
        dataset: { section: key },
    }, [chevron, h(doc, 'span', { className: 'insp-section-title', text: title.toUpperCase() }), headerExtra]);
    const content = h(doc, 'div', { className: 'insp-section-content', attrs: { id: contentId } });
    const section = h(doc, 'section', { className: 'insp-section', dataset: { section: key } }, [header, content]);
    if (collapsed) {
        section.classList.add('is-collapsed');
        Object.assign(content.style, { maxHeight: '0px', opacity: '0', marginBottom: '0px' });
    }
    let open = !collapsed;
    let timer = null;
    const toggle = () => {
        open = !open;
        onToggle(!open);
        header.setAttribute('aria-expanded', String(open));
        chevron.classList.replace(open ? 'fa-chevron-right' : 'fa-chevron-down', open ? 'fa-chevron-down' : 'fa-chevron-right');
        section.classList.toggle('is-collapsed', !open);
        if (timer !== null) win?.clearTimeout(timer);
        const full = `${content.scrollHeight}px`;
        if (open) {
            Object.assign(content.style, { maxHeight: full, opacity: '1', marginBottom: '' });
            // Once open, the content may grow (validation messages, new cards).
            timer = win?.setTimeout(() => { if (open) content.style.maxHeight = ''; }, SECTION_ANIMATION_MS);
        } else {
            content.style.maxHeight = full;
            void content.offsetHeight; // start the animation from the full height
            Object.assign(content.style, { maxHeight: '0px', opacity: '0', marginBottom: '0px' });
        }
    };
    header.addEventListener('click', toggle);
    header.addEventListener('keydown', (e) => {
        if (e.key === 'Enter' || e.key === ' ') {
            e.preventDefault();
            toggle();
        }
    });
    return { section, content };
}

/**
 * A prop ID text field with its feedback under it: the validator's message
 * (red border while invalid) and, where asked, notes on what the controller
 * reads differently. `onText(text)` stores each keystroke.
 */
/**
 * One undo step per gesture on a control: the returned function is true for
 * the first change after the control was entered or its last gesture ended
 * (a slider let go or moved by a key, a field left), false for the changes
 * that follow. The step taken at the first change keeps the value from before
 * the gesture, so one undo takes the whole gesture back.
 */
export function stepPerGesture(control) {
    let open = false;
    const close = () => { open = false; };
    control.addEventListener('change', close);
    control.addEventListener('blur', close);
    return () => {
        const first = !open;
        open = true;
        return first;
    };
}

/** A prop ID list field; `onText(text, {record})` gets each change, `record` for the first of a gesture. */
export function idListInput(doc, { value, onText, onLeave = null, compareReaders = true, ariaLabel = 'Prop IDs' }) {
    const input = blurOnEnter(h(doc, 'input', {
        className: 'insp-input insp-mono',
        attrs: { type: 'text', value: value ?? '', placeholder: '1-10, 15', 'aria-label': ariaLabel, spellcheck: 'false' },
    }));
    const message = h(doc, 'div', { className: 'insp-error', attrs: { role: 'status' } });
    const notes = h(doc, 'div', { className: 'insp-note' });
    const show = (text) => {
        const fb = idListFeedback(text, { compareReaders });
        input.classList.toggle('is-invalid', !fb.valid);
        input.setAttribute('aria-invalid', String(!fb.valid));
        message.textContent = fb.valid ? '' : fb.message;
        message.hidden = fb.valid;
        notes.textContent = fb.notes.join('\n');
        notes.hidden = fb.notes.length === 0;
    };
    show(value);
    const first = stepPerGesture(input);
    input.addEventListener('input', () => {
        show(input.value);
        onText(input.value, { record: first() });
    });
    if (onLeave) input.addEventListener('blur', onLeave);
    return { input, element: h(doc, 'div', { className: 'insp-idlist' }, [input, message, notes]) };
}

const INTERACTIVE = 'input, select, textarea, button, a, [contenteditable], [contenteditable="true"]';
const DRAG_TYPE = 'application/x-glowbard-card';

/**
 * Insertion point for a drag at height `y` over `cards` (rects of the other
 * cards with their ids): the card whose 3/4 line lies just below the pointer,
 * or null for the end of the list.
 */
export function insertionTarget(cards, y) {
    let best = null;
    let bestOffset = -Infinity;
    for (const card of cards) {
        const offset = y - (card.top + 0.75 * card.height);
        if (offset < 0 && offset > bestOffset) {
            bestOffset = offset;
            best = card.id;
        }
    }
    return best;
}

/**
 * Reordering of the cards (elements with `data-id`) of `list` by dragging.
 * A card can be picked up only where the pointer went down outside its
 * fields and buttons. `onMove(fromId, beforeId or null)` makes the edit.
 */
export function makeReorderable(list, onMove) {
    const cards = () => [...list.children].filter((c) => c.dataset && c.dataset.id !== undefined);
    let dragged = null;
    const clearMarks = () => {
        for (const c of cards()) c.classList.remove('dnd-drop-target');
        list.classList.remove('dnd-drop-end');
    };
    const targetAt = (y) => insertionTarget(cards().filter((c) => c !== dragged).map((c) => {
        const r = c.getBoundingClientRect();
        return { id: c.dataset.id, top: r.top, height: r.height };
    }), y);
    for (const card of cards()) {
        card.title = card.title || 'Drag to reorder';
        card.addEventListener('pointerdown', (e) => {
            card.draggable = !e.target.closest(INTERACTIVE);
        });
        card.addEventListener('pointerup', () => { card.draggable = false; });
        card.addEventListener('dragstart', (e) => {
            if (!card.draggable) return;
            dragged = card;
            card.classList.add('dnd-dragging');
            e.dataTransfer.effectAllowed = 'move';
            e.dataTransfer.setData(DRAG_TYPE, card.dataset.id);
        });
        card.addEventListener('dragend', () => {
            card.draggable = false;
            card.classList.remove('dnd-dragging');
            clearMarks();
            dragged = null;
        });
    }
    list.addEventListener('dragover', (e) => {
        if (!dragged) return;
        e.preventDefault();
        e.dataTransfer.dropEffect = 'move';
        clearMarks();
        const target = targetAt(e.clientY);
        if (target === null) list.classList.add('dnd-drop-end');
        else cards().find((c) => c.dataset.id === target)?.classList.add('dnd-drop-target');
    });
    list.addEventListener('dragleave', (e) => {
        if (!list.contains(e.relatedTarget)) clearMarks();
    });
    list.addEventListener('drop', (e) => {
        if (!dragged) return;
        e.preventDefault();
        const fromId = dragged.dataset.id;
        const target = targetAt(e.clientY);
        clearMarks();
        dragged = null;
        onMove(fromId, target);
    });
}
