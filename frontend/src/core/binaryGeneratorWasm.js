// Bridge to the show generator's WebAssembly build (frontend/src/wasm).
//
// initWasm() loads the module once (concurrent callers share one load); the
// generate functions take a project object and return the page's own objects.

const WASM_URL = new URL('../wasm/bingen.wasm', import.meta.url);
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
            const response = await fetch(WASM_URL);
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
