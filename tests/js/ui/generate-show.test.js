// The Generate Show dialog's drafting step, apart from its page: the draft for
// the project and settings, the show-file events counted on the project with
// the draft written in, and the texts the dialog shows.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';

import { createInitialState } from '../../../frontend/src/core/StateManager.js';
import { analyseBeats } from '../../../frontend/src/core/beatAnalysis.js';
import { analyseStructure } from '../../../frontend/src/core/musicStructure.js';
import { DraftError } from '../../../frontend/src/core/showDraft.js';
import { previewDraft } from '../../../frontend/src/ui/generateShow.js';
import { structuredSong } from '../fixtures/songs.js';

const song = structuredSong({ bpm: 120, layout: ['verse', 'chorus', 'break', 'chorus'], barsPer: 4 });
const grid = analyseBeats(song.samples, song.rate);
const structure = analyseStructure(song.samples, song.rate, grid);
const START = 1000; // the music clip's start on the timeline

const beats = (withMusic = true) => ({
    source: () => (withMusic ? { clip: { bufferId: 'b', startTime: START }, grid } : null),
    structure: async () => structure,
    points: () => ({ beats: grid.beats.map((b) => Math.round(START + b * 1000)) }),
});

describe('drafting in the Generate Show dialog', () => {
    it('counts the events of the project with the draft written in, and says what the draft makes', async () => {
        const project = createInitialState().project;
        const counted = [];
        const outcome = await previewDraft({
            project, settings: { target: 'new', newCount: 2 }, beats: beats(),
            countEvents: async (doc) => { counted.push(doc); return { count: 1234 }; },
        });
        const clips = outcome.draft.tracks.reduce((n, t) => n + t.clips.length, 0);
        assert.equal(outcome.text, `${outcome.draft.sections} sections · ${clips} clips on 2 tracks · 1,234 of 65,535 events`);
        const tracks = counted[0].tracks;
        assert.deepEqual(tracks.slice(2).map((t) => [t.groupId, t.clips.length > 0]), [['g_all', true], ['g_1', true]]);
        assert.equal(project.tracks.length, 2, 'the project itself is left as it was');
        assert.ok(tracks.slice(2).every((t) => t.clips.every((c) => c.startTime >= START)));
    });

    it('refuses a draft past the show file limit, and drafts nothing without music', async () => {
        const project = createInitialState().project;
        const over = await previewDraft({ project, settings: {}, beats: beats(), countEvents: async () => ({ over: true }) });
        assert.match(over.text, /more than 65,535 events: too many for a show file/);
        assert.equal(over.draft, undefined);
        await assert.rejects(previewDraft({ project, settings: {}, beats: beats(false), countEvents: async () => ({ count: 1 }) }),
            (e) => e instanceof DraftError && /Load music/.test(e.message));
        assert.equal(await previewDraft({ project, settings: {}, beats: beats(), isCurrent: () => false }), null, 'overtaken');
    });
});
