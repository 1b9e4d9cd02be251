// Put before the module's own code (--pre-js): how the module's WebAssembly
// (tamarell.wasm) is compiled. Served, the page compiles it as it arrives
// (instantiateStreaming), so that no script has to carry it. Opened from
// disk, where a page may not fetch, and in the one-file page, it comes as
// base64 in the global `tamarellWasm` (tamarell-wasm.js, which core.js
// loads first for a page on disk) and is decoded and compiled from bytes.
Module["instantiateWasm"] = function (imports, receiveInstance) {
  let compiled;
  if (typeof tamarellWasm === "string") {
    let bytes;
    if (typeof Uint8Array.fromBase64 === "function") {
      bytes = Uint8Array.fromBase64(tamarellWasm);
    } else {
      const binary = atob(tamarellWasm);
      bytes = new Uint8Array(binary.length);
      for (let i = 0; i < binary.length; i++)
        bytes[i] = binary.charCodeAt(i);
    }
    compiled = WebAssembly.instantiate(bytes, imports);
  } else {
    const url = locateFile("tamarell.wasm");
    // A server that does not call it application/wasm gets it compiled
    // once it has all arrived.
    compiled = WebAssembly.instantiateStreaming(fetch(url), imports).catch(() =>
      fetch(url).then((response) => response.arrayBuffer()).then((bytes) => WebAssembly.instantiate(bytes, imports)));
  }
  compiled.then((result) => receiveInstance(result.instance, result.module), (error) => readyPromiseReject(error));
  return {};
};
