#!/usr/bin/env node
// glowbard-compile on Windows (the cross-built .exe under Wine) against the
// Linux build, on the same documents in one run, taking turns:
//
//   linux           build/studio/cli/glowbard-compile DOC -o OUT, wall time
//   wine start      wine64 glowbard-compile.exe --help: the same program started
//                   and stopped with no work (Wine's start-up), and cmd /c exit
//   wine compile    wine64 glowbard-compile.exe DOC -o OUT, wall time; less the
//                   start-up, what the compile itself costs under Wine
//
// Medians of the runs in milliseconds, and the sizes of the two programs.
//
//   node bench/windows-compile.bench.js [--runs 9]
//
// Needs both builds (scripts/build.sh, scripts/build-windows.sh). Wine runs in a
// prefix made in a temporary folder, its server kept up for the whole run.
import { spawnSync } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

import { chaseExample, largeShow, randomProject } from '../tests/js/fixtures/showDocs.js';

const root = fileURLToPath(new URL('../', import.meta.url));
const i = process.argv.indexOf('--runs');
const runs = i > 0 ? Number(process.argv[i + 1]) : 9;
const linux = join(resolve(root, process.env.GLOWBARD_BUILD_DIR || 'build'), 'studio/cli/glowbard-compile');
const exe = join(resolve(root, process.env.GLOWBARD_WINDOWS_BUILD_DIR || 'build-windows'), 'studio/cli/glowbard-compile.exe');
for (const f of [linux, exe]) if (!existsSync(f)) throw new Error(`${f} is missing: build first`);
const wine = ['/usr/bin/wine64', '/usr/lib/wine/wine64'].find(existsSync) || 'wine64';
const wineserver = ['/usr/bin/wineserver', '/usr/lib/wine/wineserver'].find(existsSync) || 'wineserver';

const dir = mkdtempSync(join(tmpdir(), 'windows-bench-'));
const env = { ...process.env, WINEPREFIX: join(dir, 'prefix'), WINEDEBUG: '-all', WINEDLLOVERRIDES: 'mscoree,mshtml=', DISPLAY: '' };
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const timed = (cmd, args) => {
    const t = process.hrtime.bigint();
    const p = spawnSync(cmd, args, { env, stdio: ['ignore', 'pipe', 'pipe'] });
    const ms = Number(process.hrtime.bigint() - t) / 1e6;
    if (p.status !== 0) throw new Error(`${cmd} ${args.join(' ')} failed: ${p.stderr}`);
    return { ms, stdout: String(p.stdout) };
};

try {
    spawnSync(wineserver, ['-p'], { env: { ...env }, stdio: 'ignore', cwd: dir });
    spawnSync(wine, ['cmd', '/c', 'exit'], { env, stdio: 'ignore' }); // makes the prefix

    const docs = [
        ['chase example (3 clips)', chaseExample()],
        ['random document (seed 7)', randomProject(7)],
        ['30 tracks x 1000 clips', largeShow()],
        ['60 tracks x 1000 clips', largeShow({ tracks: 60 })],
    ];
    const start = { help: [], cmd: [] };
    const rows = [];
    for (const [label, doc] of docs) {
        const file = join(dir, 'doc.json');
        writeFileSync(file, JSON.stringify(doc));
        const times = { linux: [], wine: [] };
        let events = '';
        for (let r = 0; r < runs; r++) {
            const l = timed(linux, [file, '-o', join(dir, 'linux.bin')]);
            times.linux.push(l.ms);
            events = l.stdout.split(' ')[0];
            start.help.push(timed(wine, [exe, '--help']).ms);
            times.wine.push(timed(wine, [exe, file, '-o', join(dir, 'win.bin')]).ms);
            start.cmd.push(timed(wine, ['cmd', '/c', 'exit']).ms);
        }
        rows.push({ label, events, size: JSON.stringify(doc).length, linux: median(times.linux), wine: median(times.wine) });
    }
    const startup = median(start.help);
    const fmt = (x) => x.toFixed(1).padStart(8);
    console.log(`Wine start-up (median of ${start.help.length}): glowbard-compile.exe --help ${startup.toFixed(1)} ms, ` +
        `cmd /c exit ${median(start.cmd).toFixed(1)} ms`);
    console.log(`\n${'document'.padEnd(28)} ${'events'.padStart(7)} ${'JSON'.padStart(10)} ` +
        `${'linux ms'.padStart(8)} ${'wine ms'.padStart(8)} ${'- start'.padStart(8)}`);
    for (const r of rows) {
        console.log(`${r.label.padEnd(28)} ${r.events.padStart(7)} ${String(r.size).padStart(10)} ` +
            `${fmt(r.linux)} ${fmt(r.wine)} ${fmt(r.wine - startup)}`);
    }
    const mib = (f) => (statSync(f).size / 1048576).toFixed(2);
    console.log(`\nsizes: glowbard-compile.exe ${statSync(exe).size} bytes (${mib(exe)} MiB, static); ` +
        `Linux glowbard-compile ${statSync(linux).size} bytes (${mib(linux)} MiB, shared libraries)`);
} finally {
    spawnSync(wineserver, ['-k'], { env, stdio: 'ignore' });
    rmSync(dir, { recursive: true, force: true });
}
