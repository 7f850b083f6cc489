// The binary inspector's panels drawn from a parse result: figures, header,
// prop selector, prop configuration, warnings and the event table. Every
// value from the file goes in as text, never as markup. All take the
// document to build with, so the controller stays free of DOM details.

import {
    COLOR_ORDER, LED_TYPE, codeName, effectInfo, effectName, eventTargetsProp, fmtBytes, fmtHex, fmtRgb, validateShowBin,
} from '../core/showBinParser.js';
import { formatShowLength, formatShowTime } from '../core/time.js';

export const MAX_WARNINGS_SHOWN = 20;
export const MAX_EVENT_ROWS = 100;

const WARNING_ICONS = Object.freeze({
    error: Object.freeze({ icon: 'fa-circle-xmark', className: 'is-error' }),
    warn: Object.freeze({ icon: 'fa-triangle-exclamation', className: 'is-warn' }),
    info: Object.freeze({ icon: 'fa-circle-info', className: 'is-info' }),
});
const UNKNOWN_EFFECT = Object.freeze({ icon: 'fa-question', color: '#666', usesColor2: true });

function el(doc, tag, { className, text, title } = {}, children = []) {
    const node = doc.createElement(tag);
    if (className) node.className = className;
    if (text !== undefined) node.textContent = String(text);
    if (title) node.title = title;
    for (const child of children) node.append(child);
    return node;
}

function icon(doc, name) {
    const i = el(doc, 'i', { className: `fas ${name}` });
    i.setAttribute('aria-hidden', 'true');
    return i;
}

function fillRows(tbody, doc, rows) {
    tbody.replaceChildren(...rows.map(([key, value]) => el(doc, 'tr', {}, [
        el(doc, 'th', { text: key, className: 'bi-key' }),
        el(doc, 'td', { text: value }),
    ])));
}

function messageRow(doc, text, columns = 9) {
    const td = el(doc, 'td', { text, className: 'bi-empty' });
    td.colSpan = columns;
    return el(doc, 'tr', {}, [td]);
}

/** The four figure tiles. */
export function renderStats(container, parsed) {
    const values = {
        events: parsed.stats.totalEvents,
        duration: formatShowLength(parsed.stats.duration),
        props: parsed.stats.configuredProps,
        size: fmtBytes(parsed.stats.fileSize),
    };
    for (const [key, value] of Object.entries(values)) {
        const tile = container.querySelector(`[data-stat="${key}"]`);
        if (tile) tile.textContent = String(value);
    }
}

/** Key–value rows of the header panel. */
export function headerRows(parsed) {
    const h = parsed.header;
    const rows = [
        ['Magic', `${fmtHex(h.magic)} (OK)`],
        ['Version', String(h.version)],
        ['Event Count', String(h.eventCount)],
        ['Reserved', '8 bytes (offset 8-15)'],
    ];
    const cue = parsed.cueBlock;
    if (cue) {
        rows.push(['Cue Block', `CUE1 @ ${cue.base} (32 bytes)`]);
        rows.push(['Cues', ['A', 'B', 'C', 'D']
            .map((k) => (cue.times[k] === null ? `${k}: unused` : `${k}: ${formatShowTime(cue.times[k])}`)).join(' • ')]);
    } else if (parsed.trailingBytes > 0) {
        rows.push(['Trailing Bytes', String(parsed.trailingBytes)]);
    }
    return rows;
}

export function renderHeader(tbody, doc, parsed) {
    fillRows(tbody, doc, headerRows(parsed));
}

/** Options of the prop selector: [{value, label}]. */
export function propOptions(parsed) {
    const withLeds = parsed.propConfigs.filter((c) => c.ledCount > 0);
    if (withLeds.length === 0) return Array.from({ length: 10 }, (_, i) => ({ value: i + 1, label: `Prop ${i + 1}` }));
    return withLeds.map((c) => ({ value: c.propId, label: `Prop ${c.propId} (${c.ledCount} LEDs)` }));
}

export function renderPropSelect(select, doc, parsed, selected) {
    select.replaceChildren(...propOptions(parsed).map(({ value, label }) => {
        const option = el(doc, 'option', { text: label });
        option.value = String(value);
        option.selected = value === selected;
        return option;
    }));
}

/** Rows of the PropConfig panel for one prop, or null when the file has no entry for it. */
export function propRows(parsed, propId) {
    const c = parsed.propConfigs.find((p) => p.propId === propId);
    if (!c) return null;
    return [
        ['LED Count', String(c.ledCount)],
        ['LED Type', `${c.ledType} (${codeName(LED_TYPE, c.ledType)})`],
        ['Color Order', `${c.colorOrder} (${codeName(COLOR_ORDER, c.colorOrder)})`],
        ['Brightness Cap', `${c.brightnessCap} (${Math.round((c.brightnessCap / 255) * 100)}%)`],
        ['Derived', `rgbw=${c.ledType === 2} · freq=${c.ledType === 3 ? '400kHz' : '800kHz'}`],
    ];
}

export function renderPropConfig(tbody, doc, parsed, propId) {
    const rows = propRows(parsed, propId);
    if (rows) fillRows(tbody, doc, rows);
    else tbody.replaceChildren(messageRow(doc, 'PropConfig not available', 2));
}

/** The validation panel: hidden without warnings; returns the warnings. */
export function renderValidation({ panel, count, list }, doc, parsed) {
    const warnings = validateShowBin(parsed);
    panel.hidden = warnings.length === 0;
    count.textContent = String(warnings.length);
    const shown = warnings.slice(0, MAX_WARNINGS_SHOWN);
    if (warnings.length > MAX_WARNINGS_SHOWN) {
        shown.push({ type: 'info', message: `... and ${warnings.length - MAX_WARNINGS_SHOWN} more` });
    }
    list.replaceChildren(...shown.map((w) => {
        const look = WARNING_ICONS[w.type] || WARNING_ICONS.info;
        return el(doc, 'li', { className: `bi-warning ${look.className}` }, [icon(doc, look.icon), el(doc, 'span', { text: w.message })]);
    }));
    return warnings;
}

function swatchCell(doc, value, dim) {
    const swatch = el(doc, 'span', { className: 'bi-swatch' });
    swatch.style.background = fmtRgb(value);
    return el(doc, 'td', { className: dim ? 'bi-color is-dim' : 'bi-color' }, [swatch, el(doc, 'span', { text: fmtRgb(value) })]);
}

function effectCell(doc, code) {
    const info = effectInfo(code) || UNKNOWN_EFFECT;
    const badge = el(doc, 'span', { className: 'bi-effect-badge' }, [icon(doc, info.icon)]);
    badge.style.background = info.color;
    return el(doc, 'td', { className: 'bi-effect', title: info.note }, [badge, el(doc, 'span', { text: effectName(code) })]);
}

/** One table row of an event. */
export function eventRow(doc, e) {
    const info = effectInfo(e.effectCode) || UNKNOWN_EFFECT;
    const row = el(doc, 'tr', {}, [
        el(doc, 'td', { text: e.index }),
        el(doc, 'td', { text: formatShowTime(e.start) }),
        el(doc, 'td', { text: formatShowTime(e.dur) }),
        effectCell(doc, e.effectCode),
        swatchCell(doc, e.color1, false),
        swatchCell(doc, e.color2, !info.usesColor2),
        el(doc, 'td', { text: `${(e.speed / 50).toFixed(1)}x` }),
        el(doc, 'td', { text: `${Math.round((e.width / 255) * 100)}%` }),
        el(doc, 'td', { text: e.propCount }),
    ]);
    row.dataset.index = String(e.index);
    return row;
}

/** Events in file order, only those addressing `propId` when `onlyProp`. */
export function filteredEvents(parsed, onlyProp, propId) {
    return onlyProp ? parsed.events.filter((e) => eventTargetsProp(e, propId)) : parsed.events;
}

/** The event table: at most MAX_EVENT_ROWS rows, then a row saying how many there are. */
export function renderEvents(tbody, doc, parsed, { onlyProp, propId }) {
    const events = filteredEvents(parsed, onlyProp, propId);
    if (events.length === 0) {
        tbody.replaceChildren(messageRow(doc, 'No events match filter'));
        return;
    }
    const rows = events.slice(0, MAX_EVENT_ROWS).map((e) => eventRow(doc, e));
    if (events.length > MAX_EVENT_ROWS) rows.push(messageRow(doc, `Showing ${MAX_EVENT_ROWS}/${events.length} events`));
    tbody.replaceChildren(...rows);
}

/** The table as it stands before any file. */
export function renderNoEvents(tbody, doc) {
    tbody.replaceChildren(messageRow(doc, 'No events'));
}
