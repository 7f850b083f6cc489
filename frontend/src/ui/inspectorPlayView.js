// The binary inspector's Play view: the props of a loaded show.bin as rings
// of the field view's look, coloured from the file's events by the preview's
// effect formulas at a time set by the slider or running in real time, and
// how many props differ from the open project's preview at that time.
// It reads the project (for the comparison and the saved prop places) and
// never changes it.
//
//   initInspectorPlayView({doc, getProject, requestFrame, cancelFrame, now})
//     → {show(parsed), clear(), setTime(ms), play(), pause(), isPlaying(), timeMs()}

import { formatShowTime } from '../core/time.js';
import { propPositions } from '../views/previewScene.js';
import { drawProp } from '../views/PreviewRenderer.js';
import { comparePreview, eventRing, eventSources, showProps } from '../views/showPlayback.js';

const THEME = Object.freeze({
    background: ['--ui-canvas-bg', '#000000'],
    overlay: ['--ui-canvas-overlay', '#1a1a1a'],
    grid: ['--ui-canvas-grid', '#333333'],
    dim: ['--ui-canvas-dim', '#888888'],
});

export const PLAY_TEXTS = Object.freeze({
    play: 'Play in real time',
    pause: 'Pause',
    same: (n) => `Matches the project preview (${n} props)`,
    differ: (n, total) => `${n} of ${total} props differ from the project preview`,
});

export function initInspectorPlayView({
    doc = document,
    getProject = () => null,
    requestFrame = (cb) => doc.defaultView.requestAnimationFrame(cb),
    cancelFrame = (id) => doc.defaultView.cancelAnimationFrame(id),
    now = () => doc.defaultView.performance.now(),
} = {}) {
    const $ = (id) => doc.getElementById(id);
    const panel = $('inspector-play-panel');
    const canvas = $('inspector-play-canvas');
    const slider = $('inspector-play-time');
    const timeText = $('inspector-play-time-text');
    const compareText = $('inspector-play-compare');
    const button = $('btn-inspector-play');

    let parsed = null;
    let props = [];
    let time = 0;
    let end = 0;
    let frame = null;
    let clock = null; // {wall, show}: when real-time play started

    function theme() {
        let style = null;
        try {
            style = doc.defaultView.getComputedStyle(doc.documentElement);
        } catch {
            style = null;
        }
        const out = {};
        for (const [role, [name, fallback]] of Object.entries(THEME)) {
            out[role] = (style && style.getPropertyValue(name).trim()) || fallback;
        }
        return out;
    }

    function sizeCanvas() {
        const ratio = doc.defaultView.devicePixelRatio || 1;
        const width = Math.max(1, Math.floor(canvas.clientWidth || canvas.width || 1));
        const height = Math.max(1, Math.floor(canvas.clientHeight || canvas.height || 1));
        if (canvas.width !== Math.round(width * ratio)) canvas.width = Math.round(width * ratio);
        if (canvas.height !== Math.round(height * ratio)) canvas.height = Math.round(height * ratio);
        return { width, height, ratio };
    }

    function draw() {
        if (!parsed || !canvas) return;
        const ctx = canvas.getContext('2d');
        if (!ctx) return;
        const { width, height, ratio } = sizeCanvas();
        const colors = theme();
        ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
        ctx.fillStyle = colors.background;
        ctx.fillRect(0, 0, width, height);
        const project = getProject();
        const positions = propPositions(props, project?.settings?.fieldLayout, width, height);
        const sources = eventSources(parsed, time);
        props.forEach((id, k) => drawProp(ctx, colors, id, positions[k], eventRing(sources.get(id))));
    }

    function updateTexts() {
        timeText.textContent = formatShowTime(time);
        slider.value = String(time);
        const project = getProject();
        const { compared, differing } = comparePreview(parsed, project, time);
        compareText.textContent = differing.length === 0 ? PLAY_TEXTS.same(compared) : PLAY_TEXTS.differ(differing.length, compared);
        compareText.title = differing.length ? `Props: ${differing.join(', ')}` : '';
        compareText.dataset.differing = String(differing.length);
        compareText.classList.toggle('is-differing', differing.length > 0);
    }

    function setTime(ms) {
        if (!parsed) return;
        const t = Number(ms);
        time = Math.min(end, Math.max(0, Number.isFinite(t) ? Math.floor(t) : 0));
        updateTexts();
        draw();
    }

    function setButton(playing) {
        button.title = playing ? PLAY_TEXTS.pause : PLAY_TEXTS.play;
        button.setAttribute('aria-label', button.title);
        button.setAttribute('aria-pressed', playing ? 'true' : 'false');
        const i = button.querySelector('i');
        if (i) i.className = `fas ${playing ? 'fa-pause' : 'fa-play'}`;
    }

    function tick() {
        frame = null;
        if (!clock) return;
        const t = clock.show + (now() - clock.wall);
        setTime(t);
        if (t >= end) pause();
        else frame = requestFrame(tick);
    }

    function play() {
        if (!parsed || clock) return;
        if (time >= end) setTime(0);
        clock = { wall: now(), show: time };
        setButton(true);
        frame = requestFrame(tick);
    }

    function pause() {
        clock = null;
        if (frame !== null) cancelFrame(frame);
        frame = null;
        setButton(false);
    }

    function show(result) {
        pause();
        parsed = result;
        props = showProps(result);
        end = result.stats.duration;
        slider.max = String(end);
        panel.hidden = false;
        setTime(0);
    }

    function clear() {
        pause();
        parsed = null;
        props = [];
        time = 0;
        end = 0;
        panel.hidden = true;
        slider.max = '0';
        slider.value = '0';
        timeText.textContent = formatShowTime(0);
        compareText.textContent = '';
    }

    slider.addEventListener('input', () => {
        if (clock) clock = { wall: now(), show: Number(slider.value) };
        setTime(slider.value);
    });
    button.addEventListener('click', () => (clock ? pause() : play()));
    // The canvas follows the dialog's width; draw again at the new size.
    const Observer = doc.defaultView && doc.defaultView.ResizeObserver;
    if (Observer && canvas) new Observer(() => { if (parsed && !clock) draw(); }).observe(canvas);
    setButton(false);

    return { show, clear, setTime, play, pause, redraw: draw, isPlaying: () => clock !== null, timeMs: () => time };
}
