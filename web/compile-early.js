// Put before the module's factory (--extern-pre-js), so that it runs as
// tamarell.js is read, before the page's other scripts: the module's
// WebAssembly starts compiling at once, while they load and run, rather
// than when the page first asks for the core. Served, tamarell.wasm is
// compiled as it arrives; in the one-file page, from the base64 that
// tamarell-wasm.js put before this script. Opened from disk, index.html
// gets the bytes only when core.js has loaded tamarell-wasm.js, and
// instantiate.js compiles them then.
function tamarellWasmBytes(base64) {
  if (typeof Uint8Array.fromBase64 === "function")
    return Uint8Array.fromBase64(base64);
  const binary = atob(base64);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++)
    bytes[i] = binary.charCodeAt(i);
  return bytes;
}

var tamarellWasmModule = (() => {
  let compiling = null;
  if (typeof tamarellWasm === "string") {
    compiling = WebAssembly.compile(tamarellWasmBytes(tamarellWasm));
  } else if (location.protocol !== "file:" && document.currentScript) {
    const url = new URL("tamarell.wasm", document.currentScript.src);
    // A server that does not call it application/wasm gets it compiled
    // once it has all arrived.
    compiling = WebAssembly.compileStreaming(fetch(url)).catch(() =>
      fetch(url).then((response) => response.arrayBuffer()).then((bytes) => WebAssembly.compile(bytes)));
  }
  // Its failure is reported when the module is made, not before.
  compiling?.catch(() => {});
  return compiling;
})();
