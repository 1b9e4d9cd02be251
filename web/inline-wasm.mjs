#!/usr/bin/env node
// Writes the module's WebAssembly as a script, for the page opened from disk
// (where it may not fetch tamarell.wasm) and for the one-file page: the
// bytes as base64 in the global `tamarellWasm`, which web/instantiate.js
// compiles.
//
//   node inline-wasm.mjs WASM_FILE OUTPUT_SCRIPT

import { readFileSync, writeFileSync } from 'node:fs';

const [wasm, output] = process.argv.slice(2);
if (!wasm || !output) {
  console.error('usage: node inline-wasm.mjs WASM_FILE OUTPUT_SCRIPT');
  process.exit(2);
}
writeFileSync(output, `// tamarell.wasm as base64 (made by web/inline-wasm.mjs).\n` +
  `var tamarellWasm = "${readFileSync(wasm).toString('base64')}";\n`);
