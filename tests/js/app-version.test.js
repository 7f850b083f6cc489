// The program's version is written where each build reads it: the page's
// meta tag (about dialog, manual), package.json and the CMake project
// (desktop package). They must not drift apart.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';

const read = (path) => readFileSync(new URL(`../../${path}`, import.meta.url), 'utf8');

test('page, package and CMake project carry one version', () => {
    const page = /<meta name="glowbard-version" content="([^"]+)">/.exec(read('frontend/index.html'))[1];
    const pkg = JSON.parse(read('package.json')).version;
    const cmake = /project\(GlowbardStudio VERSION ([0-9.]+)/.exec(read('CMakeLists.txt'))[1];
    assert.match(page, /^\d+\.\d+\.\d+$/);
    assert.deepEqual([pkg, cmake], [page, page]);
});
