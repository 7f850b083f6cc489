// The binary inspector and the themes in the real desktop program (WebKitGTK
// under Xvfb): a dropped show.bin exported as JSON through the native save
// dialog, byte for byte what the parser gives; a theme from the menu kept.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';

import { desktopNeeds, startDesktop, until } from './lib/desktop.js';
import { compileShow } from '../js/fixtures/showBin.js';
import { chaseExample } from '../js/fixtures/showDocs.js';
import { exportAsJSON, parseShowBin } from '../../frontend/src/core/ShowBinParser.js';

const needs = desktopNeeds();
let desk;

before(async () => {
    if (!needs.skip) desk = await startDesktop({ name: 'inspector-desktop' });
});
after(() => desk?.stop());

test('a dropped show.bin exported as JSON through the save dialog', { skip: needs.skip }, async () => {
    const { bytes } = await compileShow(chaseExample());
    await desk.inPage(`
        (await import('/src/main.js')).openBinaryInspector();
        const data = Uint8Array.from(atob(arguments[0]), (c) => c.charCodeAt(0));
        const dt = new DataTransfer();
        dt.items.add(new File([data], 'show.bin'));
        document.getElementById('inspector-drop-zone').dispatchEvent(new DragEvent('drop', { dataTransfer: dt, bubbles: true, cancelable: true }));
    `, Buffer.from(bytes).toString('base64'));
    await until('the parse', () => desk.inPage("return document.getElementById('inspector-status-text').textContent === 'Parsed V3 (3 events)';"));
    const target = path.join(desk.workdir, 'inspected.json');
    await desk.inPage("document.getElementById('btn-inspector-export-json').click();");
    await desk.answerDialog('Export Inspector Data', { text: target });
    await until('the export file', () => fs.existsSync(target));
    assert.equal(fs.readFileSync(target, 'utf8'), JSON.stringify(exportAsJSON(parseShowBin(bytes)), null, 2));
    await desk.inPage("document.getElementById('btn-inspector-close').click();");
});

test('a theme chosen in the menu applies and is remembered', { skip: needs.skip }, async () => {
    const theme = await desk.inPage(`
        document.getElementById('btn-menu').click();
        document.querySelector('.menu-group-header').click();
        document.querySelector('.menu-theme[data-theme-id="gruvbox"]').click();
        document.getElementById('btn-sidebar-close').click();
        return [document.documentElement.getAttribute('data-theme'), localStorage.getItem('glowbard:theme'),
            getComputedStyle(document.documentElement).getPropertyValue('--ui-bg').trim()];
    `);
    assert.deepEqual(theme, ['gruvbox', 'gruvbox', '#1d2021']);
    // Back in the inspector, its content is drawn again.
    await until('the inspector', () => desk.inPage("return /Project Settings/i.test(document.getElementById('inspector-content').textContent);"));
    await desk.screenshot('inspector-desktop-gruvbox.png');
});
