// What the web page's tests and its speed report share: pictures made here,
// a static server on the loopback address, Debian's Chromium driven through
// puppeteer-core, downloads caught in a folder of their own, and tamarell-cli
// run for the bytes the page must match.

import { execFile } from 'node:child_process';
import { createReadStream, existsSync } from 'node:fs';
import { mkdtemp, readdir, readFile, rm, stat, writeFile } from 'node:fs/promises';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { createRequire } from 'node:module';
import { fileURLToPath, pathToFileURL } from 'node:url';
import zlib from 'node:zlib';

// The browser's command line, word for word; puppeteer adds only the pipe it
// talks through and our profile folder.
export const CHROMIUM_FLAGS = [
  '--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync',
];

// Generous: the WebAssembly compiles while other builds share the 2 cores.
export const WAIT_MS = Number(process.env.TAMARELL_WEB_WAIT_MS ?? 90_000);
const DRAG_OPERATION_COPY = 1;

// puppeteer-core comes from npm into tests/web/node_modules; without it the
// run stops with what to do rather than with a module-resolution trace.
export async function loadPuppeteer() {
  try {
    return (await import('puppeteer-core')).default;
  } catch (error) {
    if (error?.code !== 'ERR_MODULE_NOT_FOUND') throw error;
    const folder = path.dirname(fileURLToPath(import.meta.url));
    throw new Error(`puppeteer-core is not installed in ${folder}/node_modules: ` +
      'run scripts/setup.sh (it runs npm ci there)');
  }
}

export function findChromium() {
  const candidates = [process.env.CHROMIUM, '/usr/bin/chromium', '/usr/bin/chromium-browser'];
  const found = candidates.find((candidate) => candidate && existsSync(candidate));
  if (!found) throw new Error('Chromium is not installed: run scripts/setup.sh');
  return found;
}

export function findFirefox() {
  const candidates = [process.env.FIREFOX, '/usr/bin/firefox-esr', '/usr/bin/firefox'];
  const found = candidates.find((candidate) => candidate && existsSync(candidate));
  if (!found) throw new Error('Firefox ESR is not installed: run scripts/setup.sh');
  return found;
}

// The browsers the tests drive: Chromium over its DevTools protocol, Firefox
// ESR over WebDriver BiDi, both through the same puppeteer-core.
export const BROWSERS = ['chromium', 'firefox'];

// ---------------------------------------------------------------- pictures

// A deterministic picture with many colours: every pixel differs from its
// neighbours in some channel, so a shifted row, a swapped channel or a
// dropped pixel shows in the output.
export function gradient(width, height, seed = 0) {
  const rgb = Buffer.alloc(width * height * 3);
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      const at = (y * width + x) * 3;
      rgb[at] = Math.round((x * 255) / Math.max(1, width - 1));
      rgb[at + 1] = Math.round((y * 255) / Math.max(1, height - 1));
      rgb[at + 2] = ((x * 7) ^ (y * 13) ^ seed) & 0xff;
    }
  }
  return { width, height, rgb };
}

const BMP_FILE_HEADER_SIZE = 14;
const BMP_INFO_HEADER_SIZE = 40;
const BMP_BITS_PER_PIXEL = 24;

// A 24-bit BITMAPINFOHEADER bitmap, bottom-up, rows padded to 4 bytes.
export function encodeBmp({ width, height, rgb }) {
  const rowSize = Math.ceil((width * 3) / 4) * 4;
  const dataOffset = BMP_FILE_HEADER_SIZE + BMP_INFO_HEADER_SIZE;
  const file = Buffer.alloc(dataOffset + rowSize * height);
  file.write('BM', 0, 'latin1');
  file.writeUInt32LE(file.length, 2);
  file.writeUInt32LE(dataOffset, 10);
  file.writeUInt32LE(BMP_INFO_HEADER_SIZE, 14);
  file.writeInt32LE(width, 18);
  file.writeInt32LE(height, 22);
  file.writeUInt16LE(1, 26);
  file.writeUInt16LE(BMP_BITS_PER_PIXEL, 28);
  file.writeUInt32LE(rowSize * height, 34);
  file.writeInt32LE(2835, 38);
  file.writeInt32LE(2835, 42);
  for (let y = 0; y < height; y++) {
    const row = dataOffset + (height - 1 - y) * rowSize;
    for (let x = 0; x < width; x++) {
      const from = (y * width + x) * 3;
      file[row + x * 3] = rgb[from + 2];
      file[row + x * 3 + 1] = rgb[from + 1];
      file[row + x * 3 + 2] = rgb[from];
    }
  }
  return file;
}

const PNG_SIGNATURE = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
const PNG_COLOUR_RGB = 2;
const PNG_COLOUR_RGBA = 6;

const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});

function crc32(bytes) {
  let c = 0xffffffff;
  for (const byte of bytes) c = CRC_TABLE[(c ^ byte) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

function pngChunk(type, data) {
  const chunk = Buffer.alloc(12 + data.length);
  chunk.writeUInt32BE(data.length, 0);
  chunk.write(type, 4, 'latin1');
  data.copy(chunk, 8);
  chunk.writeUInt32BE(crc32(chunk.subarray(4, 8 + data.length)), 8 + data.length);
  return chunk;
}

// An opaque 8-bit RGB PNG with no colour-space chunks, so the browser's
// decoder hands back the stored values as they are.
export function encodePng({ width, height, rgb }) {
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header[8] = 8;
  header[9] = PNG_COLOUR_RGB;
  const rowSize = width * 3;
  const raw = Buffer.alloc((rowSize + 1) * height);
  for (let y = 0; y < height; y++) {
    rgb.copy(raw, y * (rowSize + 1) + 1, y * rowSize, (y + 1) * rowSize);
  }
  return Buffer.concat([
    PNG_SIGNATURE,
    pngChunk('IHDR', header),
    pngChunk('IDAT', zlib.deflateSync(raw)),
    pngChunk('IEND', Buffer.alloc(0)),
  ]);
}

// The same PNG file claiming another size in its header (with the header's
// checksum made right), for pictures too large to be decoded.
export function withPngSize(file, width, height) {
  const changed = Buffer.from(file);
  const header = PNG_SIGNATURE.length;
  changed.writeUInt32BE(width, header + 8);
  changed.writeUInt32BE(height, header + 12);
  changed.writeUInt32BE(crc32(changed.subarray(header + 4, header + 8 + 13)), header + 8 + 13);
  return changed;
}

function paeth(a, b, c) {
  const p = a + b - c;
  const pa = Math.abs(p - a);
  const pb = Math.abs(p - b);
  const pc = Math.abs(p - c);
  if (pa <= pb && pa <= pc) return a;
  return pb <= pc ? b : c;
}

// Reads the 8-bit RGB or RGBA, non-interlaced PNG that tamarell-cli's
// --preview writes; returns RGBA pixels as a canvas holds them.
export function decodePng(file) {
  if (!file.subarray(0, 8).equals(PNG_SIGNATURE)) throw new Error('not a PNG file');
  let width = 0;
  let height = 0;
  let colour = -1;
  const data = [];
  for (let at = 8; at < file.length;) {
    const length = file.readUInt32BE(at);
    const type = file.toString('latin1', at + 4, at + 8);
    const body = file.subarray(at + 8, at + 8 + length);
    if (type === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      colour = body[9];
      if (body[8] !== 8 || body[12] !== 0 || (colour !== PNG_COLOUR_RGB && colour !== PNG_COLOUR_RGBA)) {
        throw new Error(`PNG kind not read here (depth ${body[8]}, colour ${colour}, interlace ${body[12]})`);
      }
    } else if (type === 'IDAT') {
      data.push(body);
    }
    at += 12 + length;
  }
  const channels = colour === PNG_COLOUR_RGBA ? 4 : 3;
  const raw = zlib.inflateSync(Buffer.concat(data));
  const rowSize = width * channels;
  const rows = Buffer.alloc(rowSize * height);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (rowSize + 1)];
    const line = raw.subarray(y * (rowSize + 1) + 1, (y + 1) * (rowSize + 1));
    for (let i = 0; i < rowSize; i++) {
      const left = i >= channels ? rows[y * rowSize + i - channels] : 0;
      const up = y > 0 ? rows[(y - 1) * rowSize + i] : 0;
      const upLeft = y > 0 && i >= channels ? rows[(y - 1) * rowSize + i - channels] : 0;
      const predictor = [0, left, up, (left + up) >> 1, paeth(left, up, upLeft)][filter];
      if (predictor === undefined) throw new Error(`PNG row filter ${filter} is not valid`);
      rows[y * rowSize + i] = (line[i] + predictor) & 0xff;
    }
  }
  const rgba = Buffer.alloc(width * height * 4);
  for (let p = 0; p < width * height; p++) {
    rows.copy(rgba, p * 4, p * channels, p * channels + 3);
    rgba[p * 4 + 3] = channels === 4 ? rows[p * channels + 3] : 0xff;
  }
  return { width, height, rgba };
}

// ---------------------------------------------------------------- loader files

const SCREEN_WIDTH = 256;
const SCREEN_HEIGHT = 192;
const BMP_DATA_OFFSET_AT = 10;
const BMP_WIDTH_AT = 18;
const BMP_HEIGHT_AT = 22;
const BMP_DEPTH_AT = 28;
const BMP_PALETTE_AT = 54;
const GBARUNNER2_MAP_AT = 512;
const GBARUNNER2_TILES_AT = 512 + 2048;
const TILE_SIZE = 8;
const MAP_WIDTH = 32;
const BORDER_ROWS = 2;
const SEEN_CELL_ROWS = 24;

// What a palette loader shows of its border file: the screen's colours as
// 5-bit channels, and which pixels belong to the border (GBARunner2's file
// holds the border cells only). Reads GBARunner3's 8-bit bitmap and
// GBARunner2's palette, map and tiles.
export function decodePaletteBorder(target, file) {
  const rgb5 = Buffer.alloc(SCREEN_WIDTH * SCREEN_HEIGHT * 3);
  const shown = new Uint8Array(SCREEN_WIDTH * SCREEN_HEIGHT);
  if (target === 'gbarunner3') {
    if (file.readInt32LE(BMP_WIDTH_AT) !== SCREEN_WIDTH || file.readInt32LE(BMP_HEIGHT_AT) !== SCREEN_HEIGHT ||
        file.readUInt16LE(BMP_DEPTH_AT) !== 8) {
      throw new Error('not a 256 x 192 8-bit bitmap');
    }
    const pixels = file.readUInt32LE(BMP_DATA_OFFSET_AT);
    for (let y = 0; y < SCREEN_HEIGHT; y++) {
      for (let x = 0; x < SCREEN_WIDTH; x++) {
        const index = file[pixels + (SCREEN_HEIGHT - 1 - y) * SCREEN_WIDTH + x];
        const entry = BMP_PALETTE_AT + index * 4;
        const at = (y * SCREEN_WIDTH + x) * 3;
        rgb5[at] = file[entry + 2] >> 3;
        rgb5[at + 1] = file[entry + 1] >> 3;
        rgb5[at + 2] = file[entry] >> 3;
        shown[y * SCREEN_WIDTH + x] = 1;
      }
    }
  } else if (target === 'gbarunner2') {
    for (let cellY = 0; cellY < SEEN_CELL_ROWS; cellY++) {
      for (let cellX = 0; cellX < MAP_WIDTH; cellX++) {
        const border = cellY < BORDER_ROWS || cellY >= SEEN_CELL_ROWS - BORDER_ROWS ||
          cellX === 0 || cellX === MAP_WIDTH - 1;
        if (!border) continue;
        const entry = file.readUInt16LE(GBARUNNER2_MAP_AT + (cellY * MAP_WIDTH + cellX) * 2);
        const tile = GBARUNNER2_TILES_AT + (entry & 0x3ff) * TILE_SIZE * TILE_SIZE;
        for (let row = 0; row < TILE_SIZE; row++) {
          for (let column = 0; column < TILE_SIZE; column++) {
            const fromRow = entry & 0x800 ? TILE_SIZE - 1 - row : row;
            const fromColumn = entry & 0x400 ? TILE_SIZE - 1 - column : column;
            const colour = file.readUInt16LE(file[tile + fromRow * TILE_SIZE + fromColumn] * 2);
            const pixel = (cellY * TILE_SIZE + row) * SCREEN_WIDTH + cellX * TILE_SIZE + column;
            rgb5[pixel * 3] = colour & 0x1f;
            rgb5[pixel * 3 + 1] = (colour >> 5) & 0x1f;
            rgb5[pixel * 3 + 2] = (colour >> 10) & 0x1f;
            shown[pixel] = 1;
          }
        }
      }
    }
  } else {
    throw new Error(`no palette reader for ${target}`);
  }
  return { rgb5, shown };
}

// The mean difference of two palette borders' shown pixels, per channel, in
// 5-bit steps.
export function meanColourDifference(a, b) {
  let total = 0;
  let count = 0;
  for (let pixel = 0; pixel < a.shown.length; pixel++) {
    if (!a.shown[pixel] || !b.shown[pixel]) continue;
    for (let channel = 0; channel < 3; channel++) {
      total += Math.abs(a.rgb5[pixel * 3 + channel] - b.rgb5[pixel * 3 + channel]);
    }
    count += 3;
  }
  return count ? total / count : Infinity;
}

// ---------------------------------------------------------------- tamarell-cli

let scratchRoot = os.tmpdir();

// Where runCli makes its folders: the run's own temporary folder, so that
// they go with it however the run ends.
export function setScratchRoot(folder) {
  scratchRoot = folder;
}

// Runs tamarell-cli in an empty folder of its own and returns its exit code,
// its standard error and every file it wrote there (name -> bytes).
export async function runCli(cli, args, { cwd } = {}) {
  const folder = cwd ?? await mkdtemp(path.join(scratchRoot, 'cli-'));
  const before = new Set(await readdir(folder));
  const result = await new Promise((resolve) => {
    execFile(cli, args, { cwd: folder, encoding: 'utf8', timeout: WAIT_MS }, (error, stdout, stderr) => {
      resolve({ code: error ? (error.code ?? 1) : 0, stdout, stderr });
    });
  });
  const files = new Map();
  for (const name of await readdir(folder)) {
    if (!before.has(name)) files.set(name, await readFile(path.join(folder, name)));
  }
  if (!cwd) await rm(folder, { recursive: true, force: true });
  return { ...result, files };
}

// Runs a command line as a POSIX shell reads it (the page's #command), in
// `folder`, with tamarell-cli found on the PATH beside the given one; gives
// what runCli gives.
export async function runShellCommand(cli, command, folder) {
  const before = new Set(await readdir(folder));
  const env = { ...process.env, PATH: `${path.dirname(path.resolve(cli))}:${process.env.PATH}` };
  const result = await new Promise((resolve) => {
    execFile('/bin/sh', ['-c', command], { cwd: folder, env, encoding: 'utf8', timeout: WAIT_MS },
      (error, stdout, stderr) => resolve({ code: error ? (error.code ?? 1) : 0, stdout, stderr }));
  });
  const files = new Map();
  for (const name of await readdir(folder)) {
    if (!before.has(name)) files.set(name, await readFile(path.join(folder, name)));
  }
  return { ...result, files };
}

// ---------------------------------------------------------------- the server

const MIME_TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.wasm': 'application/wasm',
  '.css': 'text/css; charset=utf-8',
  '.json': 'application/json',
  '.png': 'image/png',
  '.svg': 'image/svg+xml',
  '.ico': 'image/x-icon',
  '.txt': 'text/plain; charset=utf-8',
};

// Serves the page folder on 127.0.0.1 at a port the system picks. Only GET
// and HEAD of files inside the folder are answered.
export async function serveFolder(root) {
  const base = path.resolve(root);
  const server = http.createServer(async (request, response) => {
    const send = (status, text) => {
      response.writeHead(status, { 'Content-Type': 'text/plain; charset=utf-8' });
      response.end(text);
    };
    if (request.method !== 'GET' && request.method !== 'HEAD') return send(405, 'method not allowed');
    let name;
    try {
      name = decodeURIComponent(new URL(request.url, 'http://127.0.0.1').pathname);
    } catch {
      return send(400, 'bad request');
    }
    if (name.endsWith('/')) name += 'index.html';
    const file = path.resolve(base, '.' + name);
    if (file !== base && !file.startsWith(base + path.sep)) return send(403, 'forbidden');
    try {
      const info = await stat(file);
      if (!info.isFile()) return send(404, 'not found');
      response.writeHead(200, {
        'Content-Type': MIME_TYPES[path.extname(file).toLowerCase()] ?? 'application/octet-stream',
        'Content-Length': info.size,
        'Cache-Control': 'no-store',
      });
      if (request.method === 'HEAD') return response.end();
      createReadStream(file).pipe(response);
    } catch {
      send(404, 'not found');
    }
  });
  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(0, '127.0.0.1', resolve);
  });
  const origin = `http://127.0.0.1:${server.address().port}`;
  return {
    origin,
    url: `${origin}/index.html`,
    close: () => new Promise((resolve) => {
      server.closeAllConnections();
      server.close(resolve);
    }),
  };
}

export function fileUrlOf(pageFolder) {
  return pathToFileURL(path.join(path.resolve(pageFolder), 'index.html')).href;
}

// ---------------------------------------------------------------- the browser

export function withTimeout(promise, ms, what) {
  let timer;
  return Promise.race([
    promise,
    new Promise((_, reject) => {
      timer = setTimeout(() => reject(new Error(`timed out after ${ms / 1000} s: ${what}`)), ms);
    }),
  ]).finally(() => clearTimeout(timer));
}

// Starts the browser (one of BROWSERS) with a profile folder of its own;
// close() ends it (killing its process group if it does not close) and
// removes the profile.
export async function startBrowser(kind = 'chromium') {
  const puppeteer = await loadPuppeteer();
  const profile = await mkdtemp(path.join(os.tmpdir(), `tamarell-${kind}-`));
  const common = {
    headless: true,
    timeout: WAIT_MS,
    protocolTimeout: WAIT_MS,
    handleSIGINT: false,
    handleSIGTERM: false,
    handleSIGHUP: false,
  };
  let browser;
  try {
    browser = kind === 'firefox'
      ? await puppeteer.launch({
        ...common,
        browser: 'firefox',
        executablePath: findFirefox(),
        userDataDir: profile,
        extraPrefsFirefox: FIREFOX_PREFS,
      })
      : await puppeteer.launch({
        ...common,
        executablePath: findChromium(),
        ignoreDefaultArgs: true,
        pipe: true,
        args: [...CHROMIUM_FLAGS, `--user-data-dir=${profile}`],
      });
  } catch (error) {
    await rm(profile, { recursive: true, force: true });
    throw error;
  }
  const downloads = kind === 'firefox' ? new PageDownloads() : new Downloads(await browser.target().createCDPSession());
  await downloads.start();
  const close = async () => {
    const child = browser.process();
    try {
      await withTimeout(browser.close(), 10_000, `closing ${kind}`);
    } catch {
      // fall through to the kill below
    }
    if (child && child.exitCode === null && child.signalCode === null) {
      try {
        process.kill(-child.pid, 'SIGKILL');
      } catch {
        child.kill('SIGKILL');
      }
    }
    await downloads.removeFolder();
    await rm(profile, { recursive: true, force: true, maxRetries: 5, retryDelay: 200 });
  };
  return { kind, browser, downloads, close };
}

// Firefox asks for nothing of its own while the tests run.
const FIREFOX_PREFS = {
  'app.update.enabled': false,
  'browser.safebrowsing.downloads.remote.enabled': false,
  'network.captive-portal-service.enabled': false,
  'network.connectivity-service.enabled': false,
};

// A page's downloads as the page makes them: a link with a download name
// clicked on a blob: URL. Where the browser's protocol does not hand
// downloads over (Firefox over WebDriver BiDi), a script run before the
// page's own keeps each such blob and takes the click, and the bytes are
// read from the page; the page's code is the same either way.
const CATCH_DOWNLOADS = () => {
  const blobs = new Map();
  const made = URL.createObjectURL;
  URL.createObjectURL = (object) => {
    const url = made.call(URL, object);
    if (object instanceof Blob) blobs.set(url, object);
    return url;
  };
  window.__tamarellDownloads = [];
  const click = HTMLAnchorElement.prototype.click;
  HTMLAnchorElement.prototype.click = function catchDownload() {
    const blob = this.download ? blobs.get(this.href) : undefined;
    if (!blob) return click.call(this);
    window.__tamarellDownloads.push({ name: this.download, blob });
  };
};

class PageDownloads {
  async start() {}

  async prepare(page) {
    await page.evaluateOnNewDocument(CATCH_DOWNLOADS);
  }

  async expect(page) {
    const before = await page.evaluate(() => window.__tamarellDownloads.length);
    let cancelled = false;
    const arrived = (async () => {
      await page.waitForFunction((count) => window.__tamarellDownloads.length > count, {}, before);
      if (cancelled) throw new Error('the download was cancelled');
      const { name, bytes } = await page.evaluate(async (count) => {
        const caught = window.__tamarellDownloads;
        if (caught.length !== count + 1) throw new Error(`${caught.length - count} downloads arrived, expected one`);
        const data = new Uint8Array(await caught[count].blob.arrayBuffer());
        let text = '';
        for (let i = 0; i < data.length; i += 0x8000) text += String.fromCharCode(...data.subarray(i, i + 0x8000));
        return { name: caught[count].name, bytes: btoa(text) };
      }, before);
      return { name, bytes: Buffer.from(bytes, 'base64') };
    })();
    return { cancel: () => { cancelled = true; }, arrived };
  }

  async removeFolder() {}
}

// Catches the page's downloads: each expect() sends the next one into a new
// empty folder; its promise `arrived` gives the one file that arrived there
// once Chromium says it is complete.
class Downloads {
  constructor(cdp) {
    this.cdp = cdp;
    this.pending = null;
    this.root = null;
    cdp.on('Browser.downloadWillBegin', (event) => {
      if (this.pending) this.pending.guid = event.guid;
    });
    cdp.on('Browser.downloadProgress', (event) => {
      if (!this.pending || event.guid !== this.pending.guid) return;
      if (event.state === 'completed') this.pending.resolve();
      if (event.state === 'canceled') this.pending.reject(new Error('the download was cancelled'));
    });
  }

  async start() {
    this.root = await mkdtemp(path.join(os.tmpdir(), 'tamarell-downloads-'));
    await this.cdp.send('Browser.setDownloadBehavior', { behavior: 'deny', eventsEnabled: true });
  }

  async prepare() {}

  async expect() {
    const folder = await mkdtemp(path.join(this.root, 'd-'));
    await this.cdp.send('Browser.setDownloadBehavior', {
      behavior: 'allow', downloadPath: folder, eventsEnabled: true,
    });
    let resolve;
    let reject;
    const done = new Promise((res, rej) => {
      resolve = res;
      reject = rej;
    });
    const pending = { guid: null, resolve, reject };
    this.pending = pending;
    const cancel = () => {
      if (this.pending === pending) this.pending = null;
    };
    // Wrapped, so that awaiting expect() waits for the folder, not the file.
    return { cancel, arrived: done.then(async () => {
      cancel();
      const names = (await readdir(folder)).filter((name) => !name.endsWith('.crdownload'));
      if (names.length !== 1) throw new Error(`expected one downloaded file, found ${JSON.stringify(names)}`);
      return { name: names[0], bytes: await readFile(path.join(folder, names[0])) };
    }) };
  }

  async removeFolder() {
    if (this.root) await rm(this.root, { recursive: true, force: true });
  }
}

// ---------------------------------------------------------------- the page

// One tab on the page. Every request it makes is recorded, and so is every
// uncaught error of its scripts.
// Whether the element's box lies wholly inside the window as it is scrolled.
export function inViewport(page, selector) {
  return page.$eval(selector, (element) => {
    const box = element.getBoundingClientRect();
    return box.width > 0 && box.top >= 0 && box.left >= 0 && box.bottom <= innerHeight && box.right <= innerWidth;
  });
}

// axe-core's violations on the page as it is, one line each (rule, impact,
// the elements), from axe-core installed beside this script.
let axeSource = null;
export async function axeViolations(page) {
  if (!axeSource) {
    const folder = path.dirname(createRequire(import.meta.url).resolve('axe-core/package.json'));
    axeSource = await readFile(path.join(folder, 'axe.min.js'), 'utf8');
  }
  if (!(await page.evaluate(() => typeof window.axe === 'object'))) await page.evaluate(axeSource);
  return page.evaluate(async () => {
    const results = await window.axe.run(document, { resultTypes: ['violations'] });
    return results.violations.map((violation) => `${violation.id} (${violation.impact}): ` +
      `${violation.nodes.map((node) => node.target.join(' ')).join(', ')}: ${violation.help}`);
  });
}

export class TamarellPage {
  constructor(page, downloads) {
    this.page = page;
    this.downloads = downloads;
    this.requests = [];
    this.errors = [];
    page.on('request', (request) => this.requests.push(request.url()));
    // Firefox reports its own favicon request, refused by the page's policy,
    // against the page (over BiDi, as a page error).
    const isFaviconRefusal = (text) => / at \S+\/favicon\.ico /.test(text);
    page.on('pageerror', (error) => {
      const text = String(error?.message ?? error);
      if (!isFaviconRefusal(text)) this.errors.push(text);
    });
    // The browser asks for /favicon.ico by itself where the page names no
    // icon; its absence is no fault of the page's.
    const isFavicon = (url) => url.startsWith('http') && new URL(url).pathname === '/favicon.ico';
    // Console errors carry what throws nothing: a refused resource, a
    // security-policy violation, a failed load.
    page.on('console', (message) => {
      if (message.type() === 'error' && !isFavicon(message.location()?.url ?? '') &&
          !isFaviconRefusal(message.text())) {
        this.errors.push(`console: ${message.text()}`);
      }
    });
    page.on('response', (response) => {
      if (response.status() >= 400 && !isFavicon(response.url())) {
        this.errors.push(`HTTP ${response.status()} for ${response.url()}`);
      }
    });
    page.on('requestfailed', (request) => {
      this.errors.push(`request failed (${request.failure()?.errorText}): ${request.url()}`);
    });
  }

  // With `allow`, every request is stopped but those allow(url) lets through.
  // The page starts with nothing remembered from an earlier tab, unless
  // `remembered`; `viewport` ({width, height, hasTouch}) sets the window's
  // size before the page loads.
  static async open(browser, downloads, url, { allow, remembered = false, viewport = null } = {}) {
    const page = await browser.newPage();
    page.setDefaultTimeout(WAIT_MS);
    await downloads.prepare(page);
    if (viewport) await page.setViewport(viewport);
    if (!remembered) {
      // What one check ticked must not become the next check's start.
      const forget = await page.evaluateOnNewDocument(() => {
        try {
          localStorage.clear();
        } catch {
          // no storage: nothing remembered anyway
        }
      });
      page.once('load', () => page.removeScriptToEvaluateOnNewDocument(forget.identifier).catch(() => {}));
    }
    const tab = new TamarellPage(page, downloads);
    if (allow) {
      await page.setRequestInterception(true);
      page.on('request', (request) => (allow(request.url()) ? request.continue() : request.abort()));
    }
    await page.goto(url, { waitUntil: 'load' });
    try {
      await page.waitForFunction(() => document.documentElement.dataset.ready === 'true');
    } catch (error) {
      const seen = tab.errors.length ? `; its script errors: ${tab.errors.join('; ')}` : '';
      throw new Error(`the page at ${url} did not become ready (data-ready "true") within ` +
        `${WAIT_MS / 1000} s: ${error.message.split('\n')[0]}${seen}`);
    }
    // Counts each end of busy work, so that a wait after an action cannot
    // return before that action's work has even started.
    await page.evaluate(() => {
      window.__tamarellIdleCount = 0;
      new MutationObserver((records) => {
        for (const record of records) {
          if (record.oldValue === 'true' && document.documentElement.dataset.busy === 'false') {
            window.__tamarellIdleCount++;
          }
        }
      }).observe(document.documentElement, { attributeFilter: ['data-busy'], attributeOldValue: true });
    });
    await tab.waitIdle();
    return tab;
  }

  async waitIdle() {
    await this.page.waitForFunction(() => document.documentElement.dataset.busy === 'false');
  }

  // Runs action and waits until the busy work it started has ended.
  async busyAction(action) {
    const before = await this.page.evaluate(() => window.__tamarellIdleCount);
    await action();
    await this.page.waitForFunction(
      (count) => window.__tamarellIdleCount > count && document.documentElement.dataset.busy === 'false',
      {}, before);
  }

  // Gives the page a picture the way a person would: through the file input
  // ('input'), the "Choose a picture" button and its file chooser
  // ('button'), the original window's "Select border image..." ('window'),
  // or by dropping the file on the picture's box ('drop').
  async choosePicture(file, how = 'input') {
    if (how === 'input') {
      const input = await this.page.$('#picture-input');
      if (!input) throw new Error('the page has no #picture-input');
      await this.busyAction(() => input.uploadFile(file));
    } else if (how === 'button') {
      const [chooser] = await Promise.all([this.page.waitForFileChooser(), this.page.click('#choose')]);
      await this.busyAction(() => chooser.accept([file]));
    } else if (how === 'window') {
      const [chooser] = await Promise.all([this.page.waitForFileChooser(), this.page.click('#select')]);
      await this.busyAction(() => chooser.accept([file]));
    } else if (how === 'drop') {
      await this.busyAction(() => this.dropFile(file, '#picture-area'));
    } else {
      throw new Error(`no way to choose a picture called ${how}`);
    }
  }

  async dropFile(file, selector) {
    const target = await this.page.$(selector);
    // A drag happens at a point in the viewport, so the target must be there.
    await target?.scrollIntoView();
    const box = await target?.boundingBox();
    if (!box) throw new Error(`${selector} is not shown, so nothing can be dropped on it`);
    if (this.downloads instanceof PageDownloads) return this.dropInPage(file, selector);
    const where = { x: box.x + box.width / 2, y: box.y + box.height / 2 };
    const data = { items: [], files: [file], dragOperationsMask: DRAG_OPERATION_COPY };
    const session = await this.page.createCDPSession();
    try {
      for (const type of ['dragEnter', 'dragOver', 'drop']) {
        await session.send('Input.dispatchDragEvent', { type, ...where, data });
      }
    } finally {
      await session.detach();
    }
  }

  // A drop made of the page's own events, where the protocol has no drag
  // of files (WebDriver BiDi): the file's bytes go into a DataTransfer.
  async dropInPage(file, selector) {
    const bytes = (await readFile(file)).toString('base64');
    await this.page.$eval(selector, (target, name, data) => {
      const transfer = new DataTransfer();
      transfer.items.add(new File([Uint8Array.from(atob(data), (c) => c.charCodeAt(0))], name));
      for (const type of ['dragenter', 'dragover', 'drop']) {
        target.dispatchEvent(new DragEvent(type, { bubbles: true, cancelable: true, dataTransfer: transfer }));
      }
    }, path.basename(file), bytes);
  }

  // Ticks exactly the answers to "What do you play GBA games on?" whose
  // words are given (the targets'), each change as a click makes it.
  async tickAnswers(words) {
    const boxes = await this.page.$$eval('#answers input', (inputs) => inputs.map((box) => [box.value, box.checked]));
    if (!words.every((word) => boxes.some(([value]) => value === word))) {
      throw new Error(`the question has no answer for ${words.join(', ')}: it has ${boxes.map(([v]) => v).join(', ')}`);
    }
    for (const [value, checked] of boxes) {
      if (checked === words.includes(value)) continue;
      await this.busyAction(() => this.page.$eval(`#answer-${value}`, (box) => box.click()));
    }
  }

  // Sets a select to one of its options, or a colour input to a colour (as
  // the colour chooser does when it closes); 'target' ticks that one answer
  // alone. A select set to the value it has is still chosen by hand.
  async setOption(id, value) {
    if (id === 'target') return this.tickAnswers([value]);
    const type = await this.page.$eval(`#${id}`, (control) => control.type);
    if (type === 'color') {
      await this.busyAction(() => this.page.$eval(`#${id}`, (input, colour) => {
        input.value = colour;
        input.dispatchEvent(new Event('input', { bubbles: true }));
        input.dispatchEvent(new Event('change', { bubbles: true }));
      }, value));
    } else {
      await this.busyAction(() => this.page.$eval(`#${id}`, (select, word) => {
        select.value = word;
        select.dispatchEvent(new Event('input', { bubbles: true }));
        select.dispatchEvent(new Event('change', { bubbles: true }));
      }, value));
    }
    const now = await this.page.$eval(`#${id}`, (control) => control.value);
    if (now !== value) throw new Error(`#${id} has no option "${value}"`);
  }

  // Types the menu theme's name, for a loader that keeps its border there.
  async setTheme(name) {
    await this.page.$eval('#sd-theme', (input, theme) => {
      input.value = theme;
      input.dispatchEvent(new Event('input', { bubbles: true }));
    }, name);
  }

  // Opens More, where the other choices, the command line and the check are.
  async openMore() {
    await this.page.$eval('#more', (more) => { more.open = true; });
  }

  // What the page's live region says.
  status() {
    return this.page.$eval('#status', (status) => status.textContent);
  }

  async setOptions(options) {
    for (const [id, value] of Object.entries(options)) await this.setOption(id, value);
  }

  // Presses Download and returns the file it downloads: {name, bytes} for
  // one file, and for a ZIP of one file that file's, with `path` its place
  // on the card and `zip` the ZIP's name.
  // With no answer ticked, the first (the flash cartridge's) is ticked first.
  async create() {
    const none = await this.page.$$eval('#answers input', (boxes) => !boxes.some((box) => box.checked));
    if (none) await this.busyAction(() => this.page.$eval('#answers input', (box) => box.click()));
    const file = await this.download('#download', 'the download');
    if (!file.name.endsWith('.zip')) return file;
    const entries = readZip(file.bytes);
    if (entries.size !== 1) return { ...file, entries };
    const [[where, bytes]] = entries;
    return { name: path.posix.basename(where), bytes, path: where, zip: file.name };
  }

  // Presses the original window's Create and returns the file it downloads.
  createInWindow() {
    return this.download('#create', 'Create\'s file');
  }

  // Presses the button and returns the one file it downloads.
  async download(selector, what) {
    const download = await this.downloads.expect(this.page);
    let file;
    try {
      await this.busyAction(async () => {
        await this.page.click(selector);
        file = await withTimeout(download.arrived, WAIT_MS, `the download of ${what}`);
      });
    } finally {
      download.cancel();
    }
    return file;
  }

  async errorShown() {
    return this.page.evaluate(() => {
      const box = document.querySelector('#error-box');
      return box && box.open ? document.querySelector('#error-text').textContent : null;
    });
  }

  // Presses OK on the error box if it is open; a modal box left open would
  // keep every later click from reaching the page.
  async dismissError() {
    if (await this.errorShown() === null) return;
    await this.page.click('#error-ok');
    await this.page.waitForFunction(() => !document.querySelector('#error-box').open);
  }

  async previewPixels() {
    return this.page.evaluate(() => {
      const canvas = document.querySelector('#preview');
      const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
      let text = '';
      for (let i = 0; i < data.length; i += 0x8000) text += String.fromCharCode(...data.subarray(i, i + 0x8000));
      return { width: canvas.width, height: canvas.height, rgba: btoa(text) };
    }).then(({ width, height, rgba }) => ({ width, height, rgba: Buffer.from(rgba, 'base64') }));
  }

  // The middle of the enlarged screen, in the viewport.
  async screenCentre() {
    const screen = await this.page.$('#screen');
    await screen?.scrollIntoView();
    const box = await screen?.boundingBox();
    if (!box) throw new Error('the page shows no #screen to frame the picture on');
    return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
  }

  // Drags the picture on the enlarged screen by (dx, dy) page pixels, in
  // `steps` moves, and waits for the render that follows.
  async dragPicture(dx, dy, steps = 8) {
    const { x, y } = await this.screenCentre();
    await this.busyAction(async () => {
      await this.page.mouse.move(x, y);
      await this.page.mouse.down();
      await this.page.mouse.move(x + dx, y + dy, { steps });
      await this.page.mouse.up();
    });
  }

  // Turns the wheel over the screen at (dx, dy) from its middle; negative
  // deltaY zooms in.
  async wheelPicture(deltaY, dx = 0, dy = 0) {
    const { x, y } = await this.screenCentre();
    await this.busyAction(async () => {
      await this.page.mouse.move(x + dx, y + dy);
      await this.page.mouse.wheel({ deltaY });
    });
  }

  async command() {
    return this.page.$eval('#command', (element) => element.textContent);
  }

  // Gives the check a border file, through its file input ('input') or by
  // dropping it on the report ('drop'), and returns the report it shows.
  async check(file, how = 'input') {
    await this.openMore();
    const input = await this.page.$('#check-input');
    if (!input) throw new Error('the page has no #check-input');
    await this.page.$eval('#check-report', (report) => { report.textContent = ''; });
    if (how === 'drop') await this.dropFile(file, '#check-input');
    else await input.uploadFile(file);
    await this.page.waitForFunction(() => document.documentElement.dataset.busy === 'false' &&
      (document.querySelector('#check-report').textContent.trim() !== '' || document.querySelector('#error-box').open));
    const failure = await this.errorShown();
    if (failure !== null) {
      await this.dismissError();
      throw new Error(`the check showed the error box: ${JSON.stringify(failure)}`);
    }
    return this.page.$eval('#check-report', (report) => report.textContent);
  }

  // Every URL the page asked for as far as can be seen: the requests the
  // browser's protocol reported and the page's own resource timing entries
  // (over WebDriver BiDi, Firefox reports no request for a file:// page).
  async seenUrls() {
    const resources = await this.page.evaluate(() =>
      performance.getEntriesByType('resource').map((entry) => entry.name));
    return [...new Set([...this.requests, ...resources])];
  }

  // Closes the tab, keeping what it asked for in `seen`.
  async close() {
    this.seen = await this.seenUrls();
    return this.page.close();
  }
}

// What one run holds, closed together at its end: the browser, the server
// and the scratch folder.
export async function closeRun({ chromium, server, work }) {
  await chromium?.close().catch(() => {});
  await server?.close().catch(() => {});
  await rm(work, { recursive: true, force: true });
}

// A hung browser or page ends the run after `limitMs` rather than at ctest's
// timeout, so that Chromium is not left behind: `onTimeout` says so, then
// `cleanUp` closes the run. Returns the timer, for clearTimeout.
export function startWatchdog(limitMs, onTimeout, cleanUp) {
  return setTimeout(async () => {
    onTimeout();
    await cleanUp();
    process.exit(1);
  }, limitMs);
}

export async function writeFixture(folder, name, bytes) {
  const file = path.join(folder, name);
  await writeFile(file, bytes);
  return file;
}

// ---------------------------------------------------------------- ZIP files

const ZIP_END = 0x06054b50;
const ZIP_CENTRAL = 0x02014b50;
const ZIP_LOCAL = 0x04034b50;
const ZIP_STORED = 0;
const ZIP_DEFLATED = 8;

// The entries of a ZIP file (name -> bytes), read by this script alone
// rather than by the page's ZIP library: its central directory, each local
// header, stored or deflated data, and each entry's CRC-32 and size.
export function readZip(file) {
  let end = file.length - 22;
  while (end >= 0 && file.readUInt32LE(end) !== ZIP_END) end--;
  if (end < 0) throw new Error('no end of central directory: not a ZIP file');
  const count = file.readUInt16LE(end + 10);
  let at = file.readUInt32LE(end + 16);
  const entries = new Map();
  for (let i = 0; i < count; i++) {
    if (file.readUInt32LE(at) !== ZIP_CENTRAL) throw new Error(`central directory entry ${i} is not one`);
    const method = file.readUInt16LE(at + 10);
    const crc = file.readUInt32LE(at + 16);
    const packed = file.readUInt32LE(at + 20);
    const size = file.readUInt32LE(at + 24);
    const nameLength = file.readUInt16LE(at + 28);
    const extraLength = file.readUInt16LE(at + 30);
    const commentLength = file.readUInt16LE(at + 32);
    const local = file.readUInt32LE(at + 42);
    const name = file.toString('utf8', at + 46, at + 46 + nameLength);
    at += 46 + nameLength + extraLength + commentLength;
    if (file.readUInt32LE(local) !== ZIP_LOCAL) throw new Error(`${name}: no local header`);
    const data = local + 30 + file.readUInt16LE(local + 26) + file.readUInt16LE(local + 28);
    const stored = file.subarray(data, data + packed);
    let bytes;
    if (method === ZIP_STORED) bytes = Buffer.from(stored);
    else if (method === ZIP_DEFLATED) bytes = zlib.inflateRawSync(stored);
    else throw new Error(`${name}: compression method ${method}`);
    if (bytes.length !== size) throw new Error(`${name}: ${bytes.length} bytes, its header says ${size}`);
    if (crc32(bytes) !== crc) throw new Error(`${name}: its CRC-32 does not match`);
    if (entries.has(name)) throw new Error(`${name} is in the ZIP twice`);
    entries.set(name, bytes);
  }
  return entries;
}

// Every file below `folder`, by its path from there with "/" between names.
export async function filesBelow(folder, prefix = '') {
  const files = new Map();
  for (const entry of await readdir(folder, { withFileTypes: true })) {
    const inside = path.join(folder, entry.name);
    if (entry.isDirectory()) {
      for (const [name, bytes] of await filesBelow(inside, `${prefix}${entry.name}/`)) files.set(name, bytes);
    } else {
      files.set(`${prefix}${entry.name}`, await readFile(inside));
    }
  }
  return files;
}
