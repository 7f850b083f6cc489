import { describe, it } from 'node:test';
import assert from 'node:assert/strict';

import { pointerToCanvas, dragTarget } from '../../../frontend/src/ui/previewPane.js';
import { withPropPlaced } from '../../../frontend/src/controllers/settingsEdits.js';

describe('field-view drag', () => {
    const view = { width: 600, height: 300 };

    it('turns a pointer into canvas pixels, scaled where the canvas is shown at another size', () => {
        const rect = { left: 100, top: 50, width: 600, height: 300 };
        assert.deepEqual(pointerToCanvas(160, 80, rect, view), { x: 60, y: 30 });
        assert.deepEqual(pointerToCanvas(160, 80, { ...rect, width: 300, height: 150 }, view), { x: 120, y: 60 });
        assert.deepEqual(pointerToCanvas(100, 50, { ...rect, width: 0, height: 0 }, view), { x: 0, y: 0 });
    });

    it('moves the prop by the pointer, kept 20 px inside the canvas', () => {
        const origin = { x: 150, y: 150 };
        const press = { x: 155, y: 148 };
        const cases = [
            [{ x: 165, y: 158 }, { x: 160, y: 160 }],
            [{ x: -500, y: 148 }, { x: 20, y: 150 }],
            [{ x: 5000, y: 5000 }, { x: 580, y: 280 }],
        ];
        for (const [point, expected] of cases) assert.deepEqual(dragTarget(origin, press, point, view), expected);
    });

    it('places a prop in a new layout map, the old one untouched', () => {
        const old = Object.freeze({ 3: Object.freeze({ x: 1, y: 2 }) });
        assert.deepEqual(withPropPlaced(old, 7, { x: 40, y: 50 }), { 3: { x: 1, y: 2 }, 7: { x: 40, y: 50 } });
        assert.deepEqual(withPropPlaced(undefined, 7, { x: 40, y: 50 }), { 7: { x: 40, y: 50 } });
    });
});
