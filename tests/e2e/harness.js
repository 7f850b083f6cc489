// Browser test harness: serves the built frontend folder on a loopback port
// and drives Debian's Chromium through playwright-core. Each test file starts
// one server and one browser and reuses them for all of its tests.
//
//   const studio = await startStudio();
//   const page = await studio.open({ storage: {...}, deskhost: {...} });
//   ...
//   await studio.stop();

import http from 'node:http';
import fs from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

export const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..');
export const FRONTEND = path.join(ROOT, 'frontend');

export const CHROMIUM_PATH = process.env.GLOWBARD_CHROMIUM || '/usr/bin/chromium';
export const CHROMIUM_ARGS = Object.freeze([
    '--headless', '--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync',
]);

const MIME = {
    '.html': 'text/html; charset=utf-8',
    '.js': 'text/javascript; charset=utf-8',
    '.mjs': 'text/javascript; charset=utf-8',
    '.css': 'text/css; charset=utf-8',
    '.json': 'application/json',
    '.svg': 'image/svg+xml',
    '.png': 'image/png',
    '.woff2': 'font/woff2',
    '.wasm': 'application/wasm',
};

/**
 * Static file server for `root` on 127.0.0.1; resolves to {url, close}.
 * With `memory`, each file is read from disk once and then served from memory,
 * as the desktop program serves its embedded files.
 */
export async function startServer(root = FRONTEND, { memory = false } = {}) {
    const base = path.resolve(root);
    const cache = new Map();
    const read = async (file) => {
        if (!memory) return fs.readFile(file);
        if (!cache.has(file)) cache.set(file, await fs.readFile(file));
        return cache.get(file);
    };
    const server = http.createServer(async (req, res) => {
        const headers = { 'Cache-Control': 'no-store' };
        try {
            if (req.method !== 'GET' && req.method !== 'HEAD') {
                res.writeHead(405, headers);
                res.end();
                return;
            }
            let urlPath = decodeURIComponent(new URL(req.url, 'http://127.0.0.1').pathname);
            if (urlPath === '/blank.html') {
                res.writeHead(200, { ...headers, 'Content-Type': MIME['.html'] });
                res.end('<!doctype html><title>blank</title><link rel="icon" href="data:,">');
                return;
            }
            if (urlPath.endsWith('/')) urlPath += 'index.html';
            const file = path.resolve(base, '.' + urlPath);
            if (file !== base && !file.startsWith(base + path.sep)) {
                res.writeHead(403, headers);
                res.end();
                return;
            }
            const body = await read(file);
            res.writeHead(200, { ...headers, 'Content-Type': MIME[path.extname(file)] || 'application/octet-stream' });
            res.end(req.method === 'HEAD' ? undefined : body);
        } catch {
            res.writeHead(404, headers);
            res.end();
        }
    });
    server.keepAliveTimeout = 1000;
    await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
    const { port } = server.address();
    return {
        url: `http://127.0.0.1:${port}`,
        close: () => new Promise((resolve) => {
            server.closeAllConnections?.();
            server.close(() => resolve());
        }),
    };
}

/** Chromium with a fresh profile; resolves to {context, close}. */
export async function launchBrowser(options = {}) {
    const userDataDir = await fs.mkdtemp(path.join(os.tmpdir(), 'glowbard-e2e-'));
    const context = await chromium.launchPersistentContext(userDataDir, {
        executablePath: CHROMIUM_PATH,
        headless: true,
        args: [...CHROMIUM_ARGS],
        viewport: options.viewport || { width: 1280, height: 800 },
        deviceScaleFactor: options.deviceScaleFactor || 1,
    });
    return {
        context,
        close: async () => {
            await context.close().catch(() => {});
            await fs.rm(userDataDir, { recursive: true, force: true });
        },
    };
}

// Runs in the page before any of its scripts: a stand-in for the desktop
// shell's bridge that records every window operation.
function installFakeDeskhost(config) {
    const calls = [];
    let maximised = config.maximised === true;
    const record = (op, ...args) => {
        calls.push([op, ...args]);
        return Promise.resolve(null);
    };
    const win = {
        minimise: () => record('minimise'),
        toggleMaximise: () => {
            maximised = !maximised;
            return record('toggleMaximise');
        },
        maximise: () => {
            maximised = true;
            return record('maximise');
        },
        quit: () => record('quit'),
    };
    if (config.isMaximised !== false) {
        win.isMaximised = () => {
            calls.push(['isMaximised']);
            return config.isMaximised === 'fail' ? Promise.reject(new Error('no answer')) : Promise.resolve(maximised);
        };
    }
    if (config.startResize !== false) win.startResize = (edge) => record('startResize', edge);
    window.deskhost = {
        App: {},
        events: { on: () => () => {} },
        window: win,
    };
    window.__deskhost = {
        calls,
        setMaximised: (value) => { maximised = value; },
    };
}

/**
 * Starts the server and the browser for one test file (`options.memory`:
 * serve files from memory). `open` gives a new
 * page on the studio after setting its local storage (entries of `storage`;
 * the rest cleared) and, with `deskhost`, the fake bridge (options:
 * maximised, isMaximised: false | 'fail', startResize: false).
 */
export async function startStudio(options = {}) {
    const server = await startServer(options.root || FRONTEND, { memory: options.memory === true });
    const browser = await launchBrowser(options);
    const pages = new Set();

    // `journals: true` keeps the recovery journals earlier pages left (a test of recovery).
    async function open({ storage = {}, deskhost = null, viewport = null, clock = false, path: pagePath = '/', journals = false } = {}) {
        const page = await browser.context.newPage();
        pages.add(page);
        if (viewport) await page.setViewportSize(viewport);
        page.errors = [];
        page.on('pageerror', (err) => page.errors.push(err));
        page.on('console', (msg) => {
            if (msg.type() === 'error') page.errors.push(new Error(msg.text()));
        });
        await page.goto(`${server.url}/blank.html`);
        await page.evaluate(async (entries) => {
            localStorage.clear();
            for (const [key, value] of Object.entries(entries)) localStorage.setItem(key, value);
        }, storage);
        if (!journals) await forgetRecoveryJournals(page);
        if (deskhost) await page.addInitScript(installFakeDeskhost, deskhost === true ? {} : deskhost);
        if (clock) await page.clock.install();
        await page.goto(`${server.url}${pagePath}`);
        await waitReady(page);
        return page;
    }

    async function closePages() {
        for (const page of pages) await page.close().catch(() => {});
        pages.clear();
    }

    return {
        url: server.url,
        context: browser.context,
        open,
        closePages,
        stop: async () => {
            await closePages();
            await browser.close();
            await server.close();
        },
    };
}

/** Waits until the studio has drawn its first frame. */
/** Resolves after the page has drawn two display frames: what the views draw from the store is on screen. */
export const frame = (page) => page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));

export async function waitReady(page) {
    await page.waitForFunction(() => document.documentElement.dataset.ready === 'true', null, { timeout: 15000 });
}

/** Reloads and waits for the first frame again (as a fresh visit: no recovery journals left waiting). */
export async function reload(page) {
    await page.evaluate(() => window.app?.recovery?.journal?.discard());
    await page.reload();
    await waitReady(page);
}

/**
 * Removes the recovery journals earlier pages left in the browser, as a new
 * profile would have none: each test page starts without a recovery offer.
 */
export function forgetRecoveryJournals(page) {
    return page.evaluate(() => new Promise((resolve) => {
        const req = indexedDB.deleteDatabase('glowbard-recovery');
        req.onsuccess = resolve;
        req.onerror = resolve;
    }));
}
