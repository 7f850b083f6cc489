import { describe, it } from 'node:test';
import assert from 'node:assert/strict';

import { CONFIG } from '../../../frontend/src/core/config.js';

describe('CONFIG', () => {
    it('holds the shared values and is frozen', () => {
        assert.deepEqual(CONFIG, { defaultDuration: 3000, minClipDuration: 100, previewThrottleMs: 16, ledsPerTrack: 55 });
        assert.ok(Object.isFrozen(CONFIG));
    });
});
