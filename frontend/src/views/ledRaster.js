// Pixel work of the preview, done in plain typed arrays instead of one canvas
// call per LED: a 2D canvas without a GPU pays several microseconds per call
// (path, antialiasing, shadow blur), which at thousands of LEDs per frame is
// most of a frame, while writing the few pixels of a small dot is cheap.
//
// - `stampDot` paints an antialiased disc of one colour onto an opaque RGBA
//   frame (the bytes of an ImageData).
// - `GlowLayer` builds the soft glow of the glowing LEDs: what a canvas
//   shadow of blur B (a Gaussian of σ = B/2) under each dot would add,
//   computed once for all LEDs on a grid σ times coarser, blurred with a
//   binomial kernel of σ = 1 cell and scaled back up when drawn.
//
// No DOM here; the renderer puts the pixels on the canvas.

// Coverage masks of a disc, per radius and per quarter-pixel position of its
// centre: 0..1 per pixel of a (size × size) box whose corner is at
// floor(centre − radius − 0.5). Coverage is the usual approximation
// radius + 0.5 − distance, limited to 0..1, stored in 256ths.
const PHASES = 4;
const maskCache = new Map();

function discMasks(radius) {
    let masks = maskCache.get(radius);
    if (masks) return masks;
    const size = Math.ceil(2 * radius + 2);
    masks = [];
    for (let py = 0; py < PHASES; py++) {
        for (let px = 0; px < PHASES; px++) {
            // Centre at radius + 0.5 + phase / PHASES within the box.
            const cxBox = radius + 0.5 + px / PHASES;
            const cyBox = radius + 0.5 + py / PHASES;
            const mask = new Uint16Array(size * size);
            for (let y = 0; y < size; y++) {
                for (let x = 0; x < size; x++) {
                    const dx = x + 0.5 - cxBox;
                    const dy = y + 0.5 - cyBox;
                    const cover = radius + 0.5 - Math.sqrt(dx * dx + dy * dy);
                    mask[y * size + x] = cover <= 0 ? 0 : cover >= 1 ? 256 : Math.round(cover * 256);
                }
            }
            masks.push(mask);
        }
    }
    masks.size = size;
    if (maskCache.size > 32) maskCache.clear();
    maskCache.set(radius, masks);
    return masks;
}

/**
 * Paints a disc of radius `radius` centred on (cx, cy) (device pixels,
 * fractional allowed; the centre is placed to a quarter pixel) in colour
 * r, g, b (whole numbers 0..255) over `words`, the RGBA pixels of a
 * `width` × `height` frame as 32-bit values. Edge pixels are blended by
 * their coverage.
 */
export function stampDot(words, width, height, cx, cy, radius, r, g, b) {
    const masks = discMasks(radius);
    const size = masks.size;
    const left = cx - radius - 0.5;
    const top = cy - radius - 0.5;
    let x0 = Math.floor(left);
    let y0 = Math.floor(top);
    let phaseX = Math.round((left - x0) * PHASES);
    let phaseY = Math.round((top - y0) * PHASES);
    if (phaseX === PHASES) {
        x0++;
        phaseX = 0;
    }
    if (phaseY === PHASES) {
        y0++;
        phaseY = 0;
    }
    const mask = masks[phaseY * PHASES + phaseX];
    const solid = (0xff000000 | (b << 16) | (g << 8) | r) >>> 0;
    for (let my = 0; my < size; my++) {
        const y = y0 + my;
        if (y < 0 || y >= height) continue;
        let m = my * size;
        for (let mx = 0; mx < size; mx++, m++) {
            const x = x0 + mx;
            const cover = mask[m];
            if (cover === 0 || x < 0 || x >= width) continue;
            const p = y * width + x;
            if (cover === 256) {
                words[p] = solid;
                continue;
            }
            // Blend in integers on the packed pixel: one read, one write.
            const w = words[p];
            const r0 = w & 255;
            const g0 = (w >>> 8) & 255;
            const b0 = (w >>> 16) & 255;
            const a0 = w >>> 24;
            words[p] = ((a0 + (((255 - a0) * cover) >> 8)) << 24
                | (b0 + (((b - b0) * cover) >> 8)) << 16
                | (g0 + (((g - g0) * cover) >> 8)) << 8
                | (r0 + (((r - r0) * cover) >> 8))) >>> 0;
        }
    }
}

// Binomial kernel [1 4 6 4 1] / 16: σ = 1 cell.
const K0 = 6 / 16;
const K1 = 4 / 16;
const K2 = 1 / 16;

// One value of the kernel at index i of a line of n, with `step` between neighbours; near
// the ends the missing neighbours count as 0.
function tap(src, o, i, n, step) {
    let v = K0 * src[o];
    if (i > 0) v += K1 * src[o - step];
    if (i > 1) v += K2 * src[o - 2 * step];
    if (i < n - 1) v += K1 * src[o + step];
    if (i < n - 2) v += K2 * src[o + 2 * step];
    return v;
}

// Along rows: each row of w cells (4 values each) on its own; the two cells
// at each end take the checked form, the rest the straight one.
function blurRows(src, dst, w, h) {
    const rowLength = w * 4;
    for (let row = 0; row < h; row++) {
        const base = row * rowLength;
        for (let c = 0; c < 4; c++) {
            const first = base + c;
            for (let i = 0; i < w; i++) {
                const o = first + i * 4;
                if (i < 2 || i >= w - 2) {
                    dst[o] = tap(src, o, i, w, 4);
                } else {
                    dst[o] = K0 * src[o] + K1 * (src[o - 4] + src[o + 4]) + K2 * (src[o - 8] + src[o + 8]);
                }
            }
        }
    }
}

// Along columns, a whole row at a time so memory is read in order.
function blurColumns(src, dst, w, h) {
    const rowLength = w * 4;
    for (let row = 0; row < h; row++) {
        const base = row * rowLength;
        if (row < 2 || row >= h - 2) {
            for (let k = 0; k < rowLength; k++) dst[base + k] = tap(src, base + k, row, h, rowLength);
            continue;
        }
        const up1 = base - rowLength;
        const up2 = base - 2 * rowLength;
        const down1 = base + rowLength;
        const down2 = base + 2 * rowLength;
        for (let k = 0; k < rowLength; k++) {
            dst[base + k] = K0 * src[base + k] + K1 * (src[up1 + k] + src[down1 + k]) + K2 * (src[up2 + k] + src[down2 + k]);
        }
    }
}

export class GlowLayer {
    /**
     * @param {number} width  frame width, device pixels
     * @param {number} height frame height, device pixels
     * @param {number} sigma  σ of the glow in device pixels (canvas shadow blur / 2 × pixel ratio)
     */
    constructor(width, height, sigma) {
        this.scale = Math.max(1, sigma);
        // Two cells of margin so glow from LEDs near an edge is not cut.
        this.margin = 2;
        this.cols = Math.ceil(width / this.scale) + 2 * this.margin;
        this.rows = Math.ceil(height / this.scale) + 2 * this.margin;
        this.width = width;
        this.height = height;
        this.sigma = sigma;
        this.acc = new Float32Array(this.cols * this.rows * 4);
        this.tmp = new Float32Array(this.acc.length);
        this.count = 0;
    }

    matches(width, height, sigma) {
        return this.width === width && this.height === height && this.sigma === sigma;
    }

    clear() {
        if (this.count) this.acc.fill(0);
        this.count = 0;
    }

    /**
     * Adds the glow of a disc (device pixels) of colour r, g, b: its area,
     * in cells, spread over the four nearest cells.
     */
    add(cx, cy, radius, r, g, b) {
        const s = this.scale;
        const weight = (Math.PI * radius * radius) / (s * s);
        const gx = cx / s - 0.5 + this.margin;
        const gy = cy / s - 0.5 + this.margin;
        const ix = Math.floor(gx);
        const iy = Math.floor(gy);
        if (ix < 0 || iy < 0 || ix + 1 >= this.cols || iy + 1 >= this.rows) return;
        const fx = gx - ix;
        const fy = gy - iy;
        const acc = this.acc;
        const o00 = (iy * this.cols + ix) * 4;
        const o10 = o00 + 4;
        const o01 = o00 + this.cols * 4;
        const o11 = o01 + 4;
        const w00 = weight * (1 - fx) * (1 - fy);
        const w10 = weight * fx * (1 - fy);
        const w01 = weight * (1 - fx) * fy;
        const w11 = weight * fx * fy;
        acc[o00] += r * w00; acc[o00 + 1] += g * w00; acc[o00 + 2] += b * w00; acc[o00 + 3] += w00;
        acc[o10] += r * w10; acc[o10 + 1] += g * w10; acc[o10 + 2] += b * w10; acc[o10 + 3] += w10;
        acc[o01] += r * w01; acc[o01 + 1] += g * w01; acc[o01 + 2] += b * w01; acc[o01 + 3] += w01;
        acc[o11] += r * w11; acc[o11 + 1] += g * w11; acc[o11 + 2] += b * w11; acc[o11 + 3] += w11;
        this.count++;
    }

    /**
     * Blurs the cells and writes them as straight-alpha RGBA into `out`
     * (cols × rows × 4 bytes). Returns false when no LED glows.
     */
    resolve(out) {
        if (this.count === 0) return false;
        blurRows(this.acc, this.tmp, this.cols, this.rows);
        blurColumns(this.tmp, this.acc, this.cols, this.rows);
        const acc = this.acc;
        for (let o = 0; o < acc.length; o += 4) {
            const a = acc[o + 3];
            if (a <= 0.001) {
                out[o + 3] = 0;
                continue;
            }
            // Overlapping glows add up; one alone never covers its own dot.
            out[o] = acc[o] / a;
            out[o + 1] = acc[o + 1] / a;
            out[o + 2] = acc[o + 2] / a;
            out[o + 3] = Math.min(1, a) * 255;
        }
        return true;
    }

    /** Where the cell grid lies on the frame, device pixels: {x, y, width, height}. */
    placement() {
        const s = this.scale;
        return { x: -this.margin * s, y: -this.margin * s, width: this.cols * s, height: this.rows * s };
    }
}
