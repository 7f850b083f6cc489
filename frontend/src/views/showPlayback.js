// What a parsed show.bin shows at a moment, as the controller plays it, and
// how that compares with the open project's preview. Pure functions over the
// parse result (core/showBinParser.js) and the preview's effect formulas; the
// binary inspector's Play view draws what they return.
//
//   showProps(parsed)                     → prop IDs that any event addresses, ascending
//   eventSources(parsed, timeMs)          → Map propId → {event, localMs}
//   eventRing(source)                     → 20 LedLooks (the field view's ring)
//   projectRing(source)                   → 20 LedLooks of a preview source
//   quantisedProject(project)             → the project's clips in the file's whole ms,
//                                           speed and width steps (a copy)
//   comparePreview(parsed, project, t)    → {compared, differing: [propId…]}
//
// Which event a prop follows: of the events running at t (start ≤ t < start +
// duration) whose mask holds the prop, the one that started last; among equal
// starts the later in the file. OFF events and props without a running event
// are dark.

import { DARK, formulaFor, propsFromShowEvent } from '../core/effectFormulas.js';
import { EFFECT_TYPE_BY_CODE } from '../core/effects.js';
import { TOTAL_PROPS } from '../core/showBinParser.js';
import { FIELD_LED_COUNT, RING_STRIP_LEDS, propSources, usedProps } from './previewScene.js';

/** Effect code of show.bin → effect type key of the document. */
export const TYPE_OF_CODE = EFFECT_TYPE_BY_CODE;

/** Largest per-channel difference (0..255, after rounding) that still counts as the same colour. */
export const COLOR_TOLERANCE = 3;

const DARK_RING = Object.freeze(new Array(FIELD_LED_COUNT).fill(DARK));

const eventMasks = (parsed) => (parsed && Array.isArray(parsed.events) ? parsed.events : []);

// Props of each parse result, found once (the Play view asks every frame).
const propsOfParse = new WeakMap();

/** Props that any event of the file addresses, ascending. */
export function showProps(parsed) {
    if (parsed && typeof parsed === 'object' && propsOfParse.has(parsed)) return propsOfParse.get(parsed);
    const seen = new Uint8Array(TOTAL_PROPS + 1);
    for (const e of eventMasks(parsed)) {
        for (let w = 0; w < 7; w++) {
            let x = e.propMask[w] | 0;
            while (x !== 0) {
                seen[32 * w + 32 - Math.clz32(x & -x)] = 1;
                x &= x - 1;
            }
        }
    }
    const out = [];
    for (let id = 1; id <= TOTAL_PROPS; id++) if (seen[id]) out.push(id);
    if (parsed && typeof parsed === 'object') propsOfParse.set(parsed, Object.freeze(out));
    return out;
}

/** Map propId → {event, localMs} of the event each prop follows at `timeMs`. */
export function eventSources(parsed, timeMs) {
    const sources = new Map();
    for (const e of eventMasks(parsed)) {
        if (!(e.start <= timeMs && timeMs < e.start + e.dur)) continue;
        for (let w = 0; w < 7; w++) {
            let x = e.propMask[w] | 0;
            while (x !== 0) {
                const id = 32 * w + 32 - Math.clz32(x & -x);
                x &= x - 1;
                const best = sources.get(id);
                if (!best || e.start >= best.event.start) sources.set(id, { event: e, localMs: timeMs - e.start });
            }
        }
    }
    return sources;
}

// Parameters of an event, made once per event and kept with it.
const eventProps = new WeakMap();

/** The ring of a prop following `source` ({event, localMs}), or a dark ring. */
export function eventRing(source) {
    if (!source || source.event.effectCode === 0) return DARK_RING;
    const { event, localMs } = source;
    const type = TYPE_OF_CODE[event.effectCode] ?? `code${event.effectCode}`;
    let props = eventProps.get(event);
    if (!props) {
        props = propsFromShowEvent(type, event);
        eventProps.set(event, props);
    }
    const formula = formulaFor(type);
    return RING_STRIP_LEDS.map((led) => formula(props, localMs, led, event.dur));
}

/** A clip as the file carries it: start and length in whole ms, speed and width as their bytes read back. */
export function quantisedClip(clip) {
    const props = { ...(clip.props || {}) };
    const speed = Number(props.speed) > 0 ? Number(props.speed) : 1;
    props.speed = Math.min(255, Math.trunc(speed * 50)) / 50;
    props.width = (Math.trunc(Number(props.width) * 255 || 0) & 255) / 255;
    return { ...clip, props, startTime: Math.trunc(clip.startTime), duration: Math.trunc(clip.duration) };
}

// The project with every LED clip quantised, made once per project object.
const quantisedProjects = new WeakMap();

/** The project as the preview would play it from the file's numbers (never changes `project`). */
export function quantisedProject(project) {
    if (!project || typeof project !== 'object' || !Array.isArray(project.tracks)) return null;
    let copy = quantisedProjects.get(project);
    if (!copy) {
        copy = {
            ...project,
            tracks: project.tracks.map((t) => (t && t.type === 'led' && Array.isArray(t.clips)
                ? { ...t, clips: t.clips.map((c) => (c ? quantisedClip(c) : c)) }
                : t)),
        };
        quantisedProjects.set(project, copy);
    }
    return copy;
}

/** The preview's ring for a source of `propSources` ({clip, localMs, durationMs}), or a dark ring. */
export function projectRing(source) {
    if (!source) return DARK_RING;
    const { clip, localMs, durationMs } = source;
    const formula = formulaFor(clip.type);
    return RING_STRIP_LEDS.map((led) => formula(clip.props || {}, localMs, led, durationMs));
}

const channel = (v) => (v <= 0 ? 0 : v >= 255 ? 255 : Math.round(v));

/** Whether two rings show the same colours within COLOR_TOLERANCE. */
export function sameRing(a, b) {
    for (let j = 0; j < FIELD_LED_COUNT; j++) {
        if (Math.abs(channel(a[j].r) - channel(b[j].r)) > COLOR_TOLERANCE) return false;
        if (Math.abs(channel(a[j].g) - channel(b[j].g)) > COLOR_TOLERANCE) return false;
        if (Math.abs(channel(a[j].b) - channel(b[j].b)) > COLOR_TOLERANCE) return false;
    }
    return true;
}

/**
 * Props whose colours at `timeMs` differ between the file and the project's
 * preview: every prop that either addresses is compared.
 */
export function comparePreview(parsed, project, timeMs) {
    const fileSources = eventSources(parsed, timeMs);
    const quantised = quantisedProject(project);
    const previewSources = quantised ? propSources(quantised, timeMs) : new Map();
    const ids = new Set([...showProps(parsed), ...(quantised ? usedProps(quantised) : [])]);
    const differing = [];
    for (const id of [...ids].sort((a, b) => a - b)) {
        if (!sameRing(eventRing(fileSources.get(id)), projectRing(previewSources.get(id)))) differing.push(id);
    }
    return { compared: ids.size, differing };
}
