// The page of the build that ships: the studio's modules bundled by esbuild
// into frontend/src/dist/ (the entry main.js and the chunks that code loaded
// on first use shares), and frontend/app.html, which is index.html loading the
// bundle instead of the seventy-odd source modules. The source stays plain
// modules: index.html, the tests and development use it as it is.
//
// The bundle sits one folder below src/ like the modules it replaces, so the
// addresses the code forms from its own location ('../wasm/…', '../workers/…',
// '../vendor/…') reach the same files. The muxers in src/vendor/ stay files of
// their own, loaded only by a video export. The bundle blocks rendering where
// the engine knows how: the window's first frame is the studio built, not its
// bare markup laid out and painted first while the code is still on its way.
//
//   bundlePage(root) → {files, bytes}   (root: the repository's folder)

import fs from 'node:fs';
import path from 'node:path';

import * as esbuild from 'esbuild';

const MODULE_SCRIPT = '<script type="module" src="src/main.js"></script>';

/** index.html with its start-up modules replaced by the bundle's entry and the chunks it imports at once. */
export function shippedPage(indexHtml, startChunks) {
    if (!indexHtml.includes(MODULE_SCRIPT)) throw new Error(`index.html has no ${MODULE_SCRIPT}`);
    const lines = indexHtml.split('\n').filter((line) => !/<link rel="modulepreload"|<!-- The start-up modules/.test(line));
    const preloads = startChunks.map((chunk) => `  <link rel="modulepreload" href="src/dist/${chunk}">`);
    return lines.join('\n').replace(`  ${MODULE_SCRIPT}`,
        [...preloads, '  <script type="module" blocking="render" src="src/dist/main.js"></script>'].join('\n'));
}

export async function bundlePage(root) {
    const src = path.join(root, 'frontend', 'src');
    const outdir = path.join(src, 'dist');
    fs.rmSync(outdir, { recursive: true, force: true });
    const result = await esbuild.build({
        entryPoints: [path.join(src, 'main.js')],
        bundle: true,
        splitting: true,
        format: 'esm',
        target: 'es2022',
        minify: true,
        legalComments: 'none',
        outdir,
        entryNames: '[name]',
        chunkNames: 'chunk-[hash]',
        external: ['../vendor/*'],
        metafile: true,
        logLevel: 'warning',
    });
    const outputs = result.metafile.outputs;
    const entry = Object.entries(outputs).find(([, o]) => o.entryPoint);
    const startChunks = (entry[1].imports || []).filter((i) => i.kind === 'import-statement' && !i.external)
        .map((i) => path.basename(i.path));
    const page = shippedPage(fs.readFileSync(path.join(root, 'frontend', 'index.html'), 'utf8'), startChunks);
    fs.writeFileSync(path.join(root, 'frontend', 'app.html'), page);
    const files = Object.keys(outputs);
    return { files: files.length, bytes: files.reduce((n, f) => n + outputs[f].bytes, 0) };
}
