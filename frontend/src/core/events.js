// The page's events: the one list of their names, with what each carries, who
// sends it and who listens. Events carry only what is not state (drops,
// presses and keys on clips, notices, "stop playback", beats found, the
// sidebar's mode): a change of the store is heard from the store itself. Pieces of the page talk through these events on the
// page's window; code names them only through `APP_EVENTS` and sends and
// listens only through `sendAppEvent` and `listenAppEvent`, so that a node test
// can read the source tree and hold it to this catalogue.
//
// Catalogue fields:
//   name       the event's name
//   detail     what the event carries (null: nothing)
//   sentBy     who sends it, in the studio as designed
//   heardBy    what listens and how it reacts, in the studio as designed
//   senders    the modules of frontend/src that send it today
//   listeners  the modules of frontend/src that listen to it today
//   awaiting   the piece still to come that will send or hear it, while one
//              side of today's lists is empty; absent once both sides exist
//
// An event is sent only when something hears it and heard only when something
// sends it; `awaiting` names the exception until the missing piece lands. A
// module that starts sending or listening adds itself to its entry.

/** Names of the page events. */
export const APP_EVENTS = Object.freeze({
    TOAST: 'app:toast',
    STOP_PLAYBACK: 'app:stop-playback',
    DROP_CLIP: 'app:drop-clip',
    LOAD_AUDIO: 'app:load-audio',
    CLIP_MOUSEDOWN: 'app:clip-mousedown',
    CLIP_KEYDOWN: 'app:clip-keydown',
    BEATS_CHANGED: 'app:beats-changed',
    SIDEBAR_MODE_CHANGED: 'sidebar-mode-changed',
    SIDEBAR_MENU_NAV_CHANGED: 'sidebar-menu-nav-changed',
});

const entry = ({ detail = null, senders = [], listeners = [], ...rest }) => Object.freeze({
    ...rest,
    detail,
    senders: Object.freeze([...senders]),
    listeners: Object.freeze([...listeners]),
});

/** Every page event, in the order of the table above. */
export const EVENT_CATALOGUE = Object.freeze([
    entry({
        name: APP_EVENTS.TOAST,
        detail: 'the message text',
        sentBy: 'project settings in the inspector',
        heardBy: 'the composition root: shows the text as an information notice',
        senders: ['views/InspectorRenderer.js'],
        listeners: ['main.js'],
    }),
    entry({
        name: APP_EVENTS.STOP_PLAYBACK,
        sentBy: 'the project service, when a new or opened project replaces one that is playing',
        heardBy: 'the transport: stops playback',
        senders: ['services/ProjectService.js'],
        listeners: ['ui/transport.js'],
    }),
    entry({
        name: APP_EVENTS.DROP_CLIP,
        detail: '{event, trackId}: the drop on a lane',
        sentBy: 'a timeline lane, on a drop',
        heardBy: 'the pointer editing of the timeline: effect and audio drops',
        senders: ['views/timelineInput.js'],
        listeners: ['ui/timelinePointer.js'],
    }),
    entry({
        name: APP_EVENTS.LOAD_AUDIO,
        detail: '{file, trackId}',
        sentBy: 'the drop handling of an audio file; the upload button of an audio track',
        heardBy: 'the pointer editing of the timeline: decodes the file into an audio clip',
        senders: ['ui/timelinePointer.js', 'views/trackHeaders.js'],
        listeners: ['ui/timelinePointer.js'],
    }),
    entry({
        name: APP_EVENTS.CLIP_MOUSEDOWN,
        detail: '{event, clipId}',
        sentBy: 'a clip box, on a mouse press',
        heardBy: 'the pointer editing of the timeline: select, move, resize; the keyboard (the box the mouse focused: Space plays)',
        senders: ['views/timelineInput.js'],
        listeners: ['controllers/KeyboardController.js', 'ui/timelinePointer.js'],
    }),
    entry({
        name: APP_EVENTS.CLIP_KEYDOWN,
        detail: '{event, clipId}',
        sentBy: 'a clip box with the focus, on a key press',
        heardBy: 'the keyboard controller: clip keys',
        senders: ['views/timelineInput.js'],
        listeners: ['controllers/KeyboardController.js'],
    }),
    entry({
        name: APP_EVENTS.BEATS_CHANGED,
        detail: '{bufferId}',
        sentBy: 'the beat service, when the analysis of a decoded buffer has finished (or failed)',
        heardBy: 'the timeline: beat lines and the BPM by the audio track (snapping asks the beat service when it snaps)',
        senders: ['services/BeatService.js'],
        listeners: ['ui/timeline.js'],
    }),
    entry({
        name: APP_EVENTS.SIDEBAR_MODE_CHANGED,
        detail: '{mode}',
        sentBy: 'the sidebar mode manager, entering or leaving the menu',
        heardBy: 'the menu renderer: draws the menu',
        senders: ['controllers/SidebarModeManager.js'],
        listeners: ['views/MenuRenderer.js'],
    }),
    entry({
        name: APP_EVENTS.SIDEBAR_MENU_NAV_CHANGED,
        detail: '{pageId, stack}',
        sentBy: 'the sidebar mode manager, on menu navigation',
        heardBy: 'the menu renderer: draws the page',
        senders: ['controllers/SidebarModeManager.js'],
        listeners: ['views/MenuRenderer.js'],
    }),
]);

/** Catalogue entry by event name. */
export const EVENTS_BY_NAME = Object.freeze(Object.fromEntries(EVENT_CATALOGUE.map((e) => [e.name, e])));

function makeEvent(name, detail) {
    if (typeof CustomEvent === 'function') {
        return detail === undefined ? new CustomEvent(name) : new CustomEvent(name, { detail });
    }
    return new Event(name);
}

/** Sends a page event on `target` (the page's window); does nothing without a target. */
export function sendAppEvent(target, name, detail) {
    if (!target || typeof target.dispatchEvent !== 'function') return false;
    return target.dispatchEvent(makeEvent(name, detail));
}

/** Listens to a page event on `target`; returns the function that stops listening. */
export function listenAppEvent(target, name, handler) {
    if (!target || typeof target.addEventListener !== 'function') return () => {};
    target.addEventListener(name, handler);
    return () => target.removeEventListener(name, handler);
}
