// The Debian package: made with CPack from the build tree into a temporary
// folder, unpacked with dpkg -x into a scratch root (never installed on this
// machine) and checked there: the control fields with the library
// dependencies from dpkg-shlibdeps, the installed tree, the desktop entry and
// metainfo under their validators, the .glw type in a MIME database built from
// the package, the entry as the type's default application, and the
// command-line compiler run from the scratch root.
//
// Needs dpkg-deb (skipped without it) and a build (build/ or
// GLOWBARD_BUILD_DIR); the validators come from desktop-file-utils, appstream,
// shared-mime-info and libglib2.0-bin (gio). The metainfo's screenshot is made
// once per build tree (Chromium), as scripts/package.sh makes it.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { BUILD_DIR, IN_CI, ROOT, pngSize, which } from './lib/desktop.js';
import { createGlwBytes } from '../../frontend/src/core/glwFile.js';

const APP_ID = 'io.glowbard.Studio';
const MIME_TYPE = 'application/x-glowbard-project';
const ICON_SIZES = [16, 24, 32, 48, 64, 128, 256, 512];
const SCREENSHOT = path.join(BUILD_DIR, 'packaging/screenshot', `${APP_ID}.png`);
const GLW_TOOL = path.join(BUILD_DIR, 'tests/cpp/archive/glw_tool');
const VALIDATORS = ['cpack', 'desktop-file-validate', 'update-desktop-database', 'appstreamcli', 'update-mime-database', 'gio'];

const missing = VALIDATORS.filter((tool) => !which(tool));
if (!fs.existsSync(path.join(BUILD_DIR, 'CPackConfig.cmake'))) missing.push(`${BUILD_DIR} (run scripts/build.sh)`);
if (!fs.existsSync(GLW_TOOL)) missing.push(GLW_TOOL);
const skip = !which('dpkg-deb')
    ? 'dpkg-deb is missing: the package cannot be checked'
    : missing.length > 0 && !IN_CI && `missing: ${missing.join(', ')}`;

let work = null; // temporary folder: the package, the scratch root, files made here
let deb = null;
let root = null; // the unpacked package

const run = (cmd, args, options = {}) => execFileSync(cmd, args, { encoding: 'utf8', ...options });

before(() => {
    if (skip) return;
    assert.deepEqual(missing, [], 'tools for the package test');
    work = fs.mkdtempSync(path.join(os.tmpdir(), 'glowbard-deb-'));
    if (!fs.existsSync(SCREENSHOT) && which('chromium')) {
        run('cmake', ['--build', BUILD_DIR, '--target', 'glowbard_screenshot'], { stdio: 'ignore' });
    }
    run('cpack', ['-G', 'DEB', '-B', path.join(work, 'out')], { cwd: BUILD_DIR });
    const made = fs.readdirSync(path.join(work, 'out')).filter((f) => f.endsWith('.deb'));
    assert.equal(made.length, 1, `one package: ${made}`);
    deb = path.join(work, 'out', made[0]);
    root = path.join(work, 'root');
    run('dpkg-deb', ['-x', deb, root]);
});

after(() => {
    if (work) fs.rmSync(work, { recursive: true, force: true });
});

/** Every file (not folder) under `dir`, relative to it. */
function filesUnder(dir) {
    const out = [];
    const walk = (d) => {
        for (const e of fs.readdirSync(d, { withFileTypes: true })) {
            const full = path.join(d, e.name);
            if (e.isDirectory()) walk(full);
            else out.push(path.relative(dir, full));
        }
    };
    walk(dir);
    return out.sort();
}

/** The key = value lines of a desktop entry's main group. */
function desktopEntry(file) {
    const entry = {};
    for (const line of fs.readFileSync(file, 'utf8').split('\n')) {
        const m = line.match(/^([A-Za-z]+)=(.*)$/);
        if (m) entry[m[1]] = m[2];
    }
    return entry;
}

test('the package', { skip, timeout: 300000 }, async (t) => {
    const share = (...p) => path.join(root, 'usr/share', ...p);

    await t.test('control fields: name, version, architecture, dependencies from the libraries', () => {
        const field = (name) => run('dpkg-deb', ['-f', deb, name]).trim();
        const version = fs.readFileSync(path.join(ROOT, 'CMakeLists.txt'), 'utf8').match(/project\(\w+ VERSION (\S+)/)[1];
        assert.equal(field('Package'), 'glowbard-studio');
        assert.equal(field('Version'), version);
        assert.equal(field('Architecture'), run('dpkg', ['--print-architecture']).trim());
        assert.equal(path.basename(deb), `glowbard-studio_${version}_${field('Architecture')}.deb`);
        const depends = field('Depends').split(/,\s*/).map((d) => d.split(' ')[0]);
        for (const lib of ['libgtk-3-0', 'libwebkit2gtk-4.1-0', 'libzip4', 'libserialport0', 'libc6', 'gstreamer1.0-plugins-base']) {
            assert.ok(depends.includes(lib), `Depends names ${lib}: ${field('Depends')}`);
        }
        assert.match(field('Recommends'), /gstreamer1\.0-libav/);
    });

    await t.test('the installed tree: the two programs, entry, MIME type, metainfo, icons, screenshot', () => {
        const expected = [
            'bin/glowbard-compile',
            'bin/glowbard-studio',
            `share/applications/${APP_ID}.desktop`,
            `share/glowbard-studio/screenshots/${APP_ID}.png`,
            ...ICON_SIZES.map((n) => `share/icons/hicolor/${n}x${n}/apps/${APP_ID}.png`),
            `share/icons/hicolor/scalable/apps/${APP_ID}.svg`,
            `share/metainfo/${APP_ID}.metainfo.xml`,
            `share/mime/packages/${APP_ID}.xml`,
        ].sort();
        assert.deepEqual(fs.readdirSync(root), ['usr'], 'everything under /usr');
        assert.deepEqual(filesUnder(path.join(root, 'usr')), expected);
        for (const bin of ['glowbard-studio', 'glowbard-compile']) {
            assert.ok(fs.statSync(path.join(root, 'usr/bin', bin)).mode & 0o111, `${bin} is executable`);
        }
        for (const n of ICON_SIZES) {
            assert.deepEqual(pngSize(share(`icons/hicolor/${n}x${n}/apps/${APP_ID}.png`)), { width: n, height: n });
        }
        assert.deepEqual(fs.readFileSync(share(`icons/hicolor/scalable/apps/${APP_ID}.svg`)),
            fs.readFileSync(path.join(ROOT, 'frontend/src/assets/logo.svg')), 'the logo as it is');
        const metainfo = fs.readFileSync(share(`metainfo/${APP_ID}.metainfo.xml`), 'utf8');
        const [, width, height] = metainfo.match(/<image type="source" width="(\d+)" height="(\d+)">/);
        assert.deepEqual(pngSize(share(`glowbard-studio/screenshots/${APP_ID}.png`)), { width: +width, height: +height });
    });

    await t.test('the desktop entry and the metainfo pass their validators', () => {
        const desktopFile = share(`applications/${APP_ID}.desktop`);
        run('desktop-file-validate', [desktopFile]);
        const entry = desktopEntry(desktopFile);
        assert.equal(entry.Exec, 'glowbard-studio %f');
        assert.equal(entry.Icon, APP_ID);
        assert.equal(entry.StartupWMClass, APP_ID, 'the window class the studio sets');
        assert.deepEqual(entry.MimeType.split(';').filter(Boolean), [MIME_TYPE]);
        assert.equal(entry.Name, 'Glowbard Studio');
        run('appstreamcli', ['validate', '--no-net', '--explain', share(`metainfo/${APP_ID}.metainfo.xml`)]);
    });

    await t.test('.glw files made by the studio and by the page have their own type', async () => {
        run('update-mime-database', [share('mime')]);
        const files = path.join(work, 'files');
        fs.mkdirSync(files);
        const doc = JSON.stringify({ version: '1.0.0', name: 'Typed', tracks: [] });
        const wav = 'data:audio/wav;base64,UklGRiQAAABXQVZFZm10IBAAAAABAAEAQB8AAIA+AAACABAAZGF0YQAAAAA=';
        run(GLW_TOOL, ['SaveProjectToPath'], { input: JSON.stringify([path.join(files, 'studio.glw'), doc, { a1: wav }]) });
        fs.writeFileSync(path.join(files, 'page.glw'), await createGlwBytes(doc, { a1: wav }));
        // Without the extension the ZIP signature with project.json first decides.
        for (const name of fs.readdirSync(files)) fs.copyFileSync(path.join(files, name), path.join(files, `${name}-renamed`));
        // The same archive with its one entry named otherwise is just a ZIP file.
        const other = Buffer.from(await createGlwBytes('{}', {}));
        other.write('document.txt', other.indexOf('project.json'));
        other.write('document.txt', other.lastIndexOf('project.json'));
        fs.writeFileSync(path.join(files, 'other-zip'), other);
        // ... and under the extension the name decides.
        fs.writeFileSync(path.join(files, 'other.glw'), other);

        // The package's MIME database beside the system's (which knows ZIP files).
        const env = { ...process.env, XDG_DATA_DIRS: `${share()}:/usr/share`, XDG_DATA_HOME: path.join(work, 'nothing') };
        const typeOf = (name) => run('gio', ['info', '-a', 'standard::content-type', path.join(files, name)], { env })
            .match(/standard::content-type: (\S+)/)[1];
        const names = fs.readdirSync(files).sort();
        assert.deepEqual(names, ['other-zip', 'other.glw', 'page.glw', 'page.glw-renamed', 'studio.glw', 'studio.glw-renamed']);
        for (const name of names) {
            assert.equal(typeOf(name), name === 'other-zip' ? 'application/zip' : MIME_TYPE, name);
        }
    });

    await t.test('the entry is the default application for the type (a double-click starts the studio)', () => {
        run('update-desktop-database', [share('applications')]);
        // GIO lists an entry only when its program is on the PATH.
        const env = {
            ...process.env,
            PATH: `${path.join(root, 'usr/bin')}:${process.env.PATH}`,
            XDG_DATA_DIRS: `${share()}:/usr/share`,
            XDG_DATA_HOME: path.join(work, 'nothing'),
            XDG_CONFIG_HOME: path.join(work, 'nothing'),
        };
        assert.match(run('gio', ['mime', MIME_TYPE], { env }), new RegExp(`^Default application for .${MIME_TYPE}.: ${APP_ID}\\.desktop$`, 'm'));
    });

    await t.test('the installed compiler runs from the scratch root', () => {
        const input = path.join(work, 'show.json');
        fs.writeFileSync(input, JSON.stringify({ name: 'x', duration: 1000, tracks: [], settings: { profiles: [], patch: {} }, propGroups: [] }));
        const out = path.join(work, 'show.bin');
        run(path.join(root, 'usr/bin/glowbard-compile'), [input, '-o', out]);
        assert.ok(fs.statSync(out).size > 0);
    });
});
