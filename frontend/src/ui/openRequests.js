// Project files handed to the desktop program from outside, opened in this
// window: a file named on its command line, or one opened from the file
// manager while the studio runs (the second launch hands it over and ends).
//
// The back end keeps the file and announces "project:open-request"; the page
// also asks once at start-up, because a file from the command line arrives
// before the page listens. Requests are handled one after another, so a second
// question about unsaved changes never overlaps the first.

export const OPEN_REQUEST_EVENT = 'project:open-request';

/**
 * @param {object} deps
 * @param {{on: function(string, function): function}} [deps.events] the bridge's back-end events (desktop only)
 * @param {function(): Promise<object>} deps.openRequested  the project command that takes and opens a request
 * @returns {{idle: function(): Promise<void>, stop: function(): void}|null} null without the bridge
 */
export function initOpenRequests({ events, openRequested }) {
    if (!events || typeof events.on !== 'function') return null;
    let queue = Promise.resolve();
    const next = () => {
        queue = queue.then(() => openRequested()).then(() => {}, (err) => {
            console.error('Opening a project handed to the studio failed:', err);
        });
    };
    const unsubscribe = events.on(OPEN_REQUEST_EVENT, next);
    next();
    return {
        /** Settles once every request announced so far has been handled. */
        idle: () => queue,
        stop: () => unsubscribe?.(),
    };
}
