// The binary inspector, the themes and the sidebar menu in the real desktop
// program (WebKitGTK under Xvfb): a dropped show.bin exported as JSON through
// the native save dialog, byte for byte what the parser gives; a theme from
// the menu kept; the menu's project actions through the native dialogs, and
// its help dialogs with the embedded manual.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';

import { ROOT, desktopNeeds, startDesktop, until } from './lib/desktop.js';
import { compileShow } from '../js/fixtures/showBin.js';
import { chaseExample } from '../js/fixtures/showDocs.js';
import { exportAsJSON, parseShowBin } from '../../frontend/src/core/showBinParser.js';

const needs = desktopNeeds();
let desk;

before(async () => {
    if (!needs.skip) desk = await startDesktop({ name: 'inspector-desktop' });
});
after(() => desk?.stop());

test('a dropped show.bin exported as JSON through the save dialog', { skip: needs.skip }, async () => {
    const { bytes } = await compileShow(chaseExample());
    await desk.inPage(`
        window.app.binaryInspector.open();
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

/** Opens the sidebar menu and presses its item for `action`. */
const fromMenu = (action) => desk.inPage(`
    document.getElementById('btn-menu').click();
    document.querySelector('#menu-content .menu-item[data-action="${action}"]').click();`);
const dialogOpen = (id) => desk.inPage(`return document.getElementById('${id}').getAttribute('aria-hidden') === 'false';`);
/** A real Escape key press on the studio's window (X event through the toolkit). */
async function pressEscape() {
    const win = await desk.findWindow('Glowbard Studio');
    await desk.x11('xdotool', ['windowactivate', '--sync', win]).catch(() => {});
    await desk.x11('xdotool', ['key', '--clearmodifiers', 'Escape']);
}

test('menu actions in the real window: save as, export, open, new, inspect, manual, about', { skip: needs.skip, timeout: 120000 }, async () => {
    await desk.inPage(`window.app.stateManager.update((s) => { s.project.name = 'Menu Show'; });`);
    const saved = path.join(desk.workdir, 'menu-show.glw');
    await fromMenu('save-as');
    await desk.answerDialog('Save Project', { text: saved });
    await until('the saved project', () => desk.inPage("return document.getElementById('toast').textContent === 'Project Saved';"));
    assert.equal(fs.readFileSync(saved).subarray(0, 4).toString('latin1'), 'PK\x03\x04');

    const exported = path.join(desk.workdir, 'menu-show.bin');
    await fromMenu('export');
    await desk.answerDialog('Export Show Binary', { text: exported });
    await until('the exported show', () => fs.existsSync(exported) && fs.statSync(exported).size > 0);
    assert.equal(fs.readFileSync(exported).subarray(0, 4).toString('latin1'), 'OCIP');

    await fromMenu('new');
    await until('the new project', () => desk.inPage("return document.getElementById('toast').textContent === 'New Project Created';"));
    await fromMenu('open');
    await desk.answerDialog('Open Project', { text: saved, location: true });
    await until('the opened project', () => desk.inPage("return window.app.stateManager.get('project.name') === 'Menu Show';"));

    await fromMenu('inspect');
    assert.ok(await dialogOpen('inspector-modal'), 'binary inspector open');
    await pressEscape();
    await until('the inspector closed', async () => !(await dialogOpen('inspector-modal')));

    // The manual comes from the program's embedded files, its screenshot included.
    await fromMenu('manual');
    assert.ok(await dialogOpen('manual-modal'), 'manual open');
    const manual = await until('the manual page', () => desk.inPage(`
        const doc = document.getElementById('manual-frame').contentDocument;
        const img = doc && doc.querySelector('img');
        return doc && doc.readyState === 'complete' && img && img.complete
            ? { title: doc.querySelector('h1').textContent, imageWidth: img.naturalWidth, version: doc.getElementById('manual-version').textContent } : null;`));
    assert.equal(manual.title, 'Glowbard Studio');
    // The manual names the program's version, as the about dialog does.
    assert.equal(manual.version, JSON.parse(fs.readFileSync(path.join(ROOT, 'package.json'), 'utf8')).version);
    assert.ok(manual.imageWidth > 0, 'the screenshot in the manual loads');
    await desk.screenshot('menu-desktop-manual.png');
    await pressEscape();
    await until('the manual closed', async () => !(await dialogOpen('manual-modal')));

    await fromMenu('about');
    assert.ok(await dialogOpen('about-modal'), 'about open');
    const about = await desk.inPage(`return ['about-version', 'about-shell', 'about-shell-version'].map((id) => document.getElementById(id).textContent);`);
    const version = JSON.parse(fs.readFileSync(path.join(ROOT, 'package.json'), 'utf8')).version;
    assert.deepEqual(about.slice(0, 2), [version, 'Desktop']);
    // The shell names its own version and the web engine's.
    assert.match(about[2], new RegExp(`^${version.replace(/\./g, '\\.')} \\(WebKitGTK \\d+\\.\\d+\\.\\d+\\)$`));
    await pressEscape();
    await until('the about dialog closed', async () => !(await dialogOpen('about-modal')));
});
