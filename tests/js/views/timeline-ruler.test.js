// The grid behind the timeline's lanes: spacing, hidden without snapping,
// beat lines instead of seconds for a beat grid.

import { describe, it } from 'node:test';
import assert from 'node:assert/strict';

import { drawGrid } from '../../../frontend/src/views/timelineRuler.js';

function content() {
    const props = new Map();
    const classes = new Set();
    return {
        props,
        classes,
        style: { setProperty: (name, value) => props.set(name, value) },
        classList: { toggle: (name, on) => (on ? classes.add(name) : classes.delete(name)) },
    };
}

describe('drawGrid', () => {
    it('spaces the lines by the grid step at the zoom, one second when the step is not a number of ms', () => {
        const cases = [[500, 40, '20px'], [2000, 50, '100px'], [null, 50, '50px'], ['beat', 30, '30px'], [-5, 30, '30px']];
        for (const [gridSize, zoom, spacing] of cases) {
            const c = content();
            drawGrid(c, gridSize, true, zoom);
            assert.equal(c.props.get('--grid-spacing'), spacing, `${gridSize} ${zoom}`);
        }
    });

    it('hides the grid only with snapping off and marks beat grids', () => {
        const c = content();
        drawGrid(c, 'beat-bar', false, 50);
        assert.deepEqual([...c.classes].sort(), ['grid-beats', 'grid-hidden']);
        drawGrid(c, 1000, undefined, 50);
        assert.deepEqual([...c.classes], []);
    });
});
