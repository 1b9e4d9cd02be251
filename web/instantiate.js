// Put before the module's own code (--pre-js): the module's WebAssembly is
// the one web/compile-early.js started compiling, or for the page opened
// from disk the bytes of tamarell-wasm.js, which core.js has loaded by now.
Module["instantiateWasm"] = function (imports, receiveInstance) {
  const compiled = tamarellWasmModule ??
    (typeof tamarellWasm === "string" ? WebAssembly.compile(tamarellWasmBytes(tamarellWasm))
      : Promise.reject(new Error("tamarell.wasm was not found")));
  compiled.then((module) => WebAssembly.instantiate(module, imports).then((instance) => receiveInstance(instance, module)))
    .catch((error) => readyPromiseReject(error));
  return {};
};
