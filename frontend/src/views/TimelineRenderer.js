// Draws the timeline from the state store: track headers, lanes, the ruler
// with its ticks, the playhead, the time read-out and the grid.
// Everything is computed from the store at the moment it is drawn.

const DEFAULT_DURATION_MS = 60000;
const DEFAULT_ZOOM = 50;
/** Extra room after the end of the show, in pixels. */
export const TIMELINE_TAIL_PX = 500;

/** Time read-out text: MM:SS.hh of max(0, ms). */
export function formatClock(ms) {
    const t = Math.max(0, Number(ms) || 0);
    const minutes = Math.floor(t / 60000);
    const seconds = Math.floor(t / 1000) % 60;
    const hundredths = Math.floor(t / 10) % 100;
    const two = (n) => String(n).padStart(2, '0');
    return `${two(minutes)}:${two(seconds)}.${two(hundredths)}`;
}

function el(doc, tag, className, text) {
    const node = doc.createElement(tag);
    if (className) node.className = className;
    if (text !== undefined) node.textContent = text;
    return node;
}

function icon(doc, classes) {
    const i = doc.createElement('i');
    i.className = classes;
    i.setAttribute('aria-hidden', 'true');
    return i;
}

export class TimelineRenderer {
    /**
     * @param {object} deps  {stateManager, elements}
     */
    constructor({ stateManager, elements = {} }) {
        this.stateManager = stateManager;
        this.elements = elements;
    }

    get doc() {
        return (this.elements.timelineContent || this.elements.ruler)?.ownerDocument || document;
    }

    getZoom() {
        const zoom = this.stateManager.get('ui.zoom');
        return typeof zoom === 'number' && zoom > 0 ? zoom : DEFAULT_ZOOM;
    }

    durationMs(project) {
        const d = project && project.duration;
        return typeof d === 'number' && d > 0 ? d : DEFAULT_DURATION_MS;
    }

    render(project = this.stateManager.get('project')) {
        const { timelineContent: content, trackHeaders: headers, tracksContainer: lanes, ruler } = this.elements;
        if (!content || !headers || !lanes || !project) return;
        const doc = this.doc;
        const width = `${(this.durationMs(project) / 1000) * this.getZoom() + TIMELINE_TAIL_PX}px`;
        for (const node of [content, ruler, lanes]) {
            if (!node) continue;
            node.style.width = width;
            node.style.minWidth = width;
        }

        const spacer = el(doc, 'div', 'track-headers-spacer');
        const headerNodes = [spacer];
        const laneNodes = [];
        const groups = Array.isArray(project.propGroups) ? project.propGroups : [];
        for (const track of Array.isArray(project.tracks) ? project.tracks : []) {
            headerNodes.push(this.#header(doc, track, groups));
            laneNodes.push(this.#lane(doc, track));
        }
        headers.replaceChildren(...headerNodes);
        lanes.replaceChildren(...laneNodes);
        this.drawRuler(project);
        this.updateGridBackground();
    }

    #header(doc, track, groups) {
        const isAudio = track.type === 'audio';
        const header = el(doc, 'div', `track-header ${isAudio ? 'is-audio' : 'is-led'}`);
        header.dataset.trackId = track.id;
        header.draggable = true;
        const row = el(doc, 'div', 'track-header-row');
        row.append(
            icon(doc, `fas ${isAudio ? 'fa-music' : 'fa-lightbulb'} track-header-icon`),
            el(doc, 'span', 'track-label', track.label ?? ''),
        );
        if (isAudio) {
            const upload = el(doc, 'button', 'icon-btn');
            upload.type = 'button';
            upload.title = 'Load audio file';
            upload.setAttribute('aria-label', 'Load audio file');
            upload.append(icon(doc, 'fas fa-upload'));
            row.append(upload);
        }
        const remove = el(doc, 'button', 'icon-btn is-delete');
        remove.type = 'button';
        remove.title = 'Delete track';
        remove.setAttribute('aria-label', 'Delete track');
        remove.append(icon(doc, 'fas fa-trash'));
        row.append(remove);
        header.append(row);

        if (!isAudio) {
            const select = el(doc, 'select', 'select');
            select.setAttribute('aria-label', 'Prop group');
            for (const group of groups) {
                const option = el(doc, 'option', '', group.name ?? '');
                option.value = group.id;
                if (group.id === track.groupId) option.selected = true;
                select.append(option);
            }
            header.append(select);
        }
        return header;
    }

    #lane(doc, track) {
        const lane = el(doc, 'div', track.type === 'audio' ? 'track-lane audio-lane' : 'track-lane');
        lane.dataset.trackId = track.id;
        return lane;
    }

    drawRuler(project = this.stateManager.get('project')) {
        const ruler = this.elements.ruler;
        if (!ruler) return;
        const doc = this.doc;
        const handle = this.elements.playheadHandle;
        const zoom = this.getZoom();
        const seconds = Math.ceil(this.durationMs(project) / 1000);
        const nodes = [];
        for (let i = 0; i <= seconds; i++) {
            const major = i % 5 === 0;
            const tick = el(doc, 'div', major ? 'ruler-tick is-major' : 'ruler-tick');
            tick.style.left = `${i * zoom}px`;
            nodes.push(tick);
            if (major) {
                const label = el(doc, 'span', 'ruler-label', `${i}s`);
                label.style.left = `${i * zoom}px`;
                nodes.push(label);
            }
        }
        ruler.replaceChildren(...(handle ? [handle] : []), ...nodes);
    }

    updateGridBackground() {
        const content = this.elements.timelineContent;
        if (!content) return;
        const gridSize = this.stateManager.get('ui.gridSize');
        const spacing = ((typeof gridSize === 'number' && gridSize > 0 ? gridSize : 1000) / 1000) * this.getZoom();
        content.style.setProperty('--grid-spacing', `${spacing}px`);
        content.classList.toggle('grid-hidden', this.stateManager.get('ui.snapEnabled') === false);
    }

    updateTimeDisplay() {
        const display = this.elements.timeDisplay;
        if (display) display.textContent = formatClock(this.stateManager.get('playback.currentTime'));
    }

    updatePlayheadUI() {
        const x = ((Number(this.stateManager.get('playback.currentTime')) || 0) / 1000) * this.getZoom();
        for (const node of [this.elements.playheadLine, this.elements.playheadHandle]) {
            if (node) node.style.transform = `translateX(${x}px)`;
        }
        const scroll = this.elements.timelineScroll;
        if (scroll && this.stateManager.get('playback.isPlaying') === true
            && x > scroll.scrollLeft + scroll.clientWidth - 50) {
            scroll.scrollLeft = x - 50;
        }
    }
}

export default TimelineRenderer;
