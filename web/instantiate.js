// Put before the module's own code (--pre-js): the WebAssembly, inlined in
// tamarell.js as base64, is decoded here and compiled from the bytes. Left
// to itself the module fetches its inlined data: URL, which the browser
// parses and decodes on the page's main thread before the page can start.
Module["instantiateWasm"] = function (imports, receiveInstance) {
  const text = wasmBinaryFile.slice(wasmBinaryFile.indexOf(",") + 1);
  let bytes;
  if (typeof Uint8Array.fromBase64 === "function") {
    bytes = Uint8Array.fromBase64(text);
  } else {
    const binary = atob(text);
    bytes = new Uint8Array(binary.length);
    for (let i = 0; i < binary.length; i++)
      bytes[i] = binary.charCodeAt(i);
  }
  WebAssembly.instantiate(bytes, imports).then(
    (result) => receiveInstance(result.instance, result.module),
    (error) => readyPromiseReject(error));
  return {};
};
