// The tempo badge's text beside the audio track's header.

import { describe, it } from 'node:test';
import assert from 'node:assert/strict';

import { bpmText } from '../../../frontend/src/views/beatLayer.js';

describe('bpmText', () => {
    it('gives a found tempo in whole BPM and a corrected one in tenths when it has them', () => {
        const cases = [
            [{ bpm: 120.4 }, '120 BPM'],
            [{ bpm: 99.6 }, '100 BPM'],
            [{ bpm: 120.4, corrected: true }, '120.4 BPM'],
            [{ bpm: 120.04, corrected: true }, '120 BPM'],
            [{ bpm: 128, corrected: true }, '128 BPM'],
        ];
        for (const [grid, text] of cases) assert.equal(bpmText(grid), text, JSON.stringify(grid));
    });
});
