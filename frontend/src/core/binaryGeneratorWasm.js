// Bridge to the show generator's WebAssembly build (frontend/src/wasm).
//
// initWasm() loads the module once (concurrent callers share one load); the
// generate functions take a project object and return the page's own objects.

import { EFFECT_TYPE_KEYS, createDefaultClip } from './effects.js';
import { createInitialState } from './StateManager.js';

const WASM_URL = new URL('../wasm/bingen.wasm', import.meta.url);
const SIMD_WASM_URL = new URL('../wasm/bingen-simd.wasm', import.meta.url);

// The smallest module with a 128-bit SIMD instruction (a function returning
// v128.const 0): engines that validate it run the module's SIMD build.
const SIMD_PROBE = new Uint8Array([
    0x00, 0x61, 0x73, 0x6d, 0x01, 0x00, 0x00, 0x00, // header
    0x01, 0x05, 0x01, 0x60, 0x00, 0x01, 0x7b, // type: () -> v128
    0x03, 0x02, 0x01, 0x00, // one function of that type
    0x0a, 0x16, 0x01, 0x14, 0x00, 0xfd, 0x0c, ...new Array(16).fill(0), 0x0b, // body: v128.const 0
]);

/** Whether the engine runs WebAssembly SIMD (`wasm`: the WebAssembly object to ask). */
export function hasWasmSimd(wasm = globalThis.WebAssembly) {
    try {
        return Boolean(wasm && wasm.validate(SIMD_PROBE));
    } catch {
        return false;
    }
}
const LOADER_URL = new URL('../wasm/bingen.js', import.meta.url);
const POLL_MS = 10;
const READY_TIMEOUT_MS = 5000;

let ready = false;
let loading = null;
let runtime = null;

export function isWasmReady() {
    return ready;
}

function loadLoaderScript() {
    return new Promise((resolve, reject) => {
        const script = document.createElement('script');
        script.src = LOADER_URL.href;
        script.onload = () => resolve();
        script.onerror = (event) => reject(event);
        document.head.appendChild(script);
    });
}

async function instantiate(response, importObject) {
    if (typeof WebAssembly.instantiateStreaming === 'function') {
        const copy = response.clone();
        try {
            return await WebAssembly.instantiateStreaming(response, importObject);
        } catch {
            // For example a server that does not label the file application/wasm.
            return WebAssembly.instantiate(await copy.arrayBuffer(), importObject);
        }
    }
    return WebAssembly.instantiate(await response.arrayBuffer(), importObject);
}

function waitForNamespace() {
    const started = Date.now();
    return new Promise((resolve, reject) => {
        const poll = () => {
            if (typeof globalThis.glowbard?.generateBinaryBytes === 'function') {
                resolve();
            } else if (Date.now() - started > READY_TIMEOUT_MS) {
                reject(new Error('Timeout waiting for WASM module'));
            } else {
                setTimeout(poll, POLL_MS);
            }
        };
        poll();
    });
}

export function initWasm() {
    if (ready) return Promise.resolve();
    if (loading) return loading;
    loading = (async () => {
        try {
            if (typeof globalThis.GlowbardRuntime !== 'function') await loadLoaderScript();
            runtime = new globalThis.GlowbardRuntime();
            const response = await fetch(hasWasmSimd() ? SIMD_WASM_URL : WASM_URL);
            if (!response.ok) {
                throw new Error(`Failed to fetch WASM: ${response.status} ${response.statusText}`);
            }
            const { instance } = await instantiate(response, runtime.importObject);
            runtime.run(instance); // runs for the page's lifetime; not awaited
            await waitForNamespace();
            ready = true;
        } catch (err) {
            ready = false;
            loading = null;
            runtime = null;
            throw err;
        }
    })();
    return loading;
}

function call(name, project) {
    const fn = globalThis.glowbard?.[name];
    if (!ready || typeof fn !== 'function') {
        throw new Error('WASM binary generator not initialized');
    }
    const result = fn(JSON.stringify(project));
    if (result && result.error) {
        throw new Error(`WASM binary generation failed: ${result.error}`);
    }
    return result;
}

export function generateBinaryBytes(project) {
    const { bytes, eventCount } = call('generateBinaryBytes', project);
    return { bytes, eventCount };
}

export async function generateBinaryBytesAsync(project) {
    await initWasm();
    return generateBinaryBytes(project);
}

export function generateBinaryBase64(project) {
    const { base64, eventCount } = call('generateBinaryBase64', project);
    return { base64, eventCount };
}

export async function generateBinaryBase64Async(project) {
    await initWasm();
    return generateBinaryBase64(project);
}

/** A show of every effect type, a few hundred clips on the default tracks (the warm-up's). */
export function warmUpShow() {
    const project = createInitialState().project;
    const led = project.tracks.find((t) => t.type === 'led');
    for (let k = 0; k < 300; k++) led.clips.push(createDefaultClip(EFFECT_TYPE_KEYS[k % EFFECT_TYPE_KEYS.length], k * 500));
    return project;
}

/**
 * Loads the generator and runs it on a small show `rounds` times, one round per
 * task (`schedule` puts each on its way: by default when the page is idle,
 * where the engine can tell, else after a zero timeout), so that the
 * engine has optimised the module's busy code before the user first compiles:
 * the first compile of a large show in a fresh module otherwise runs in the
 * engine's baseline code and takes several times as long as later ones.
 * Resolves when done; failures are left to the first real use to report.
 */
const whenIdle = (fn) => (typeof requestIdleCallback === 'function' ? requestIdleCallback(fn, { timeout: 2000 }) : setTimeout(fn, 0));

export async function warmUpGenerator({ rounds = 20, schedule = whenIdle } = {}) {
    try {
        await initWasm();
        const text = JSON.stringify(warmUpShow());
        for (let i = 0; i < rounds; i++) {
            await new Promise((resolve) => schedule(resolve));
            globalThis.glowbard.generateBinaryBytes(text);
        }
        return true;
    } catch {
        return false;
    }
}
