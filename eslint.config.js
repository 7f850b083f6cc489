// Lint rules of the page's scripts and of the JavaScript tests, benchmarks and
// build scripts (scripts/lint.sh runs them beside clang-format). ESLint's
// recommended set plus a few rules the code already keeps and that catch real
// slips: strict equality (`== null` still allowed for "null or undefined"),
// no `var`, `const` where nothing reassigns, only Error objects thrown, and no
// stale disable comments; in the page, one indentation width.
import js from '@eslint/js';
import globals from 'globals';

export default [
    {
        // Generated or vendored: the WebAssembly loader, the icon font, the
        // build tree; studio/ holds the scripts the desktop program injects
        // into the web view, checked by the desktop tests.
        ignores: ['build*/**', 'node_modules/**', 'frontend/src/assets/**', 'frontend/src/wasm/**', 'frontend/src/dist/**', 'frontend/src/vendor/**', 'studio/**'],
    },
    js.configs.recommended,
    {
        linterOptions: { reportUnusedDisableDirectives: 'error' },
        languageOptions: { ecmaVersion: 2024, sourceType: 'module' },
        rules: {
            eqeqeq: ['error', 'smart'],
            'no-var': 'error',
            'prefer-const': 'error',
            'no-throw-literal': 'error',
        },
    },
    {
        // The page runs in the desktop program's web view or in a browser. Its
        // scripts share one indentation width (4), kept here since an editor's
        // .editorconfig does not check pasted code.
        files: ['frontend/src/**/*.js'],
        languageOptions: { globals: { ...globals.browser } },
        rules: { indent: ['error', 4, { SwitchCase: 1 }] },
    },
    // The page's layers: core/ (document, rules, formats, the back-end
    // adapter) under controllers/ (the writers) and services/ (back-end and
    // browser work), under views/ (drawing) and ui/ (page pieces, wired by
    // main.js). A module imports only from its own layer or the ones under it,
    // so a pure rule can be tested without a page and a view cannot write.
    ...[
        ['core', ['controllers', 'services', 'views', 'ui']],
        ['controllers', ['views', 'ui']],
        ['services', ['controllers', 'views', 'ui']],
        ['views', ['services', 'ui']],
    ].map(([folder, above]) => ({
        files: [`frontend/src/${folder}/**/*.js`],
        rules: {
            'no-restricted-imports': ['error', {
                patterns: [{
                    group: above.map((name) => `../${name}/*`),
                    message: `${folder}/ does not import from ${above.join(', ')} (layering; see README "Where things go").`,
                }],
            }],
        },
    })),
    {
        // Tests, benchmarks and tools run under node and hand functions to a
        // browser page (page.evaluate), so both sets of globals apply.
        files: ['tests/**/*.js', 'bench/**/*.js', 'scripts/**/*.js', 'eslint.config.js'],
        languageOptions: { globals: { ...globals.node, ...globals.browser } },
    },
];
