#!/usr/bin/env node
// Writes the whole page as one file: index.html with every style sheet and
// script of the page's folder put inline, the WebAssembly too (tamarell-wasm.js,
// its bytes as base64, before tamarell.js, which holds the data files), and
// its content security policy naming each inline block by its SHA-256 digest
// in place of 'self', which it drops from connect-src. The file then works
// wherever it is saved, opened from disk, and allows no request.
//
//   node single-file.mjs PAGE_FOLDER OUTPUT_FILE

import { createHash } from 'node:crypto';
import { readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';

const [folder, output] = process.argv.slice(2);
if (!folder || !output) {
  console.error('usage: node single-file.mjs PAGE_FOLDER OUTPUT_FILE');
  process.exit(2);
}

const read = (name) => readFileSync(path.join(folder, name), 'utf8');
const digest = (text) => `'sha256-${createHash('sha256').update(text, 'utf8').digest('base64')}'`;
const scripts = [];
const styles = [];

// Inside an inline block, "</script" or "</style" would end it early;
// "<\/" means the same in a script's strings and a style's text alike.
const escaped = (text, tag) => text.replace(new RegExp(`</(${tag})`, 'gi'), '<\\/$1');

let page = read('index.html');
let inlined = 0;
page = page.replace(/<link rel="stylesheet" href="([^"]+)">/g, (_, name) => {
  const text = escaped(read(name), 'style');
  styles.push(digest(text));
  inlined++;
  return `<style>${text}</style>`;
});
const inline = (name) => {
  const text = escaped(read(name), 'script');
  scripts.push(digest(text));
  inlined++;
  return `<script>${text}</script>`;
};
// The module fetches tamarell.wasm only where tamarell-wasm.js has not
// given it the bytes.
page = page.replace(/<script src="([^"]+)"><\/script>/g, (_, name) =>
  (name === 'tamarell.js' ? inline('tamarell-wasm.js') : '') + inline(name));
if (/<(script|link)\b[^>]*\b(src|href)=/i.test(page)) {
  console.error('single-file.mjs: index.html names a file this script does not put inline');
  process.exit(1);
}

// The policy keeps every other word; 'self' (the folder's files) gives way
// to the digests of what was put inline.
const policy = /(<meta http-equiv="Content-Security-Policy" content=")([^"]*)(">)/;
if (!policy.test(page) || !inlined) {
  console.error('single-file.mjs: index.html has no security policy or nothing to put inline');
  process.exit(1);
}
page = page.replace(policy, (_, before, content, after) => {
  const rewritten = content.split(';').map((directive) => {
    const [name, ...sources] = directive.trim().split(/\s+/);
    const digests = { 'script-src': scripts, 'style-src': styles, 'connect-src': [] }[name];
    if (!digests) return directive.trim();
    const kept = [...sources.filter((source) => source !== "'self'"), ...digests];
    return kept.length ? [name, ...kept].join(' ') : null;
  });
  return before + rewritten.filter((directive) => directive !== null).join('; ') + after;
});

writeFileSync(output, page);
