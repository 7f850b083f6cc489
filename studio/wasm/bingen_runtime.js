// Runtime for the generator's WebAssembly module (bingen.wasm).
//
// Loaded as a classic script; installs the global constructor GlowbardRuntime.
// Usage:
//   const rt = new GlowbardRuntime();
//   const { instance } = await WebAssembly.instantiate(bytes, rt.importObject);
//   rt.run(instance);   // never settles: the module stays available
// When the module starts it asks the runtime to publish the page-wide namespace
// `glowbard` with generateBinaryBytes(jsonText) and generateBinaryBase64(jsonText).
(function (global) {
  'use strict';
  if (typeof global.GlowbardRuntime === 'function') return;

  const encoder = new TextEncoder();
  const decoder = new TextDecoder();

  // Imports the module is not expected to call still need a value: each one
  // throws a clear error instead of failing instantiation.
  function withFallback(known, moduleName) {
    return new Proxy(known, {
      get(target, name) {
        if (name in target) return target[name];
        return () => {
          throw new Error(`bingen: unexpected call to ${moduleName}.${String(name)}`);
        };
      },
    });
  }

  class GlowbardRuntime {
    constructor() {
      this.instance = null;
      this.exports = null;
      this._stderr = '';
      const self = this;
      this.importObject = {
        glowbard: { publish: () => self._publish() },
        env: withFallback({ emscripten_notify_memory_growth() {} }, 'env'),
        wasi_snapshot_preview1: withFallback(
          {
            fd_write(fd, iovs, iovsLen, nwrittenPtr) {
              // Only diagnostics reach here (for example an abort message).
              const view = new DataView(self.exports.memory.buffer);
              let written = 0;
              for (let i = 0; i < iovsLen; i++) {
                const ptr = view.getUint32(iovs + 8 * i, true);
                const len = view.getUint32(iovs + 8 * i + 4, true);
                self._stderr += decoder.decode(new Uint8Array(self.exports.memory.buffer, ptr, len));
                written += len;
              }
              view.setUint32(nwrittenPtr, written, true);
              const nl = self._stderr.lastIndexOf('\n');
              if (nl >= 0) {
                console.error(self._stderr.slice(0, nl));
                self._stderr = self._stderr.slice(nl + 1);
              }
              return 0;
            },
            fd_close: () => 0,
            fd_seek: () => 70, // ESPIPE: no seekable files here
            proc_exit(code) {
              throw new Error(`bingen: module exited with code ${code}`);
            },
          },
          'wasi_snapshot_preview1',
        ),
      };
    }

    run(instance) {
      this.instance = instance;
      this.exports = instance.exports;
      if (typeof this.exports._initialize === 'function') this.exports._initialize();
      this.exports.glowbard_main();
      // The module serves calls for as long as the page lives.
      return new Promise(() => {});
    }

    _publish() {
      const ns = global.glowbard || (global.glowbard = {});
      ns.generateBinaryBytes = (text) => this._generate(text, false);
      ns.generateBinaryBase64 = (text) => this._generate(text, true);
    }

    // The text is encoded straight into module memory (no copy of it on this
    // side) and parsed there in place. Project text is nearly all ASCII: the
    // block first has room for one byte per character, and grows only when the
    // text holds others.
    _encodeIntoModule(text) {
      const ex = this.exports;
      const padding = ex.glowbard_json_padding();
      let capacity = text.length;
      let ptr = ex.glowbard_alloc(capacity + padding);
      let { read, written } = encoder.encodeInto(text, new Uint8Array(ex.memory.buffer, ptr, capacity));
      if (read < text.length) {
        const rest = text.slice(read);
        capacity = written + 3 * rest.length;
        const bigger = ex.glowbard_alloc(capacity + padding);
        // Views are taken after each allocation: memory may have grown.
        new Uint8Array(ex.memory.buffer).copyWithin(bigger, ptr, ptr + written);
        ex.glowbard_free(ptr);
        ptr = bigger;
        written += encoder.encodeInto(rest, new Uint8Array(ex.memory.buffer, ptr + written, capacity - written)).written;
      }
      return { ptr, length: written };
    }

    _generate(text, base64) {
      if (typeof text !== 'string') return { error: 'project JSON text expected' };
      const ex = this.exports;
      const input = this._encodeIntoModule(text);
      try {
        const ok = ex.glowbard_generate(input.ptr, input.length, base64 ? 1 : 0) === 1;
        // Views are taken after the call: memory may have grown meanwhile.
        const out = new Uint8Array(ex.memory.buffer, ex.glowbard_result_ptr(), ex.glowbard_result_len());
        if (!ok) return { error: decoder.decode(out) };
        const eventCount = ex.glowbard_result_events();
        if (base64) return { base64: decoder.decode(out), eventCount };
        return { bytes: out.slice(), eventCount };
      } finally {
        ex.glowbard_free(input.ptr);
      }
    }
  }

  global.GlowbardRuntime = GlowbardRuntime;
})(typeof globalThis !== 'undefined' ? globalThis : this);
