// Dragging an effect card from the palette onto a lane, done with the mouse
// events of the page rather than the platform's drag and drop. The desktop
// window's web view starts a platform drag only after the page's dragstart
// has gone round its processes; a quick movement that releases the button
// before then ended in no drop at all. Here the release itself decides: the
// lane under the pointer when the button comes up gets the effect, however
// few movements came before it.
//
//   initPaletteDrag({doc, win, list, lanes, scrollArea, onDrop}) → stop()
//     list:       the palette's card list (cards carry `data-type`)
//     lanes:      the container of the `.track-lane` elements
//     scrollArea: the timeline's scrolling area (a lane counts where it is shown)
//     onDrop({type, clientX, trackId}): the effect released over a lane
//
// While a card is dragged a ghost of it follows the pointer, the lane under
// it is marked `drag-over` and the page carries `is-dragging-effect`;
// Escape or the window losing focus cancels.

/** Movement (px) that turns a press on a card into a drag. */
export const PALETTE_DRAG_THRESHOLD_PX = 4;

const inside = (r, x, y) => x >= r.left && x < r.right && y >= r.top && y < r.bottom;

/** The lane element shown under the client point, or null. */
export function laneAtPoint(lanes, scrollArea, x, y) {
    if (!lanes || (scrollArea && !inside(scrollArea.getBoundingClientRect(), x, y))) return null;
    for (const lane of lanes.querySelectorAll('.track-lane')) {
        if (inside(lane.getBoundingClientRect(), x, y)) return lane;
    }
    return null;
}

export function initPaletteDrag({ doc = document, win = doc.defaultView, list, lanes, scrollArea, onDrop }) {
    if (!list) return () => {};
    let press = null; // {type, card, x, y}
    let ghost = null;
    let over = null;

    function mark(lane) {
        if (lane === over) return;
        over?.classList.remove('drag-over');
        over = lane;
        over?.classList.add('drag-over');
    }

    function makeGhost(card) {
        const g = doc.createElement('div');
        g.className = 'palette-drag-ghost';
        g.setAttribute('aria-hidden', 'true');
        const swatch = card.querySelector('.palette-swatch');
        const title = card.querySelector('.palette-title');
        if (swatch) g.append(swatch.cloneNode(true));
        const label = doc.createElement('span');
        label.textContent = title ? title.textContent : card.dataset.type;
        g.append(label);
        doc.body.append(g);
        return g;
    }

    function follow(x, y) {
        ghost.style.transform = `translate(${Math.round(x + 12)}px, ${Math.round(y + 8)}px)`;
        mark(laneAtPoint(lanes, scrollArea, x, y));
    }

    function end() {
        win.removeEventListener('mousemove', onMove, true);
        win.removeEventListener('mouseup', onUp, true);
        win.removeEventListener('keydown', onKey, true);
        win.removeEventListener('blur', end);
        mark(null);
        ghost?.remove();
        ghost = null;
        press = null;
        doc.body.classList.remove('is-dragging-effect');
    }

    function onMove(e) {
        if (!press) return;
        if (!ghost) {
            if (Math.hypot(e.clientX - press.x, e.clientY - press.y) < PALETTE_DRAG_THRESHOLD_PX) return;
            ghost = makeGhost(press.card);
            doc.body.classList.add('is-dragging-effect');
        }
        e.preventDefault();
        follow(e.clientX, e.clientY);
    }

    function onUp(e) {
        if (!press || e.button !== 0) return;
        const { type, x, y } = press;
        // A release away from the press is a drag even when no movement was
        // reported in between.
        const dragged = ghost || Math.hypot(e.clientX - x, e.clientY - y) >= PALETTE_DRAG_THRESHOLD_PX;
        const lane = dragged ? laneAtPoint(lanes, scrollArea, e.clientX, e.clientY) : null;
        end();
        if (lane) onDrop({ type, clientX: e.clientX, trackId: lane.dataset.trackId });
    }

    function onKey(e) {
        if (e.key === 'Escape') {
            e.preventDefault();
            e.stopPropagation();
            end();
        }
    }

    function onDown(e) {
        const card = e.button === 0 && e.target.closest ? e.target.closest('.palette-item') : null;
        if (!card || !list.contains(card)) return;
        e.preventDefault(); // no text selection, no focus change
        if (press) end();
        press = { type: card.dataset.type, card, x: e.clientX, y: e.clientY };
        win.addEventListener('mousemove', onMove, true);
        win.addEventListener('mouseup', onUp, true);
        win.addEventListener('keydown', onKey, true);
        win.addEventListener('blur', end);
    }

    list.addEventListener('mousedown', onDown);
    return () => {
        list.removeEventListener('mousedown', onDown);
        end();
    };
}
