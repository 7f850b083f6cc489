// Bytes of data URLs, without the platform's URL loader where that can be
// helped: WebKit's fetch refuses data URLs past a few tens of megabytes ("Load
// failed"), so a song of that size held as a data URL must be decoded here.
//
//   dataUrlToBytes(url, {fetchUrl}) → Promise<Uint8Array>
//
// Base64 data URLs are decoded directly (Uint8Array.fromBase64 where the engine
// has it, else atob piece by piece); text that neither accepts, and data URLs
// that are not base64, go to `fetchUrl` (the platform's fetch by default).

// Characters of base64 decoded per atob call: a multiple of 4, so that each
// piece decodes on its own, and small enough to keep the binary string short.
const PIECE = 4 * 64 * 1024;

function decodeBase64Pieces(text, atobFn) {
    const length = text.length;
    let padding = 0;
    if (length > 0 && text[length - 1] === '=') padding = text[length - 2] === '=' ? 2 : 1;
    if (length % 4 !== 0) throw new Error('base64 text of a length that is not a multiple of 4');
    const out = new Uint8Array((length / 4) * 3 - padding);
    let at = 0;
    for (let i = 0; i < length; i += PIECE) {
        const binary = atobFn(text.slice(i, i + PIECE));
        for (let k = 0; k < binary.length; k++) out[at++] = binary.charCodeAt(k);
    }
    if (at !== out.length) throw new Error('base64 text with padding inside');
    return out;
}

/** The bytes a data URL holds (see the module head). */
export async function dataUrlToBytes(url, { fetchUrl = (u) => fetch(u), atobFn = globalThis.atob } = {}) {
    const comma = url.indexOf(',');
    const isBase64 = comma > 0 && url.slice(0, comma).includes(';base64');
    if (isBase64) {
        const text = url.slice(comma + 1);
        try {
            if (typeof Uint8Array.fromBase64 === 'function') return Uint8Array.fromBase64(text);
            if (typeof atobFn === 'function') return decodeBase64Pieces(text, atobFn);
        } catch {
            // The URL loader has the last word on text these refuse.
        }
    }
    const response = await fetchUrl(url);
    if (response.ok === false) throw new Error(`data URL could not be read (${response.status})`);
    return new Uint8Array(await response.arrayBuffer());
}
