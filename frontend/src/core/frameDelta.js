// A video frame as the change from the one before, for handing frames of an
// export to the desktop program: LED frames keep most pixels (background,
// still props, LEDs that hold their colour) from one frame to the next, so
// sending only what changed shrinks a 1080p frame from 8 MB to a fraction.
//
// Format: little-endian 32-bit words, repeated until the frame ends:
//   skip   pixels left as in the previous frame
//   count  pixels that follow, one RGBA word each
// The first frame is taken against a frame of zero words. Unchanged runs
// shorter than MIN_SKIP stay inside the literal run (a pair of words costs
// more than they save).

const MIN_SKIP = 4;

/** Words an encoded frame of `pixels` pixels can take at most. */
export const maxEncodedWords = (pixels) => pixels + 2 * (Math.floor(pixels / (MIN_SKIP + 1)) + 2);

/**
 * Encodes `cur` against `prev` (Uint32Arrays of one length) into `out`
 * (at least maxEncodedWords long) and makes `prev` a copy of `cur`.
 * Returns the encoded words (a view of `out`).
 */
export function encodeFrameDelta(cur, prev, out) {
    const n = cur.length;
    let o = 0;
    let i = 0;
    while (i < n) {
        const from = i;
        while (i < n && cur[i] === prev[i]) i++;
        if (i >= n) {
            out[o++] = i - from;
            out[o++] = 0;
            break;
        }
        const literal = i;
        while (i < n) {
            if (cur[i] !== prev[i]) {
                i++;
                continue;
            }
            let k = i;
            while (k < n && k - i < MIN_SKIP && cur[k] === prev[k]) k++;
            if (k - i >= MIN_SKIP || k === n) break;
            i = k;
        }
        out[o++] = literal - from;
        out[o++] = i - literal;
        out.set(cur.subarray(literal, i), o);
        o += i - literal;
    }
    prev.set(cur);
    return out.subarray(0, o);
}
