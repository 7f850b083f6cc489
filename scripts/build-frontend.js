#!/usr/bin/env node
// Builds the page's generated files:
//   frontend/src/style.css            from frontend/src/input.css (Tailwind CSS)
//   frontend/src/assets/fontawesome/  the icon font (solid set) and its style sheets
//   frontend/src/assets/fonts/inter/  the interface font
// Everything comes from installed npm packages; nothing is fetched at run time.
// Copies are skipped when the target already has the same size and time.

import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const src = path.join(root, 'frontend', 'src');
const modules = path.join(root, 'node_modules');

function copyFile(from, to) {
    const a = fs.statSync(from);
    try {
        const b = fs.statSync(to);
        if (a.size === b.size && Math.abs(a.mtimeMs - b.mtimeMs) < 1) return;
    } catch { /* not there yet */ }
    fs.mkdirSync(path.dirname(to), { recursive: true });
    fs.copyFileSync(from, to);
    fs.utimesSync(to, a.atime, a.mtime);
}

function writeIfChanged(file, text) {
    try {
        if (fs.readFileSync(file, 'utf8') === text) return;
    } catch { /* not there yet */ }
    fs.mkdirSync(path.dirname(file), { recursive: true });
    fs.writeFileSync(file, text);
}

// Icon font: the solid set only.
const fa = path.join(modules, '@fortawesome', 'fontawesome-free');
const faOut = path.join(src, 'assets', 'fontawesome');
for (const name of ['fontawesome.min.css', 'solid.min.css']) {
    copyFile(path.join(fa, 'css', name), path.join(faOut, 'css', name));
}
copyFile(path.join(fa, 'webfonts', 'fa-solid-900.woff2'), path.join(faOut, 'webfonts', 'fa-solid-900.woff2'));
copyFile(path.join(fa, 'LICENSE.txt'), path.join(faOut, 'LICENSE.txt'));

// Interface font: upright variable weights, every script subset the package has.
const inter = path.join(modules, '@fontsource-variable', 'inter');
const interOut = path.join(src, 'assets', 'fonts', 'inter');
const interCss = fs.readFileSync(path.join(inter, 'wght.css'), 'utf8');
for (const m of interCss.matchAll(/url\(\.\/files\/([^)]+)\)/g)) {
    copyFile(path.join(inter, 'files', m[1]), path.join(interOut, 'files', m[1]));
}
writeIfChanged(path.join(interOut, 'inter.css'), interCss);
copyFile(path.join(inter, 'LICENSE'), path.join(interOut, 'LICENSE'));

// Style sheet.
const cli = path.join(modules, '@tailwindcss', 'cli', 'dist', 'index.mjs');
const run = spawnSync(process.execPath, [cli, '-i', path.join(src, 'input.css'), '-o', path.join(src, 'style.css'), '--minify'], {
    cwd: root,
    stdio: ['ignore', 'inherit', 'pipe'],
    encoding: 'utf8',
});
if (run.status !== 0) {
    process.stderr.write(run.stderr || '');
    console.error('build-frontend: the style sheet build failed');
    process.exit(1);
}
