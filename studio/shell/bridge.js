// The desktop bridge, injected into the application's own pages before any page
// script runs. The shell calls this function with the names of the App methods,
// whether automation is on and its own version text (given to the page as the
// meta tag "glowbard-shell-version", which the about dialog reads); it
// publishes window.deskhost:
//
//   deskhost.App.<Method>(...args)     -> Promise of the method's JSON result
//   deskhost.events.on(name, callback) -> unsubscribe function
//   deskhost.window.minimise() / toggleMaximise() / maximise() / isMaximised()
//                  / quit() / startResize(edge 1..8 = n, ne, e, se, s, sw, w, nw)
//                  / guardClose(on): outside closes ask the page ("window:close-requested")
//                  / startMove()
//
// Window dragging: pressing the primary button on an element whose computed
// style has `--deskhost-draggable: drag` (the custom property is inherited, so
// it is usually set on the title bar) and moving the pointer by a few pixels
// starts moving the window. Buttons, links, form fields, editable text and
// anything with `--deskhost-draggable: no-drag` are never drag handles. Clicks
// and double-clicks on a drag handle still reach the page.
//
// One message channel carries everything to the shell: a JSON text with an id;
// the shell answers through __deskhostReceive(kind, id, payload) with kind
// "resolve" (payload: JSON result), "reject" (payload: error text) or "event"
// (id: the event name, payload: the JSON argument).
(function (methods, automation, shellVersion) {
  'use strict';
  if (window.deskhost) return;
  const channel = window.webkit && window.webkit.messageHandlers &&
    window.webkit.messageHandlers.deskhost;
  if (!channel) return;

  // The head does not exist yet when this runs.
  document.addEventListener('DOMContentLoaded', () => {
    if (!shellVersion || !document.head) return;
    const meta = document.createElement('meta');
    meta.name = 'glowbard-shell-version';
    meta.content = shellVersion;
    document.head.append(meta);
  }, { once: true });

  // Ids are unique to this page load, so that an answer meant for a page that
  // has since been reloaded never settles a newer request.
  const idPrefix = Array.from(crypto.getRandomValues(new Uint32Array(2)), (n) => n.toString(36)).join('') + ':';
  let nextId = 1;
  const pending = new Map();
  const subscribers = new Map();

  function request(message) {
    return new Promise((resolve, reject) => {
      const id = idPrefix + nextId++;
      pending.set(id, { resolve, reject });
      try {
        channel.postMessage(JSON.stringify(Object.assign({ id }, message)));
      } catch (err) {
        pending.delete(id);
        reject(err);
      }
    });
  }

  function receive(kind, id, payload) {
    if (kind === 'event') {
      const list = subscribers.get(id);
      if (!list || list.size === 0) return;
      let arg;
      try {
        arg = JSON.parse(payload);
      } catch (err) {
        console.error('deskhost: bad event payload for ' + id, err);
        return;
      }
      for (const callback of Array.from(list)) {
        try {
          callback(arg);
        } catch (err) {
          console.error('deskhost: subscriber of ' + id + ' failed', err);
        }
      }
      return;
    }
    const entry = pending.get(id);
    if (!entry) return;
    pending.delete(id);
    if (kind === 'resolve') {
      let value;
      try {
        value = JSON.parse(payload);
      } catch (err) {
        entry.reject(err);
        return;
      }
      entry.resolve(value);
    } else {
      entry.reject(new Error(payload));
    }
  }
  Object.defineProperty(window, '__deskhostReceive', { value: receive });

  const App = {};
  for (const name of methods) {
    App[name] = (...args) => request({ kind: 'call', method: name, args });
  }

  const events = {
    on(name, callback) {
      if (typeof name !== 'string' || typeof callback !== 'function') {
        throw new TypeError('deskhost.events.on(name, callback)');
      }
      let list = subscribers.get(name);
      if (!list) subscribers.set(name, (list = new Set()));
      const entry = (arg) => callback(arg);
      list.add(entry);
      return () => { list.delete(entry); };
    },
  };

  const windowOp = (op, extra) => request(Object.assign({ kind: 'window', op }, extra || {}));
  const win = {
    minimise: () => windowOp('minimise'),
    toggleMaximise: () => windowOp('toggleMaximise'),
    maximise: () => windowOp('maximise'),
    isMaximised: () => windowOp('isMaximised'),
    quit: () => windowOp('quit'),
    startResize: (edge) => windowOp('startResize', { edge }),
    startMove: () => windowOp('startMove'),
    guardClose: (on) => windowOp('guardClose', { on: on === true }),
  };

  const host = { App: Object.freeze(App), events: Object.freeze(events), window: Object.freeze(win) };
  if (automation) {
    // Lets an automated test send an event through the same path as the back end.
    host.automation = Object.freeze({
      emit: (name, argument) => request({ kind: 'emit', name, argument: JSON.stringify(argument) }),
    });
  }
  Object.defineProperty(window, 'deskhost', { value: Object.freeze(host), enumerable: true });

  // Window dragging by marked areas.
  const NO_DRAG = 'button, a, input, select, textarea, option, label, [contenteditable]:not([contenteditable="false"])';
  let press = null;
  document.addEventListener('mousedown', (e) => {
    press = null;
    if (e.button !== 0 || e.detail > 1 || !(e.target instanceof Element)) return;
    if (e.target.closest(NO_DRAG)) return;
    const mark = getComputedStyle(e.target).getPropertyValue('--deskhost-draggable').trim();
    if (mark === 'drag') press = { x: e.screenX, y: e.screenY };
  }, true);
  document.addEventListener('mousemove', (e) => {
    if (!press) return;
    if ((e.buttons & 1) === 0) { press = null; return; }
    if (Math.abs(e.screenX - press.x) + Math.abs(e.screenY - press.y) < 4) return;
    press = null;
    win.startMove().catch(() => {});
  }, true);
  document.addEventListener('mouseup', () => { press = null; }, true);
})
