// What the Generate Show dialog's choices mean for a project: the tracks it
// fills, new tracks over the prop groups, the palette, the cue range, and the
// reasons it gives when a choice cannot be drafted.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';

import { createInitialState } from '../../../frontend/src/core/StateManager.js';
import { MAX_NEW_TRACKS, cueRange, draftChoices, draftPlan } from '../../../frontend/src/core/draftSettings.js';
import { DraftError } from '../../../frontend/src/core/showDraft.js';

const project = () => {
    const p = createInitialState().project;
    p.tracks.push({ id: 't3', type: 'led', label: 'Back', groupId: 'g_odd', clips: [{ id: 'c1', type: 'solid', startTime: 0, duration: 500, props: {} }] });
    return p;
};

describe('draft settings', () => {
    it('lists the LED tracks, palettes, prop groups and the cue range', () => {
        const p = project();
        p.cues[0] = { id: 'A', timeMs: 9000, enabled: true };
        p.cues[1] = { id: 'B', timeMs: 3000, enabled: true };
        const choices = draftChoices(p);
        assert.deepEqual(choices.ledTracks, [{ id: 't2', label: 'Main Track' }, { id: 't3', label: 'Back' }]);
        assert.deepEqual(choices.palettes.map((x) => x.name), ['Warm', 'Cool', 'Ocean', 'Forest']);
        assert.deepEqual(choices.groups.map((g) => g.id), ['g_all', 'g_1', 'g_odd']);
        assert.deepEqual(choices.cueRange, { from: 3000, to: 9000 });
    });

    it('has no cue range unless A and B are both set, on, and apart', () => {
        const p = project();
        assert.equal(cueRange(p), null);
        p.cues[0] = { id: 'A', timeMs: 1000, enabled: true };
        p.cues[1] = { id: 'B', timeMs: 1000, enabled: true };
        assert.equal(cueRange(p), null);
        p.cues[1] = { id: 'B', timeMs: 5000, enabled: false };
        assert.equal(cueRange(p), null);
    });

    it('plans existing tracks (all, or those chosen) with their clips, or new tracks spread over the groups', () => {
        const p = project();
        assert.deepEqual(draftPlan(p).tracks.map((t) => t.id), ['t2', 't3']);
        const chosen = draftPlan(p, { trackIds: ['t3'], paletteId: 'pal_cool', seed: 7, style: 'calm' });
        assert.deepEqual(chosen.tracks, [{ id: 't3', clips: p.tracks[2].clips }]);
        assert.deepEqual([chosen.palette[0], chosen.seed, chosen.style, chosen.range], ['#00FFFF', 7, 'calm', null]);
        const fresh = draftPlan(p, { target: 'new', newCount: 4 });
        assert.deepEqual(fresh.newTracks.map((t) => [t.key, t.label, t.groupId]), [
            ['new1', 'All Props', 'g_all'], ['new2', 'Prop 1', 'g_1'], ['new3', 'Odd Props', 'g_odd'], ['new4', 'All Props', 'g_all'],
        ]);
        assert.deepEqual(fresh.tracks, fresh.newTracks.map((t) => ({ key: t.key, clips: [] })));
    });

    it('refuses choices it cannot draft, with the reason', () => {
        const p = project();
        const noGroups = { ...p, propGroups: [] };
        const cases = [
            [p, { range: 'cues' }, /Set cues A and B first/],
            [p, { trackIds: [] }, /at least one track/],
            [p, { target: 'new', newCount: 0 }, new RegExp(`between 1 and ${MAX_NEW_TRACKS}`)],
            [p, { target: 'new', newCount: MAX_NEW_TRACKS + 1 }, /between 1 and/],
            [noGroups, { target: 'new', newCount: 2 }, /no prop groups/],
        ];
        for (const [doc, settings, message] of cases) {
            assert.throws(() => draftPlan(doc, settings), (e) => e instanceof DraftError && message.test(e.message), JSON.stringify(settings));
        }
    });
});
