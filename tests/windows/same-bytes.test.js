// glowbard-compile.exe (the Windows build, run under Wine) against the Linux
// build on every document of the test fixtures: the same exit status, message,
// event count and show.bin bytes. All Windows compiles run in one Wine session
// (a command script), so the run costs little more than the compiles.
//
//   GLOWBARD_WINE=wine64 GLOWBARD_WINDOWS_COMPILE=build-windows/studio/cli/glowbard-compile.exe \
//   GLOWBARD_LINUX_COMPILE=build/studio/cli/glowbard-compile node --test tests/windows/
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { EDGE_CASE_TEXTS, chaseExample, defaultProject, largeShow, randomProject } from '../js/fixtures/showDocs.js';

const wine = process.env.GLOWBARD_WINE;
const exe = process.env.GLOWBARD_WINDOWS_COMPILE;
const linux = process.env.GLOWBARD_LINUX_COMPILE;

/** Every fixture document as [label, text]. */
export function fixtureDocuments() {
  const docs = [
    ['default project', JSON.stringify(defaultProject())],
    ['chase example', JSON.stringify(chaseExample())],
    ...EDGE_CASE_TEXTS.map((text, i) => [`edge case ${i}`, text]),
  ];
  for (let seed = 1; seed <= 150; seed++) docs.push([`seed ${seed}`, JSON.stringify(randomProject(seed, { allowInvalid: true }))]);
  for (let seed = 1; seed <= 50; seed++) docs.push([`valid seed ${seed}`, JSON.stringify(randomProject(seed))]);
  docs.push(['large show', JSON.stringify(largeShow())]);
  return docs;
}

// "12 events, 1856 bytes written to x" -> 12; the message of a failure as it stands.
const outcome = (status, stdout, stderr) => ({
  status,
  events: status === 0 ? Number(stdout.split(' ')[0]) : null,
  error: stderr.replace(/\r\n/g, '\n').trim(),
});

test('the Windows build writes the same bytes as the Linux build', { timeout: 600_000 }, async () => {
  for (const [name, value] of [['GLOWBARD_WINE', wine], ['GLOWBARD_WINDOWS_COMPILE', exe], ['GLOWBARD_LINUX_COMPILE', linux]]) {
    assert.ok(value && (name === 'GLOWBARD_WINE' || existsSync(value)), `${name} must name the program (${value})`);
  }
  const dir = mkdtempSync(join(tmpdir(), 'same-bytes-'));
  try {
    const docs = fixtureDocuments();
    // Two command scripts side by side, one per core.
    const scripts = [['@echo off'], ['@echo off']];
    docs.forEach(([, text], i) => {
      writeFileSync(join(dir, `doc-${i}.json`), text);
      scripts[i % 2].push(`"${exe.replaceAll('/', '\\')}" doc-${i}.json -o win-${i}.bin >win-${i}.out 2>win-${i}.err`,
        `echo %ERRORLEVEL% >win-${i}.rc`);
    });
    const runs = scripts.map((lines, k) => {
      writeFileSync(join(dir, `run-${k}.cmd`), lines.join('\r\n') + '\r\n');
      const child = spawn(wine, ['cmd', '/c', `run-${k}.cmd`], { cwd: dir, stdio: 'ignore' });
      return new Promise((resolve, reject) => { child.on('exit', resolve); child.on('error', reject); });
    });
    await Promise.all(runs);

    let compared = 0;
    let failures = 0;
    docs.forEach(([label], i) => {
      const l = spawnSync(linux, [join(dir, `doc-${i}.json`), '-o', join(dir, `linux-${i}.bin`)], { encoding: 'utf8' });
      const want = outcome(l.status, l.stdout, l.stderr);
      const got = outcome(Number(readFileSync(join(dir, `win-${i}.rc`), 'utf8').trim()),
        readFileSync(join(dir, `win-${i}.out`), 'utf8'), readFileSync(join(dir, `win-${i}.err`), 'utf8'));
      assert.deepEqual(got, want, label);
      if (want.status === 0) {
        assert.ok(readFileSync(join(dir, `win-${i}.bin`)).equals(readFileSync(join(dir, `linux-${i}.bin`))), `${label}: bytes differ`);
        compared++;
      } else {
        assert.ok(!existsSync(join(dir, `win-${i}.bin`)), `${label}: a failure leaves no file`);
        failures++;
      }
    });
    assert.ok(compared > 100 && failures >= 10, `valid and invalid documents (${compared} compared, ${failures} refused)`);
    console.log(`${docs.length} documents: ${compared} show.bin files the same byte for byte, ${failures} refused alike`);
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
});
