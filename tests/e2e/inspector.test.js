// The inspector panel in Chromium on the real page: the four views, every
// effect type's controls writing into the document without redrawing the
// panel, timing fields with their validation, palette swatches and memory,
// profiles with the overlap warning and dialogs, prop group lists, remembered
// sections, and undo of the recorded edits. Selection is set in the store and
// announced with the selection event, as the timeline's operations do.

import { describe, it, before, after, afterEach } from 'node:test';
import assert from 'node:assert/strict';

import { startStudio, reload } from './harness.js';
import { EFFECT_TYPES } from '../../frontend/src/core/effects.js';

let studio;
before(async () => { studio = await startStudio(); });
after(async () => { await studio?.stop(); });
afterEach(async () => { await studio.closePages(); });

const PANEL = '#inspector-content';

/** Puts `clips` on the LED track (audio clips on the audio track), unrecorded. */
function addClips(page, clips) {
    return page.evaluate((list) => {
        window.app.stateManager.update((s) => {
            for (const clip of list) s.project.tracks[clip.type === 'audio' ? 0 : 1].clips.push(clip);
        }, { skipHistory: true });
    }, clips);
}

/** Selects clips (and a cue) in the store; the views draw it. */
function select(page, ids, cue = null) {
    return page.evaluate(([selection, selectedCue]) => {
        window.app.stateManager.update((s) => { s.selection = selection; s.ui.selectedCue = selectedCue; }, { skipHistory: true });
        window.app.frames.flushNow();
    }, [ids, cue]);
}

const state = (page, path) => page.evaluate((p) => window.app.stateManager.get(p), path);
const clipOf = (page, id) => page.evaluate((clipId) => window.app.stateManager.get('project.tracks')
    .flatMap((t) => t.clips).find((c) => c.id === clipId), id);
const undoCount = (page) => page.evaluate(() => window.app.stateManager.getHistoryInfo().undoCount);
// The panel as drawn once the frame that follows the last change has run.
const drawn = (page) => page.evaluate(() => window.app.frames.flushNow());
const view = async (page) => {
    await drawn(page);
    return page.locator(PANEL).getAttribute('data-view');
};
const heading = async (page) => {
    await drawn(page);
    return page.locator(`${PANEL} h2`).textContent();
};

/** Marks the panel's first element; `panelKept` tells whether it is still the same element. */
async function markPanel(page) {
    await page.evaluate(() => {
        window.__timelineChanges = window.__timelineChanges || 0;
        if (!window.__counting) {
            window.app.stateManager.subscribeTo('project', () => { window.__timelineChanges += 1; });
            window.__counting = true;
        }
        document.querySelector('#inspector-content').firstElementChild.__mark = true;
    });
}
const panelKept = (page) => page.evaluate(() => document.querySelector('#inspector-content').firstElementChild.__mark === true);
const timelineChanges = (page) => page.evaluate(() => window.__timelineChanges);

const clip = (id, type, props, extra = {}) => ({ id, type, startTime: 0, duration: 3000, props, ...extra });

describe('views', () => {
    it('project settings, one clip, several clips and a selected cue, chosen from the selection', async () => {
        const page = await studio.open();
        assert.equal(await view(page), 'project');
        assert.equal(await heading(page), 'PROJECT SETTINGS');
        assert.deepEqual(await page.locator(`${PANEL} .insp-section-title`).allTextContents(),
            ['PROJECT INFO', 'HARDWARE PROFILES', 'COLOR PALETTES', 'PROP GROUPS', 'CUE POINTS']);

        await addClips(page, [clip('c1', 'chase', { color: '#00ff00', speed: 1, width: 0.1 }), clip('c2', 'solid', { color: '#ff0000' })]);
        await select(page, ['c1']);
        assert.equal(await heading(page), 'CHASE CLIP');
        await select(page, ['c1', 'c2']);
        assert.equal(await heading(page), 'MULTIPLE CLIPS');
        assert.equal(await page.locator(`${PANEL} p`).textContent(), '2 clips selected');
        await page.getByRole('button', { name: 'Delete Selected' }).click();
        assert.equal(await view(page), 'project');
        assert.equal(await page.evaluate(() => window.app.stateManager.get('project.tracks')[1].clips.length), 0);
        await page.click('#btn-undo');
        assert.deepEqual(await state(page, 'selection'), ['c1', 'c2']);
        assert.equal(await view(page), 'multiple');

        // Through the timeline controller: one clip selected, then deleted from its view.
        await page.evaluate(() => window.app.timelineController.selectClips(['c2']));
        assert.equal(await heading(page), 'SOLID CLIP');
        await page.getByRole('button', { name: 'Delete Clip' }).click();
        assert.equal(await view(page), 'project');
        await page.click('#btn-undo');
        assert.equal(await heading(page), 'SOLID CLIP');

        // A cue wins over two selected clips; an unset cue shows no time and no jump.
        await select(page, ['c1', 'c2'], 'B');
        assert.equal(await heading(page), 'CUE B');
        assert.equal(await page.locator(`${PANEL} .insp-badge`).textContent(), 'Not Set');
        assert.equal(await page.getByText('Not set', { exact: true }).count(), 1);
        assert.equal(await page.getByRole('button', { name: 'Jump to Cue' }).count(), 0);
        assert.equal(await page.getByRole('button', { name: 'Clear Cue' }).count(), 0);

        await page.evaluate(() => window.app.stateManager.update((s) => {
            s.project.cues[0] = { id: 'A', timeMs: 12000, enabled: true };
        }, { skipHistory: true }));
        await select(page, [], 'A');
        assert.equal(await page.locator(`${PANEL} .insp-badge`).textContent(), 'Active');
        assert.equal(await page.locator(`${PANEL} input[aria-label="Cue time"]`).inputValue(), '00:12.00');
        assert.equal(await page.getByRole('button', { name: 'Jump to Cue' }).count(), 1);

        // The cue list: a set cue with its time, unset ones faint with a disabled box.
        await select(page, [], null);
        const rows = page.locator(`${PANEL} .insp-cue-row`);
        assert.deepEqual(await rows.locator('.insp-cue-time').allTextContents(), ['00:12.00', '--:--.---', '--:--.---', '--:--.---']);
        assert.equal(await rows.nth(1).locator('input[type=checkbox]').isDisabled(), true);
        assert.equal(await rows.nth(1).getByRole('button', { name: 'Clear cue' }).count(), 0);
        assert.deepEqual(page.errors, []);
    });
});

describe('cue list and cue view', () => {
    it('work through the cue controller, redrawn on its events', async () => {
        const page = await studio.open();
        await page.evaluate(() => window.app.stateManager.update((s) => { s.playback.currentTime = 4321; }, { skipHistory: true }));
        const rowA = page.locator(`${PANEL} .insp-cue-row[data-cue="A"]`);
        const cueA = () => page.evaluate(() => window.app.stateManager.get('project.cues')[0]);

        await rowA.getByRole('button', { name: 'Set' }).click();
        assert.deepEqual(await cueA(), { id: 'A', timeMs: 4321, enabled: true });
        await drawn(page);
        assert.equal(await rowA.locator('.insp-cue-time').textContent(), '00:04.32');
        await rowA.locator('input[type=checkbox]').click();
        assert.equal((await cueA()).enabled, false);
        await drawn(page);
        assert.equal(await rowA.locator('input[type=checkbox]').getAttribute('title'), 'Enable cue');

        // A press on the row (not its controls) brings up the cue view.
        await rowA.locator('.insp-cue-letter').click();
        assert.equal(await view(page), 'cue');
        assert.equal(await page.locator(`${PANEL} .insp-badge`).textContent(), 'Disabled');
        await page.getByLabel('Enabled').check();
        await drawn(page);
        assert.equal(await page.locator(`${PANEL} .insp-badge`).textContent(), 'Active');

        const time = page.locator(`${PANEL} input[aria-label="Cue time"]`);
        await time.fill('nonsense');
        await time.press('Enter');
        assert.equal((await cueA()).timeMs, 4321);
        await time.fill('0:07.5');
        await time.press('Enter');
        assert.equal((await cueA()).timeMs, 7500);
        // Beyond the show's end the controller refuses with its own message.
        await page.locator(`${PANEL} input[aria-label="Cue time"]`).fill('2:00');
        await page.locator(`${PANEL} input[aria-label="Cue time"]`).press('Enter');
        assert.equal((await cueA()).timeMs, 7500);
        assert.match(await page.locator('#toast').textContent(), /Cue time cannot exceed show duration \(01:00\.000\)/);

        await page.getByRole('button', { name: 'Jump to Cue' }).click();
        assert.equal(await state(page, 'playback.currentTime'), 7500);
        await page.getByRole('button', { name: 'Clear Cue' }).click();
        assert.equal(await view(page), 'project');
        assert.deepEqual(await cueA(), { id: 'A', timeMs: null, enabled: false });
        assert.equal(await rowA.locator('.insp-cue-time').textContent(), '--:--.---');

        await rowA.locator('.insp-cue-letter').click();
        await page.getByRole('button', { name: 'Back to Project Settings' }).click();
        assert.equal(await view(page), 'project');
        assert.equal(await state(page, 'ui.selectedCue'), null);
        assert.deepEqual(page.errors, []);
    });
});

describe('clip view', () => {
    it('every effect type: one control per parameter, in order; a change writes the document without redrawing the panel', async () => {
        const page = await studio.open();
        await addClips(page, EFFECT_TYPES.map((e) => clip(`c_${e.type}`, e.type, { ...e.defaults })));
        for (const { type, defaults } of EFFECT_TYPES) {
            await select(page, [`c_${type}`]);
            const params = await page.locator(`${PANEL} [data-control]`).evaluateAll((els) => els.map((e) => [e.dataset.param, e.dataset.control]));
            assert.deepEqual(params.map(([k]) => k), Object.keys(defaults), type);
            if (params.length === 0) {
                assert.equal(await page.getByText('Effect Properties').count(), 0, type);
                continue;
            }
            await markPanel(page);
            const before = await timelineChanges(page);
            const [key, kind] = params[params.length - 1];
            const control = page.locator(`${PANEL} [data-param="${key}"] input`).first();
            let expected;
            if (kind === 'slider') {
                const max = Number(await control.getAttribute('max'));
                await control.fill(String(max));
                expected = max;
            } else {
                await control.fill('#123456');
                expected = '#123456';
            }
            assert.equal((await clipOf(page, `c_${type}`)).props[key], expected, `${type}.${key}`);
            assert.ok(await panelKept(page), `${type}: panel redrawn`);
            assert.ok((await timelineChanges(page)) > before, `${type}: timeline not told`);
        }
        assert.deepEqual(page.errors, []);
    });

    it('sliders keep each other\'s values and take one undo step per gesture; a colour is one step, undone by the undo button', async () => {
        const page = await studio.open();
        await addClips(page, [clip('c1', 'chase', { color: '#00ff00', speed: 7, width: 0.1 })]);
        await select(page, ['c1']);
        // A stored speed beyond the slider shows at its end and stays until moved.
        const speedRow = page.locator(`${PANEL} [data-param="speed"]`);
        assert.equal(await speedRow.locator('.insp-value').textContent(), '5.0×');
        assert.equal((await clipOf(page, 'c1')).props.speed, 7);
        assert.deepEqual(await page.locator(`${PANEL} [data-param] .insp-label, ${PANEL} [data-param] label`).allTextContents(), ['Color', 'Speed', 'Width']);

        await speedRow.locator('input').fill('2.5');
        await page.locator(`${PANEL} [data-param="width"] input`).fill('0.3');
        await drawn(page);
        assert.equal(await page.locator(`${PANEL} [data-param="width"] .insp-value`).textContent(), '30%');
        assert.deepEqual((await clipOf(page, 'c1')).props, { color: '#00ff00', speed: 2.5, width: 0.3 });
        assert.equal(await undoCount(page), 2, 'one step for each slider moved');

        // The preview draws the clip under the playhead in its new colour.
        const frame = () => page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => {
            resolve(document.querySelector('#preview-canvas').toDataURL());
        })));
        const before = await frame();
        await page.locator(`${PANEL} [data-param="color"] input[type=color]`).fill('#abcdef');
        assert.equal(await undoCount(page), 3);
        assert.notEqual(await frame(), before);
        await page.click('#btn-undo');
        assert.equal((await clipOf(page, 'c1')).props.color, '#00ff00');
        assert.equal(await page.locator(`${PANEL} [data-param="color"] input[type=color]`).inputValue(), '#00ff00');
    });

    it('timing fields: a time moves the clip (one step), bad text is refused with the validator\'s message', async () => {
        const page = await studio.open();
        await addClips(page, [clip('c1', 'solid', { color: '#ff0000' }, { startTime: 2000 })]);
        await select(page, ['c1']);
        const start = page.locator(`${PANEL} input[data-timing="startTime"]`);
        const duration = page.locator(`${PANEL} input[data-timing="duration"]`);
        assert.equal(await start.inputValue(), '00:02.00');

        const cases = [
            [start, '', 'Time must be a number', 2000, 'startTime'],
            [start, '-1', 'Time cannot be negative', 2000, 'startTime'],
            [duration, '0.05', 'Duration must be at least 100ms', 3000, 'duration'],
        ];
        for (const [input, text, message, kept, key] of cases) {
            await input.fill(text);
            await input.press('Enter');
            await drawn(page);
            assert.equal(await input.locator('xpath=..').locator('.insp-error').textContent(), message);
            assert.equal(await input.evaluate((el) => el.classList.contains('is-invalid')), true);
            assert.equal((await clipOf(page, 'c1'))[key], kept);
        }
        assert.equal(await undoCount(page), 0);
        await start.fill('1:30');
        await start.press('Enter');
        assert.equal((await clipOf(page, 'c1')).startTime, 90000);
        assert.equal(await start.locator('xpath=..').locator('.insp-error').isHidden(), true);
        assert.equal(await undoCount(page), 1);
        await page.click('#btn-undo');
        assert.equal((await clipOf(page, 'c1')).startTime, 2000);
    });

    it('a palette swatch sets the colour; the chosen palette is remembered per parameter', async () => {
        const page = await studio.open();
        await addClips(page, [clip('c1', 'glitch', { color: '#ff0000', color2: '#00ff00', amount: 0.2 }), clip('c2', 'solid', { color: '#ff0000' })]);
        await select(page, ['c1']);
        const color2 = page.locator(`${PANEL} [data-param="color2"]`);
        await color2.locator('select').selectOption({ label: 'Cool' });
        await color2.locator('.insp-swatch[title="#1E90FF"]').click();
        let c1 = await clipOf(page, 'c1');
        assert.equal(c1.props.color2, '#1E90FF');
        assert.equal(c1.props.color2PaletteIdx, 1);
        assert.equal(c1.props.colorPaletteIdx, undefined);
        assert.equal(await color2.locator('input[type=color]').inputValue(), '#1e90ff');
        assert.equal(await undoCount(page), 1);

        await select(page, ['c2']);
        await select(page, ['c1']);
        assert.equal(await page.locator(`${PANEL} [data-param="color2"] select`).inputValue(), '1');
        assert.equal(await page.locator(`${PANEL} [data-param="color"] select`).inputValue(), '0');
        c1 = await clipOf(page, 'c1');
        assert.equal(Object.keys(c1.props).includes('color2PaletteIdx'), true);
        // The memory key is no parameter of its own.
        assert.equal(await page.locator(`${PANEL} [data-param="color2PaletteIdx"]`).count(), 0);
    });

    it('audio clip: its name as text, the volume stored and passed to the audio engine', async () => {
        const page = await studio.open();
        const name = '<img src=x onerror="window.__hit=1">.mp3';
        await addClips(page, [clip('a1', 'audio', { name, volume: 0.5 }, { duration: 12345, bufferId: 'audio_1' })]);
        await page.evaluate(() => {
            window.__volumes = [];
            window.app.audioService.setClipVolume = (id, v) => window.__volumes.push([id, v]);
        });
        await select(page, ['a1']);
        assert.equal(await heading(page), 'AUDIO CLIP');
        assert.equal(await page.locator(`${PANEL} .insp-audio-name span`).textContent(), name);
        assert.equal(await page.locator(`${PANEL} .insp-audio-box img`).count(), 0);
        assert.equal(await page.getByText('Duration: 12.35s').count(), 1);
        assert.equal(await page.locator(`${PANEL} .insp-audio-box .insp-value`).textContent(), '50%');
        await page.locator(`${PANEL} input[aria-label="Volume"]`).fill('0.25');
        await drawn(page);
        assert.equal(await page.locator(`${PANEL} .insp-audio-box .insp-value`).textContent(), '25%');
        assert.equal((await clipOf(page, 'a1')).props.volume, 0.25);
        assert.deepEqual(await page.evaluate(() => window.__volumes), [['a1', 0.25]]);
        assert.equal(await undoCount(page), 1, 'the volume gesture is one step');
        // Name and volume are no effect parameters.
        assert.equal(await page.getByText('Effect Properties').count(), 0);
        assert.equal(await page.evaluate(() => window.__hit), undefined);
    });
});

describe('project settings', () => {
    it('profiles: add, rename, overlapping props warned about, dialog, delete, and undo', async () => {
        const page = await studio.open();
        const cards = page.locator(`${PANEL} [data-list="profiles"] .insp-card`);
        assert.equal(await cards.first().getByRole('button', { name: 'Delete profile' }).count(), 0);

        await page.getByRole('button', { name: 'Add Profile' }).click();
        assert.equal(await cards.count(), 2);
        assert.equal(await undoCount(page), 1);
        assert.equal(await cards.first().getByRole('button', { name: 'Delete profile' }).count(), 1);

        const name = cards.nth(1).locator('input[aria-label="Profile name"]');
        await name.fill('<b>Towers</b>');
        const props = cards.nth(1).locator('input[aria-label="Prop IDs"]');
        await props.fill('5');
        await props.press('Enter'); // leaving the field redraws with the warnings
        assert.equal(await undoCount(page), 3, 'one step for the name, one for the props');
        const conflict = page.locator(`${PANEL} .insp-conflict`);
        assert.equal(await conflict.textContent(), 'Conflict: Props 5 assigned to both <b>Towers</b> and Standard Prop');
        assert.match(await page.locator(`${PANEL} .insp-warning-sign`).getAttribute('title'), /^Prop ID conflicts detected:\nProps 5 assigned/);
        assert.equal(await state(page, 'project.settings.patch.5'), (await state(page, 'project.settings.profiles'))[1].id);

        // Hardware details: written at once, one undo step for the dialog; closing redraws the card.
        await cards.nth(1).getByRole('button', { name: 'Edit hardware details' }).click();
        const dialog = page.getByRole('dialog', { name: 'Hardware Profile Settings' });
        await dialog.getByLabel('LED Count').fill('300');
        await dialog.getByLabel('LED Type').selectOption({ label: 'SK6812' });
        await dialog.getByRole('button', { name: 'Done' }).click();
        assert.equal(await dialog.count(), 0);
        assert.equal(await cards.nth(1).locator('.insp-summary').textContent(), 'LED: 300 • Type: SK6812 • Max: 100%');
        assert.equal(await undoCount(page), 4);

        await cards.nth(1).getByRole('button', { name: 'Delete profile' }).click();
        assert.equal(await cards.count(), 1);
        assert.equal(await page.locator(`${PANEL} .insp-conflict`).count(), 0);
        await page.click('#btn-undo');
        assert.equal(await cards.count(), 2);
        assert.equal(await page.locator(`${PANEL} .insp-conflict`).count(), 1);
        assert.deepEqual(page.errors, []);
    });

    it('dragging the upper of two overlapping profiles below the other hands it the contested prop (one step)', async () => {
        const page = await studio.open();
        await page.getByRole('button', { name: 'Add Profile' }).click();
        const cards = page.locator(`${PANEL} [data-list="profiles"] .insp-card`);
        const props = cards.nth(1).locator('input[aria-label="Prop IDs"]');
        await props.fill('5');
        // Leaving the field by pressing a button of the panel still presses it.
        await page.getByRole('button', { name: 'Add Group' }).click();
        assert.equal((await state(page, 'project.propGroups')).length, 4);
        const [first, second] = await state(page, 'project.settings.profiles');
        assert.equal(await state(page, 'project.settings.patch.5'), second.id);

        const steps = await undoCount(page);
        const target = await cards.nth(1).boundingBox();
        await cards.nth(0).locator('.insp-summary').dragTo(cards.nth(1), { targetPosition: { x: 20, y: target.height - 4 } });
        assert.deepEqual((await state(page, 'project.settings.profiles')).map((p) => p.id), [second.id, first.id]);
        assert.equal(await state(page, 'project.settings.patch.5'), first.id);
        assert.equal(await undoCount(page), steps + 1);
        assert.equal(await cards.nth(0).getAttribute('data-id'), second.id);
    });

    it('prop groups: an out-of-range list is shown and still stored; a descending range is flagged for the controller', async () => {
        const page = await studio.open();
        const card = page.locator(`${PANEL} [data-list="groups"] .insp-card`).first();
        const ids = card.locator('input[aria-label="Prop IDs"]');
        await ids.fill('5-300');
        await drawn(page);
        assert.equal(await card.locator('.insp-error').textContent(), 'IDs must be 224 or less');
        assert.equal(await ids.evaluate((el) => el.classList.contains('is-invalid')), true);
        assert.equal((await state(page, 'project.propGroups'))[0].ids, '5-300');
        await ids.fill('10-5');
        assert.equal(await card.locator('.insp-error').isHidden(), true);
        assert.equal(await card.locator('.insp-note').textContent(), 'the controller will light no props for 10-5; write 5-10');
        await ids.fill('5-10');
        assert.equal(await card.locator('.insp-note').isHidden(), true);
        assert.equal(await undoCount(page), 1, 'typing in the field is one step');

        await page.getByRole('button', { name: 'Add Group' }).click();
        assert.equal((await state(page, 'project.propGroups')).at(-1).name, 'New Group');
        await page.click('#btn-undo');
        assert.equal((await state(page, 'project.propGroups')).length, 3);
    });

    it('palettes: a built-in is duplicated on "Create Copy" and untouched on "Cancel"', async () => {
        const page = await studio.open();
        const warm = page.locator(`${PANEL} [data-list="palettes"] .insp-card[data-id="pal_warm"]`);
        await warm.getByRole('button', { name: 'Duplicate and edit' }).click();
        let dialog = page.getByRole('dialog', { name: 'Duplicate Palette' });
        await dialog.getByRole('button', { name: 'Cancel' }).click();
        assert.equal((await state(page, 'project.settings.palettes')).length, 4);

        await warm.getByRole('button', { name: 'Duplicate and edit' }).click();
        dialog = page.getByRole('dialog', { name: 'Duplicate Palette' });
        await dialog.getByLabel('Color 1', { exact: true }).fill('00ff00');
        await dialog.getByRole('button', { name: 'Create Copy' }).click();
        const palettes = await state(page, 'project.settings.palettes');
        assert.deepEqual(palettes.map((p) => p.name), ['Warm (Custom)', 'Warm', 'Cool', 'Ocean', 'Forest']);
        assert.equal(palettes[0].colors[0], '#00FF00');
        assert.equal(palettes[1].colors[0], '#FF0000');
        assert.equal(await undoCount(page), 1);

        // Editing the copy: its last colour stays; "Save" replaces it in place.
        await page.locator(`${PANEL} [data-list="palettes"] .insp-card`).first().getByRole('button', { name: 'Edit palette' }).click();
        dialog = page.getByRole('dialog', { name: 'Edit Palette' });
        for (let i = 0; i < 7; i++) await dialog.getByRole('button', { name: 'Remove color' }).first().click();
        assert.equal(await dialog.getByRole('button', { name: 'Remove color' }).count(), 1);
        await dialog.getByRole('button', { name: 'Save' }).click();
        const edited = await state(page, 'project.settings.palettes');
        assert.deepEqual(edited.map((p) => [p.name, p.colors.length]).slice(0, 2), [['Warm (Custom)', 1], ['Warm', 6]]);
        assert.equal(await undoCount(page), 2);
    });

    it('duration: half a second applies one minute with the notice; a closed section stays closed after a reload', async () => {
        const page = await studio.open();
        const duration = page.locator(`${PANEL} [data-section="projectInfo"] input.insp-mono`);
        await duration.fill('0:00.5');
        await duration.press('Enter');
        assert.equal(await page.locator('#toast').textContent(), 'Duration set to 01:00.00');
        await duration.fill('2:00');
        await page.locator(`${PANEL} button:text-is("Set")`).first().dispatchEvent('mousedown');
        assert.equal(await state(page, 'project.duration'), 120000);
        assert.equal(await undoCount(page), 2);

        await page.locator(`${PANEL} .insp-section-header[data-section="colorPalettes"]`).click();
        assert.equal(JSON.parse(await page.evaluate(() => localStorage.getItem('glowbard:inspector:collapsed'))).colorPalettes, true);
        await reload(page);
        const header = page.locator(`${PANEL} .insp-section-header[data-section="colorPalettes"]`);
        assert.equal(await header.getAttribute('aria-expanded'), 'false');
        assert.equal(await page.locator(`${PANEL} #insp-section-colorPalettes`).evaluate((el) => el.getBoundingClientRect().height), 0);
        await header.press('Enter');
        await drawn(page);
        assert.equal(await header.getAttribute('aria-expanded'), 'true');

        // The sidebar's snapshot brings back the sections and the scroll offset.
        const snapshot = await page.evaluate(() => {
            const panel = document.querySelector('#inspector-content');
            panel.scrollTop = 200;
            return window.app.inspector.captureSnapshot();
        });
        assert.equal(snapshot.scrollTop, 200);
        assert.equal(snapshot.collapsedSections.colorPalettes, false);
        await page.evaluate((snap) => {
            const renderer = window.app.inspector;
            renderer.restoreSnapshot({ ...snap, collapsedSections: { ...snap.collapsedSections, propGroups: true } });
        }, snapshot);
        await page.waitForFunction(() => document.querySelector('#inspector-content').scrollTop > 0);
        assert.equal(await page.locator(`${PANEL} .insp-section-header[data-section="propGroups"]`).getAttribute('aria-expanded'), 'false');
        assert.equal(JSON.parse(await page.evaluate(() => localStorage.getItem('glowbard:inspector:collapsed'))).propGroups, true);
    });
});
