// The preview canvas's pixel buffers: one frame of device pixels that the
// LEDs are painted into and put on the canvas at once, the glow layer drawn
// over it, and CSS colours turned into pixel values.

import { GlowLayer } from './ledRaster.js';

function makeCanvas(doc, width, height) {
    const canvas = doc.createElement('canvas');
    canvas.width = width;
    canvas.height = height;
    return canvas;
}

export class PreviewFrame {
    /** @param {Document} doc makes the scratch canvases */
    constructor(doc) {
        this.doc = doc;
        this.image = null;
        this.words = null;
        this.glow = null;
        this.glowCanvas = null;
        this.glowImage = null;
        this.colorProbe = null;
        this.colors = new Map();
    }

    /** The frame's ImageData for `ctx` at device size width × height (reused while the size holds). */
    begin(ctx, width, height) {
        if (!this.image || this.image.width !== width || this.image.height !== height) {
            this.image = ctx.createImageData(Math.max(1, width), Math.max(1, height));
            this.bytes = this.image.data;
            this.words = new Uint32Array(this.image.data.buffer);
        }
        return this.image;
    }

    /** Fills the frame with one CSS colour. */
    fill(cssColor) {
        const [r, g, b, a] = this.rgba(cssColor);
        this.words.fill(((a << 24) | (b << 16) | (g << 8) | r) >>> 0);
    }

    /** Copies prepared pixels (same size) into the frame. */
    copyFrom(bytes) {
        this.image.data.set(bytes);
    }

    put(ctx) {
        ctx.putImageData(this.image, 0, 0);
    }

    /** The glow layer for this frame, empty. */
    glowLayer(width, height, sigma) {
        if (!this.glow || !this.glow.matches(width, height, sigma)) {
            this.glow = new GlowLayer(width, height, sigma);
            this.glowCanvas = makeCanvas(this.doc, this.glow.cols, this.glow.rows);
            this.glowImage = this.glowCanvas.getContext('2d').createImageData(this.glow.cols, this.glow.rows);
        }
        this.glow.clear();
        return this.glow;
    }

    /** Draws the glow layer over the canvas (device pixels, scaled up smoothly). */
    drawGlow(ctx) {
        const glow = this.glow;
        if (!glow || !glow.resolve(this.glowImage.data)) return;
        this.glowCanvas.getContext('2d').putImageData(this.glowImage, 0, 0);
        const p = glow.placement();
        ctx.save();
        ctx.setTransform(1, 0, 0, 1, 0, 0);
        ctx.imageSmoothingEnabled = true;
        ctx.drawImage(this.glowCanvas, p.x, p.y, p.width, p.height);
        ctx.restore();
    }

    /** [r, g, b, a] (0..255) of any CSS colour text, as the canvas reads it. */
    rgba(cssColor) {
        let value = this.colors.get(cssColor);
        if (value) return value;
        if (!this.colorProbe) this.colorProbe = makeCanvas(this.doc, 1, 1).getContext('2d', { willReadFrequently: true });
        const probe = this.colorProbe;
        probe.clearRect(0, 0, 1, 1);
        probe.fillStyle = '#000000';
        probe.fillStyle = cssColor;
        probe.fillRect(0, 0, 1, 1);
        value = Array.from(probe.getImageData(0, 0, 1, 1).data);
        if (this.colors.size > 64) this.colors.clear();
        this.colors.set(cssColor, value);
        return value;
    }

    /** A scratch canvas of device size for drawing prepared layers. */
    scratch(width, height) {
        if (!this.scratchCanvas) this.scratchCanvas = makeCanvas(this.doc, 1, 1);
        const c = this.scratchCanvas;
        if (c.width !== width) c.width = width;
        if (c.height !== height) c.height = height;
        return c;
    }
}
