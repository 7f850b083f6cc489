// Show time as text and the show's length: every place that shows a time or
// reads one typed, and every place that needs the length of the show, uses
// these, so the forms and the 60 s default are written once.
//
// Forms (t in ms):
//   formatTime       "MM:SS.hh"   sign kept ("-00:01.50"); inspector fields, upload notes
//   formatClock      "MM:SS.hh"   of max(0, t); the timeline's time read-out
//   formatCueTime    "MM:SS.mmm"  t rounded to whole ms; cue notices
//   formatShowTime   "M:SS.hh"    whole ms, minutes unpadded; the show-file views
//   formatShowLength "M:SS"       whole ms, minutes unpadded; the show-file summary
// Minutes never wrap (6000000 → "100:00.00"); parts of a hundredth are dropped,
// not rounded, so a read-out never shows a time not yet reached.

/** Length of a show whose project has none, ms. */
export const DEFAULT_SHOW_MS = 60000;

/** The show's length: `project.duration` when it is a positive number, otherwise 60 s. */
export function showLength(project) {
    const d = project && project.duration;
    return typeof d === 'number' && d > 0 ? d : DEFAULT_SHOW_MS;
}

const pad = (n, width = 2) => String(n).padStart(width, '0');
const minutesOf = (t) => Math.floor(t / 60000);
const secondsOf = (t) => Math.floor(t / 1000) % 60;
const hundredthsOf = (t) => Math.floor(t / 10) % 100;

/** Milliseconds as MM:SS.ss (fractions of a hundredth are dropped). */
export function formatTime(ms) {
    let value = Number(ms);
    if (!Number.isFinite(value)) value = 0;
    const sign = value < 0 ? '-' : '';
    value = Math.abs(value);
    return `${sign}${pad(minutesOf(value))}:${pad(secondsOf(value))}.${pad(hundredthsOf(value))}`;
}

/** Time read-out text: MM:SS.hh of max(0, ms). */
export const formatClock = (ms) => formatTime(Math.max(0, Number(ms) || 0));

/** MM:SS.mmm of the time taken to whole milliseconds (minutes at least two digits). */
export function formatCueTime(ms) {
    const t = Math.max(0, Math.round(Number(ms) || 0));
    return `${pad(minutesOf(t))}:${pad(secondsOf(t))}.${pad(t % 1000, 3)}`;
}

const wholeMs = (ms) => (Number.isFinite(ms) && ms > 0 ? Math.floor(ms) : 0);

/** M:SS.hh (61250 → "1:01.25"). */
export function formatShowTime(ms) {
    const t = wholeMs(ms);
    return `${minutesOf(t)}:${pad(secondsOf(t))}.${pad(hundredthsOf(t))}`;
}

/** M:SS (61250 → "1:01"). */
export function formatShowLength(ms) {
    const t = wholeMs(ms);
    return `${minutesOf(t)}:${pad(secondsOf(t))}`;
}

const LEADING_NUMBER = /^[+-]?(?:\d+(?:\.\d*)?|\.\d+)/;

function leadingNumber(text) {
    const m = LEADING_NUMBER.exec(text.trim());
    return m ? Number(m[0]) : NaN;
}

// Decimal seconds such as 2.01 are not exact in binary; without rounding,
// 2.01 s would come out as 2009.9999… ms and show as 00:02.00.
const roundMicro = (ms) => Math.round(ms * 1000) / 1000;

/** MM:SS.ss or plain seconds as milliseconds; NaN when the text has no number. */
export function parseTime(input) {
    if (typeof input === 'number') return input;
    const text = (input === undefined || input === null ? '' : String(input)).trim();
    if (text === '') return NaN;
    const colon = text.indexOf(':');
    if (colon >= 0) {
        const minutes = leadingNumber(text.slice(0, colon));
        const seconds = leadingNumber(text.slice(colon + 1));
        return roundMicro(((Number.isNaN(minutes) ? 0 : minutes) * 60 + (Number.isNaN(seconds) ? 0 : seconds)) * 1000);
    }
    const seconds = leadingNumber(text);
    return Number.isNaN(seconds) ? NaN : roundMicro(seconds * 1000);
}
