// Files handed to the desktop program: asked for once at start-up and on each
// announcement, one after another.
import { test } from 'node:test';
import assert from 'node:assert/strict';

import { initOpenRequests, OPEN_REQUEST_EVENT } from '../../../frontend/src/ui/openRequests.js';

// The bridge's event registry, with a way to announce.
function fakeEvents() {
  const handlers = new Map();
  return {
    on(name, fn) {
      handlers.set(name, fn);
      return () => handlers.delete(name);
    },
    announce: (name) => handlers.get(name)?.(null),
    handlers,
  };
}

test('asks at start-up and after each announcement, never two at once', async () => {
  const events = fakeEvents();
  let running = 0;
  let most = 0;
  const releases = [];
  const openRequested = () => new Promise((resolve) => {
    running++;
    most = Math.max(most, running);
    releases.push(() => { running--; resolve({ success: true }); });
  });
  const tick = () => new Promise((r) => setTimeout(r, 0));
  const requests = initOpenRequests({ events, openRequested });
  await tick();
  assert.equal(releases.length, 1, 'the start-up ask');
  events.announce(OPEN_REQUEST_EVENT);
  events.announce(OPEN_REQUEST_EVENT);
  await tick();
  assert.equal(releases.length, 1, 'the next waits for the first');
  for (let i = 0; i < 3; i++) {
    releases[i]();
    await tick();
  }
  await requests.idle();
  assert.equal(releases.length, 3);
  assert.equal(most, 1);

  requests.stop();
  assert.equal(events.handlers.size, 0);
});

test('a failing open does not stop later ones; without the bridge nothing is asked', async () => {
  const events = fakeEvents();
  const errors = [];
  const original = console.error;
  console.error = (...a) => errors.push(a);
  try {
    let n = 0;
    const requests = initOpenRequests({ events, openRequested: async () => { if (n++ === 0) throw new Error('boom'); return {}; } });
    events.announce(OPEN_REQUEST_EVENT);
    await requests.idle();
    assert.equal(n, 2);
    assert.equal(errors.length, 1);
  } finally {
    console.error = original;
  }
  let asked = 0;
  assert.equal(initOpenRequests({ events: undefined, openRequested: async () => { asked++; } }), null);
  assert.equal(asked, 0);
});
