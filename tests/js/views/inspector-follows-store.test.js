// When the inspector draws again: only when what it shows changed in the
// store (another selection, the shown clip or cue changed by someone else),
// never for its own edits, so a field keeps its focus and caret.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';

import { StateManager, createInitialState } from '../../../frontend/src/core/StateManager.js';
import { TimelineController } from '../../../frontend/src/controllers/TimelineController.js';
import { CueController } from '../../../frontend/src/controllers/CueController.js';
import { InspectorRenderer, shownSubject } from '../../../frontend/src/views/InspectorRenderer.js';
import { chooseInspectorView } from '../../../frontend/src/views/inspectorRules.js';

const notices = { success() {}, handle() {}, warning() {} };

function setup() {
    const state = createInitialState();
    state.project.tracks[1].clips = [
        { id: 'c1', type: 'chase', startTime: 0, duration: 3000, props: { color: '#00ff00', speed: 1 } },
        { id: 'c2', type: 'solid', startTime: 4000, duration: 1000, props: { color: '#ff0000' } },
    ];
    const store = new StateManager(state);
    const timeline = new TimelineController(store, notices);
    const cues = new CueController(store, notices);
    // The panel's drawing is counted, not done: a node test has no page.
    const inspector = new InspectorRenderer({ stateManager: store, container: null, doc: null, win: null, getTimelineController: () => timeline });
    let draws = 0;
    inspector.render = function render() {
        draws++;
        this.lastChoice = chooseInspectorView(store.state, null);
        this.lastSubject = shownSubject(store.state, this.lastChoice);
        return this.lastChoice.view;
    };
    inspector.render();
    return { store, timeline, cues, inspector, draws: () => draws };
}

describe('inspector follows the store', () => {
    // [what happens, draws again?]
    const steps = [
        ['select c1', (t) => t.timeline.selectClips(['c1']), true],
        ['select c1 again', (t) => t.timeline.selectClips(['c1']), false],
        ['its own slider moves c1', (t) => t.inspector.edits.setClipParam('c1', 'speed', 2, { record: false }), false],
        ['its own timing field', (t) => t.inspector.edits.setClipTiming('c1', 'duration', 2500), false],
        ['another clip changes', (t) => t.timeline.updateClip('c2', { startTime: 4500 }), false],
        ['a key nudges c1', (t) => t.timeline.nudgeSelected('c1', 1), true],
        ['undo brings c1 back', (t) => t.store.undo(), true],
        ['the playhead moves', (t) => t.timeline.setCurrentTime(1200), false],
        ['a cue is selected', (t) => t.cues.selectCue('A'), true],
        ['the cue is set elsewhere', (t) => t.cues.setCue('A', 3000), true],
        ['nothing selected', (t) => t.cues.selectCue(null), true],
        ['its own project name field', (t) => t.inspector.edits.setProjectName('Finale'), false],
        ['undo of the duration changes the settings view', (t) => { t.inspector.edits.setDuration(90000); t.store.undo(); }, true],
    ];
    it('draws again exactly when what it shows changed', () => {
        const t = setup();
        for (const [name, act, expected] of steps) {
            const before = t.draws();
            act(t);
            t.inspector.update();
            assert.equal(t.draws() - before, expected ? 1 : 0, name);
        }
    });
});
