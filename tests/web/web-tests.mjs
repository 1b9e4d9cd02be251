#!/usr/bin/env node
// Drives Tamarell's web page in a headless browser and checks that it makes
// the same files, previews, error messages and check reports as tamarell-cli.
//
//   node web-tests.mjs PAGE_FOLDER TAMARELL_CLI [chromium|firefox]
//
// PAGE_FOLDER holds index.html, tamarell.js, tamarell.wasm (and for the page
// on disk tamarell-wasm.js) and the one-file page tamarell.html (build/web). The page is opened both from a server on
// 127.0.0.1 and from disk through file://, in Chromium unless told.
// Prints one line for each check and "N passed, N failed" at the end; exits
// non-zero when any check fails.

import { existsSync } from 'node:fs';
import { copyFile, mkdir, mkdtemp, readFile, readdir, writeFile } from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import {
  axeViolations, BROWSERS, closeRun, inViewport, decodePaletteBorder, filesBelow, readZip, decodePng, encodeBmp, encodePng, fileUrlOf, gradient,
  loadPuppeteer, meanColourDifference, runCli, runShellCommand, serveFolder, setScratchRoot, startBrowser,
  startWatchdog, TamarellPage, withPngSize, writeFixture,
} from './harness.mjs';

// How far, on average, the web edition's palette may take a loader's colours
// from tamarell-cli's (libimagequant's), in 5-bit steps per channel. Its own
// palette was about 1 step off; a fixture covered where it should be
// stretched comes out 4.6 steps off (the dither alone moves colours about 1
// step, which this cannot tell; the preview's exact match does).
const PALETTE_TOLERANCE = 2;

const BMP_WIDTH_OFFSET = 18;
const BMP_HEIGHT_OFFSET = 22;

// Past this the whole run stops, Chromium is killed and the run fails.
const RUN_LIMIT_MS = Number(process.env.TAMARELL_WEB_LIMIT_MS ?? 6 * 60_000);

const [pageFolder, cli, browserKind = 'chromium'] = process.argv.slice(2);
if (!pageFolder || !cli || !BROWSERS.includes(browserKind)) {
  console.error(`usage: node web-tests.mjs PAGE_FOLDER TAMARELL_CLI [${BROWSERS.join('|')}]`);
  process.exit(2);
}
const singleFile = path.join(pageFolder, 'tamarell.html');
for (const [file, what] of [[path.join(pageFolder, 'index.html'), 'the page'], [singleFile, 'the one-file page'],
  [cli, 'tamarell-cli']]) {
  if (!existsSync(file)) {
    console.error(`web tests: ${what} is missing: ${file}`);
    process.exit(2);
  }
}

// TAMARELL_WEB_ONLY: a pattern; only the checks whose names match it run.
const ONLY = process.env.TAMARELL_WEB_ONLY ? new RegExp(process.env.TAMARELL_WEB_ONLY) : null;

let passed = 0;
let failed = 0;
let stopping = false;

// Runs one check; a note its body returns is printed after its name.
async function check(name, body) {
  if (ONLY && !ONLY.test(name)) return;
  try {
    const note = await body();
    passed++;
    console.log(`ok - ${name}${note ? ` (${note})` : ''}`);
  } catch (error) {
    // Once the watchdog has ended the browser, what fails after says nothing.
    if (stopping) return;
    failed++;
    console.log(`FAIL - ${name}\n       ${String(error?.message ?? error).replaceAll('\n', '\n       ')}`);
  }
}

function assertEqual(actual, expected, what) {
  if (actual !== expected) {
    throw new Error(`${what}: got ${JSON.stringify(actual)}, expected ${JSON.stringify(expected)}`);
  }
}

function assertSameBytes(actual, expected, what) {
  if (actual.equals(expected)) return;
  const length = Math.min(actual.length, expected.length);
  let at = 0;
  while (at < length && actual[at] === expected[at]) at++;
  let pictures = '';
  try {
    // Two PNG files can differ in their encoding alone; say which it is.
    const [mine, theirs] = [decodePng(actual), decodePng(expected)];
    const same = mine.width === theirs.width && mine.height === theirs.height && mine.rgba.equals(theirs.rgba);
    pictures = same ? '; both are PNG files of the same pixels' : '; both are PNG files, of different pixels';
  } catch {
    // not two PNG files this reader takes
  }
  throw new Error(`${what}: ${actual.length} bytes against tamarell-cli's ${expected.length}, ` +
    `first difference at byte ${at} (0x${at.toString(16)})${pictures}`);
}

function assertSamePixels(shown, expected, what) {
  assertEqual(`${shown.width}x${shown.height}`, `${expected.width}x${expected.height}`, `${what}: size`);
  if (shown.rgba.equals(expected.rgba)) return;
  let differing = 0;
  let first = -1;
  for (let i = 0; i < shown.rgba.length; i += 4) {
    if (shown.rgba.compare(expected.rgba, i, i + 4, i, i + 4) !== 0) {
      differing++;
      if (first < 0) first = i / 4;
    }
  }
  const x = first % shown.width;
  const y = Math.floor(first / shown.width);
  const rgba = (pixels) => Array.from(pixels.subarray(first * 4, first * 4 + 4)).join(',');
  throw new Error(`${what}: ${differing} pixels differ; first at (${x}, ${y}): ` +
    `page ${rgba(shown.rgba)}, tamarell-cli ${rgba(expected.rgba)}`);
}

// A palette loader's preview shows its palette's colours, which the web
// edition chooses without libimagequant: the two previews must agree within
// PALETTE_TOLERANCE steps on average, as the loaders' files must.
function assertNearPixels(shown, expected, what) {
  assertEqual(`${shown.width}x${shown.height}`, `${expected.width}x${expected.height}`, `${what}: size`);
  const STEP = 255 / 31;
  let total = 0;
  let count = 0;
  for (let i = 0; i < shown.rgba.length; i += 4) {
    for (let channel = 0; channel < 3; channel++) total += Math.abs(shown.rgba[i + channel] - expected.rgba[i + channel]);
    count += 3;
  }
  const steps = total / count / STEP;
  if (!(steps <= PALETTE_TOLERANCE)) {
    throw new Error(`${what}: ${steps.toFixed(2)} steps apart on average (at most ${PALETTE_TOLERANCE})`);
  }
}

// The page's selects and tamarell-cli's options have the same names and values.
function cliOptions(options) {
  return Object.entries(options).flatMap(([id, value]) => [`--${id}`, value]);
}

// How far the page's colours may be from tamarell-cli's for a photo with a
// colour profile: the browser converts it (skcms in Chromium, qcms in
// Firefox), tamarell-cli with lcms2, and the two differ by a level or two
// of 8 bits, which can move a colour across one 5-bit step. At most one step
// per channel anywhere, and a small part of a step on average; ignoring the
// profile moves them many steps (each case checks that too).
const PROFILE_STEPS_AT_MOST = 1;
const PROFILE_MEAN_STEPS = 0.25;
const PROFILE_IGNORED_MEAN_STEPS = 2;
// How far a large photo's first look, decoded small, may be from the page's
// final preview of the whole picture, in five-bit steps on average: the two
// are shrunk from different sizes. One sideways or unconverted is many
// steps away.
const FIRST_LOOK_MEAN_STEPS = 0.5;

// How many 5-bit steps apart two previews are: at most, and on average.
function stepsApart(shown, expected, what) {
  assertEqual(`${shown.width}x${shown.height}`, `${expected.width}x${expected.height}`, `${what}: size`);
  const STEP = 255 / 31;
  let most = 0;
  let total = 0;
  for (let i = 0; i < shown.rgba.length; i += 4) {
    for (let channel = 0; channel < 3; channel++) {
      const steps = Math.round(Math.abs(shown.rgba[i + channel] - expected.rgba[i + channel]) / STEP);
      most = Math.max(most, steps);
      total += steps;
    }
  }
  return { most, mean: total / (shown.rgba.length / 4 * 3) };
}

function assertProfileColours(shown, expected, what) {
  const { most, mean } = stepsApart(shown, expected, what);
  if (most > PROFILE_STEPS_AT_MOST || !(mean <= PROFILE_MEAN_STEPS)) {
    throw new Error(`${what}: ${most} steps apart at most and ${mean.toFixed(3)} on average ` +
      `(at most ${PROFILE_STEPS_AT_MOST} and ${PROFILE_MEAN_STEPS})`);
  }
  return `${most} step apart at most, ${mean.toFixed(3)} on average`;
}

// An ICC display profile (version 2.1, matrix and curves) with sRGB's
// primaries but red and green swapped, a gamma of 2.2 and the D50 white.
function swappedPrimariesProfile() {
  const fixed = (value) => {
    const bytes = Buffer.alloc(4);
    bytes.writeInt32BE(Math.round(value * 65536));
    return bytes;
  };
  const xyz = (x, y, z) => Buffer.concat([Buffer.from('XYZ \0\0\0\0', 'latin1'), fixed(x), fixed(y), fixed(z)]);
  const name = Buffer.from('red and green swapped\0', 'latin1');
  const count = Buffer.alloc(4);
  count.writeUInt32BE(name.length);
  const tags = [
    ['desc', Buffer.concat([Buffer.from('desc\0\0\0\0', 'latin1'), count, name, Buffer.alloc(4 + 4 + 2 + 1 + 67)])],
    ['wtpt', xyz(0.9642, 1, 0.8249)],
    ['rXYZ', xyz(0.3851, 0.7169, 0.0971)],  // sRGB's green, adapted to D50
    ['gXYZ', xyz(0.4361, 0.2225, 0.0139)],  // sRGB's red
    ['bXYZ', xyz(0.1431, 0.0606, 0.7141)],
    ['rTRC', Buffer.from('curv\0\0\0\0\0\0\0\x01\x02\x33\0\0', 'latin1')],
  ];
  const tableEnd = 128 + 4 + 12 * (tags.length + 2);
  const table = [];
  const data = [];
  let at = tableEnd;
  const place = (signature, offset, size) => {
    const entry = Buffer.alloc(12);
    entry.write(signature, 0, 'latin1');
    entry.writeUInt32BE(offset, 4);
    entry.writeUInt32BE(size, 8);
    table.push(entry);
  };
  for (const [signature, bytes] of tags) {
    place(signature, at, bytes.length);
    const padded = Buffer.concat([bytes, Buffer.alloc((4 - (bytes.length % 4)) % 4)]);
    data.push(padded);
    at += padded.length;
  }
  // The three channels share one curve.
  const curve = table[table.length - 1];
  place('gTRC', curve.readUInt32BE(4), curve.readUInt32BE(8));
  place('bTRC', curve.readUInt32BE(4), curve.readUInt32BE(8));
  const header = Buffer.alloc(128);
  header.writeUInt32BE(at, 0);
  header.writeUInt32BE(0x02100000, 8);
  header.write('mntrRGB XYZ ', 12, 'latin1');
  [2026, 1, 1].forEach((value, i) => header.writeUInt16BE(value, 24 + 2 * i));
  header.write('acsp', 36, 'latin1');
  fixed(0.9642).copy(header, 68);
  fixed(1).copy(header, 72);
  fixed(0.8249).copy(header, 76);
  const tagCount = Buffer.alloc(4);
  tagCount.writeUInt32BE(table.length);
  return Buffer.concat([header, tagCount, ...table, ...data]);
}

// A JPEG APP2 segment holding a whole ICC profile.
function jpegIccSegment(profile) {
  const marker = Buffer.from([0xff, 0xe2, 0, 0]);
  const tag = Buffer.from('ICC_PROFILE\0\x01\x01', 'latin1');
  marker.writeUInt16BE(2 + tag.length + profile.length, 2);
  return Buffer.concat([marker, tag, profile]);
}

// A JPEG file without the APP2 segments that hold its ICC profile.
function withoutIccSegments(jpeg) {
  const kept = [jpeg.subarray(0, 2)];
  let at = 2;
  while (jpeg[at] === 0xff && jpeg[at + 1] !== 0xda) {
    const end = at + 2 + jpeg.readUInt16BE(at + 2);
    if (!(jpeg[at + 1] === 0xe2 && jpeg.toString('latin1', at + 4, at + 16) === 'ICC_PROFILE\0')) {
      kept.push(jpeg.subarray(at, end));
    }
    at = end;
  }
  kept.push(jpeg.subarray(at));
  return Buffer.concat(kept);
}

// What tamarell-cli makes from a picture with these options: the one file
// it writes, under its own default name, and (in a second run) its preview.
async function expectedConversion(picture, options) {
  const args = [...cliOptions(options), ...(picture ? [picture] : [])];
  const run = await runCli(cli, args);
  if (run.code !== 0) throw new Error(`tamarell-cli ${args.join(' ')} failed: ${run.stderr.trim()}`);
  if (run.files.size !== 1) throw new Error(`tamarell-cli ${args.join(' ')} wrote ${[...run.files.keys()]}`);
  const [[name, bytes]] = run.files;
  const previewArgs = ['--preview', 'preview.png', ...args];
  const previewRun = await runCli(cli, previewArgs);
  const preview = previewRun.files.get('preview.png');
  if (previewRun.code !== 0 || !preview) {
    throw new Error(`tamarell-cli ${previewArgs.join(' ')} wrote no preview: ${previewRun.stderr.trim()}`);
  }
  return { name, bytes, preview: decodePng(preview) };
}

// An SD card for "Write to SD card...": a folder "card" in the page's
// origin-private file system, holding `files` ([path below the card,
// bytes]), that the folder picker gives.
async function makeTestCard(tab, files) {
  await tab.page.evaluate(async (laid) => {
    const root = await navigator.storage.getDirectory();
    await root.removeEntry('card', { recursive: true }).catch(() => {});
    const card = await root.getDirectoryHandle('card', { create: true });
    for (const [name, base64] of laid) {
      let folder = card;
      const names = name.split('/');
      for (const each of names.slice(0, -1)) folder = await folder.getDirectoryHandle(each, { create: true });
      const writable = await (await folder.getFileHandle(names.at(-1), { create: true })).createWritable();
      await writable.write(Uint8Array.from(atob(base64), (c) => c.charCodeAt(0)));
      await writable.close();
    }
    window.showDirectoryPicker = async () => card;
  }, [...files].map(([name, bytes]) => [name, Buffer.from(bytes).toString('base64')]));
}

// Writes on that card; readTestCardFile gives one of its files afterwards.
async function writeOnTestCard(tab) {
  await tab.busyAction(() => tab.page.click('#sd-write'));
  await tab.busyAction(() => tab.page.click('#sd-card-write'));
  assertEqual(await tab.errorShown(), null, 'the error box after writing on the card');
}
async function readTestCardFile(tab, name) {
  const base64 = await tab.page.evaluate(async (file) => {
    let folder = await (await navigator.storage.getDirectory()).getDirectoryHandle('card');
    const names = file.split('/');
    for (const each of names.slice(0, -1)) folder = await folder.getDirectoryHandle(each);
    const bytes = new Uint8Array(await (await (await folder.getFileHandle(names.at(-1))).getFile()).arrayBuffer());
    let text = '';
    for (let at = 0; at < bytes.length; at += 0x8000) text += String.fromCharCode(...bytes.subarray(at, at + 0x8000));
    return btoa(text);
  }, name);
  return Buffer.from(base64, 'base64');
}

// tamarell-cli --check's line for the target must say that it shows the file.
async function assertLoaderShows(download, target) {
  const folder = await mkdtemp(path.join(work, 'shown-'));
  const file = await writeFixture(folder, download.name, download.bytes);
  const run = await runCli(cli, ['--check', file]);
  const line = run.stdout.split('\n').find((text) => text.replace('*', '').trim().startsWith(`${target} `));
  if (!line || !line.trimEnd().endsWith(' shows it')) {
    throw new Error(`tamarell-cli --check says of ${download.name}:\n${run.stdout.trimEnd()}`);
  }
}

// Runs the command lines the page shows (#command) in a folder holding the
// picture under the name the page was given, with an empty SD_CARD folder
// for a line that writes on a card, and returns the one file they write
// ({name, bytes, path}, path below the card) or, for several, every file by
// its path ({files}: the cartridge's at the top, beside the card's).
async function shownCommandFile(command, picture) {
  if (!command.startsWith('tamarell-cli ')) throw new Error(`#command is ${JSON.stringify(command)}`);
  const folder = await mkdtemp(path.join(work, 'command-'));
  if (picture) await copyFile(picture, path.join(folder, path.basename(picture)));
  const card = / --sd-root SD_CARD( |$)/m.test(command);
  if (card) await mkdir(path.join(folder, 'SD_CARD'));
  // A theme named is one the card holds: its folder is there, empty.
  const theme = / --theme (\S+)/.exec(command);
  if (card && theme) await mkdir(path.join(folder, 'SD_CARD', '_nds', 'akmenunext', 'ui', theme[1]), { recursive: true });
  const run = await runShellCommand(cli, `set -e\n${command}`, folder);
  if (run.code !== 0) throw new Error(`${command} failed: ${run.stderr.trim()}`);
  const files = new Map(run.files);
  if (card) {
    for (const [where, bytes] of await filesBelow(path.join(folder, 'SD_CARD'))) files.set(where, bytes);
  }
  if (files.size !== 1) return { files };
  const [[where, bytes]] = files;
  return { name: path.posix.basename(where), bytes, path: where };
}

async function expectedError(args, options) {
  const run = await runCli(cli, args, options);
  if (run.code === 0) throw new Error(`tamarell-cli ${args.join(' ')} did not fail`);
  const lines = run.stderr.trimEnd().split('\n');
  if (lines.length !== 1) throw new Error(`tamarell-cli ${args.join(' ')} printed ${lines.length} lines`);
  return lines[0];
}

// A reader that stops early (| head) must not end the run before Chromium
// and the temporary folders are cleaned up.
process.stdout.on('error', () => {});

// Without puppeteer-core nothing can run: say how to install it, once.
try {
  await loadPuppeteer();
} catch (error) {
  console.error(`web tests: ${error.message}`);
  process.exit(1);
}

const work = await mkdtemp(path.join(os.tmpdir(), 'tamarell-web-tests-'));
setScratchRoot(work);
let server;
let chromium;

const cleanUp = () => closeRun({ chromium, server, work });
const watchdog = startWatchdog(RUN_LIMIT_MS, () => {
  stopping = true;
  console.log(`FAIL - the run did not end within ${RUN_LIMIT_MS / 1000} s`);
  console.log(`${passed} passed, ${failed + 1} failed`);
}, cleanUp);

try {
  // Pictures: a 24-bit bitmap larger than the screen with a row length that
  // needs padding, and an opaque 8-bit RGB PNG of another shape.
  const fixtures = path.join(work, 'fixtures');
  await mkdir(fixtures);
  const bitmapBytes = encodeBmp(gradient(277, 211));
  const bitmap = await writeFixture(fixtures, 'gradient.bmp', bitmapBytes);
  const pngBytes = encodePng(gradient(400, 250, 0x5a));
  const png = await writeFixture(fixtures, 'gradient.png', pngBytes);
  // Made once with ImageMagick (`convert gradient.png -quality 85
  // -sampling-factor 2x2 gradient.jpg` from gradient(320, 240, 0x21)): the
  // browser's JPEG decoder and tamarell-cli's give the same pixels for it.
  const jpeg = fileURLToPath(new URL('fixtures/gradient.jpg', import.meta.url));
  // Written once with giflib and libwebp (tools/PictureWriters.h): a GIF of
  // two frames, the first with a transparent ring, 300 x 200; a lossless
  // WebP gradient, 320 x 240; and with avifenc, a flat colour (red 200,
  // green 100, blue 40) of 64 x 48 as AVIF (`avifenc -y 444`), which
  // tamarell-cli does not read.
  const gif = fileURLToPath(new URL('fixtures/pattern.gif', import.meta.url));
  const webp = fileURLToPath(new URL('fixtures/gradient.webp', import.meta.url));
  const avif = fileURLToPath(new URL('fixtures/flat.avif', import.meta.url));
  // The page tells a picture by its bytes, as tamarell-cli does.
  const gifBytes = await readFile(gif);
  const unnamed = await writeFixture(fixtures, 'pattern', gifBytes);
  // The JPEG with an EXIF block saying orientation 6 (turned a quarter to
  // the right to be shown): little-endian TIFF header, one directory entry.
  const exif = Buffer.from([0x45, 0x78, 0x69, 0x66, 0, 0, 0x49, 0x49, 42, 0, 8, 0, 0, 0, 1, 0, 0x12, 0x01, 3, 0, 1, 0, 0, 0,
    6, 0, 0, 0, 0, 0, 0, 0]);
  const jpegBytes = await readFile(jpeg);
  const turned = await writeFixture(fixtures, 'turned.jpg', Buffer.concat([
    jpegBytes.subarray(0, 2), Buffer.from([0xff, 0xe1, 0, exif.length + 2]), exif, jpegBytes.subarray(2)]));
  // The same JPEG tagged with a profile whose red and green primaries are
  // sRGB's swapped: shown as its profile says, red and green change places.
  const jpegApp0End = 4 + jpegBytes.readUInt16BE(4);
  const tagged = await writeFixture(fixtures, 'tagged.jpg', Buffer.concat([
    jpegBytes.subarray(0, jpegApp0End), jpegIccSegment(swappedPrimariesProfile()), jpegBytes.subarray(jpegApp0End)]));
  // An icon whose one image is stored as PNG, as large icons are: the page
  // has the browser decode that image, inside the icon, too.
  const iconPng = encodePng(gradient(200, 150, 0x63));
  const iconDirectory = Buffer.alloc(22);
  iconDirectory.writeUInt16LE(1, 2); // an icon
  iconDirectory.writeUInt16LE(1, 4); // of one image
  iconDirectory.writeUInt8(200, 6);
  iconDirectory.writeUInt8(150, 7);
  iconDirectory.writeUInt16LE(1, 10); // planes
  iconDirectory.writeUInt16LE(32, 12); // bits a pixel
  iconDirectory.writeUInt32LE(iconPng.length, 14);
  iconDirectory.writeUInt32LE(iconDirectory.length, 18);
  const icon = await writeFixture(fixtures, 'large.ico', Buffer.concat([iconDirectory, iconPng]));
  // A picture as large as a photo (over a megabyte, wider than 1024 pixels),
  // which the page first shows from a smaller drawing, then loads whole.
  const photo = await writeFixture(fixtures, 'photo.png', encodePng(gradient(2400, 1800, 0x2c)));
  // Its header claims a size whose pixels would not fit in memory.
  const hugeBitmap = encodeBmp(gradient(8, 8));
  hugeBitmap.writeInt32LE(60000, BMP_WIDTH_OFFSET);
  hugeBitmap.writeInt32LE(60000, BMP_HEIGHT_OFFSET);

  server = await serveFolder(pageFolder);
  const pages = { served: server.url, 'file://': fileUrlOf(pageFolder) };
  chromium = await startBrowser(browserKind);
  const opened = [];
  const openPage = async (where, options = {}) => {
    const tab = await TamarellPage.open(chromium.browser, chromium.downloads, pages[where], options);
    opened.push({ where, tab });
    return tab;
  };
  console.log(`${browserKind}: ${pages.served} and ${pages['file://']}`);

  // Each case starts on a fresh page, so that the selects hold their
  // defaults, chooses the picture (none keeps the sample frame), sets the
  // options, compares the preview with tamarell-cli --preview and the file
  // that Create downloads with tamarell-cli's. The file's name is part of
  // the page's promise only for the cartridge and the ExpLoader.
  const conversions = [
    { name: 'served: the sample frame, as is', where: 'served', picture: null, options: {}, file: 'border.ds.gba' },
    // A picture larger than the screen (a photo) starts covering it, with
    // the dither for photos.
    {
      name: 'served: a bitmap larger than the screen covers it, with the dither for photos', where: 'served',
      picture: bitmap, options: {}, expected: { fit: 'cover', dither: 'diffusion' }, file: 'border.ds.gba',
    },
    {
      name: 'file://: a bitmap, as is, through the Choose button', where: 'file://', how: 'button',
      picture: bitmap, options: { fit: 'none', dither: 'none' }, expected: {}, file: 'border.ds.gba',
    },
    {
      name: 'served: a bitmap, as is, through the original window\'s Select button', where: 'served', how: 'window',
      picture: bitmap, options: { fit: 'none', dither: 'none' }, expected: {}, file: 'border.ds.gba',
    },
    // The page converts any picture: as is, a PNG or JPEG picture gives what
    // tamarell-cli makes of it with --fit none (without it, the command line
    // takes bitmaps only, as the window does).
    {
      name: 'served: a PNG, as is', where: 'served', picture: png, options: { fit: 'none', dither: 'none' },
      file: 'border.ds.gba',
    },
    {
      name: 'file://: a JPEG, as is', where: 'file://', picture: jpeg, options: { fit: 'none', dither: 'none' },
      file: 'border.ds.gba',
    },
    {
      name: 'served: a PNG dropped on the page, for the ExpLoader, fitted whole, diffusion dither',
      where: 'served', how: 'drop', picture: png,
      options: { target: 'exploader', fit: 'contain', dither: 'diffusion' }, file: 'gbaframe.bmp',
    },
    {
      name: 'served: a JPEG on the cartridge, fitted whole, ordered dither', where: 'served', picture: jpeg,
      options: { fit: 'contain', dither: 'ordered' }, file: 'border.ds.gba',
    },
    {
      name: 'file://: a bitmap on the cartridge, covering, two frames', where: 'file://',
      picture: bitmap, options: { fit: 'cover', frames: '2' }, file: 'border.ds.gba',
    },
    // The web edition compresses its PNG files in its own way, so only their
    // pixels must agree; and it chooses palettes without libimagequant, so
    // a palette loader's file must be one that loader shows, of the size
    // tamarell-cli's has.
    {
      name: 'served: a PNG for TWiLight Menu++, stretched', where: 'served', picture: png,
      options: { target: 'twilight', fit: 'stretch' }, expected: { target: 'twilight', fit: 'stretch', dither: 'diffusion' },
      file: null, same: 'pixels',
    },
    {
      name: 'served: a bitmap for GBARunner2, ordered dither', where: 'served', picture: bitmap,
      options: { target: 'gbarunner2', fit: 'none', dither: 'ordered' }, file: null, same: 'loader',
    },
    {
      name: 'file://: a PNG for GBARunner3, covering', where: 'file://', picture: png,
      options: { target: 'gbarunner3', fit: 'cover' }, expected: { target: 'gbarunner3', fit: 'cover', dither: 'diffusion' },
      file: null, same: 'loader',
    },
    {
      name: 'served: a bitmap for AKMenu-Next, stretched, diffusion dither', where: 'served', picture: bitmap,
      options: { target: 'akmenu', fit: 'stretch', dither: 'diffusion' }, file: null,
    },
    // The kinds the browser decodes besides JPEG and PNG. The GIF's first
    // frame only, its transparent ring on the chosen background.
    {
      name: 'served: a GIF, fitted whole, on a background of its own', where: 'served', picture: gif,
      options: { fit: 'contain', background: '#3366cc' },
      expected: { fit: 'contain', background: '#3366cc', dither: 'diffusion' }, file: 'border.ds.gba',
    },
    {
      name: 'file://: a WebP for the ExpLoader, covering, diffusion dither', where: 'file://', picture: webp,
      options: { target: 'exploader', fit: 'cover', dither: 'diffusion' }, file: 'gbaframe.bmp',
    },
    // A photo turned by its EXIF orientation stands upright on both.
    {
      name: 'served: a JPEG turned by its EXIF orientation, fitted whole', where: 'served', picture: turned,
      options: { fit: 'contain' }, expected: { fit: 'contain', dither: 'diffusion' }, file: 'border.ds.gba',
    },
    // A photo tagged with a colour profile shows in sRGB on both, within
    // what two colour engines differ by; the same photo untagged is far.
    {
      name: 'served: a JPEG tagged with a colour profile, fitted whole', where: 'served', picture: tagged,
      untagged: jpeg, options: { fit: 'contain' }, expected: { fit: 'contain', dither: 'diffusion' },
      file: 'border.ds.gba', same: 'profile',
    },
    {
      name: 'file://: a JPEG tagged with a colour profile, for TWiLight Menu++, covering', where: 'file://',
      picture: tagged, untagged: jpeg, options: { target: 'twilight', fit: 'cover' },
      expected: { target: 'twilight', fit: 'cover', dither: 'diffusion' }, file: null, same: 'profile',
    },
    {
      name: 'served: a GIF named without an extension, as is, dropped', where: 'served', how: 'drop',
      picture: unnamed, options: { fit: 'none', dither: 'none' }, file: 'border.ds.gba',
    },
    {
      name: 'file://: an icon holding a PNG image, fitted whole', where: 'file://', picture: icon,
      options: { fit: 'contain' }, file: 'border.ds.gba',
    },
    {
      name: 'served: a photo-sized PNG, first shown from a smaller drawing, covering', where: 'served',
      picture: photo, options: {}, expected: { fit: 'cover', dither: 'diffusion' }, file: 'border.ds.gba',
    },
  ];
  for (const conversion of conversions) {
    await check(conversion.name, async () => {
      let note = null;
      const expected = await expectedConversion(conversion.picture, conversion.expected ?? conversion.options);
      const tab = await openPage(conversion.where);
      if (conversion.picture) await tab.choosePicture(conversion.picture, conversion.how);
      await tab.setOptions(conversion.options);
      // AKMenu-Next keeps its border in a menu theme's folder, named on the page.
      if (conversion.options.target === 'akmenu') await tab.setTheme('zelda');
      const comparePreview = {
        loader: assertNearPixels, profile: assertProfileColours,
      }[conversion.same] ?? assertSamePixels;
      const previewNote = comparePreview(await tab.previewPixels(), expected.preview,
        'the preview against tamarell-cli --preview');
      const download = await tab.create();
      if (conversion.file) assertEqual(download.name, conversion.file, 'the downloaded file\'s name');
      if (conversion.same === 'profile') {
        // Both must have converted: the untagged photo is many steps away.
        const untagged = await expectedConversion(conversion.untagged, conversion.expected ?? conversion.options);
        const ignored = stepsApart(untagged.preview, expected.preview, 'the untagged photo\'s preview');
        if (!(ignored.mean >= PROFILE_IGNORED_MEAN_STEPS)) {
          throw new Error(`tamarell-cli shows the tagged photo ${ignored.mean.toFixed(2)} steps from the untagged ` +
            `one on average: the profile changes too little to tell (at least ${PROFILE_IGNORED_MEAN_STEPS})`);
        }
        // A PNG file holds what was shown; a cartridge its 15-bit colours,
        // which the preview already compared.
        if (download.name.endsWith('.png')) {
          assertProfileColours(decodePng(download.bytes), decodePng(expected.bytes), `${download.name}'s pixels`);
        } else {
          assertEqual(download.bytes.length, expected.bytes.length, `${download.name}'s size`);
        }
        note = `${previewNote}; the untagged photo ${ignored.mean.toFixed(2)} steps away on average`;
      } else if (conversion.same === 'pixels') {
        assertSamePixels(decodePng(download.bytes), decodePng(expected.bytes), `${download.name}'s pixels`);
      } else if (conversion.same === 'loader') {
        const { target } = conversion.options;
        assertEqual(download.bytes.length, expected.bytes.length, `${download.name}'s size`);
        await assertLoaderShows(download, target);
        const difference = meanColourDifference(
          decodePaletteBorder(target, download.bytes), decodePaletteBorder(target, expected.bytes));
        if (!(difference <= PALETTE_TOLERANCE)) {
          throw new Error(`${download.name}'s colours differ from tamarell-cli's by ${difference.toFixed(2)} ` +
            `5-bit steps on average (at most ${PALETTE_TOLERANCE} allowed)`);
        }
        note = `colours ${difference.toFixed(2)} 5-bit steps from tamarell-cli's on average`;
      } else {
        assertSameBytes(download.bytes, expected.bytes, `${download.name}`);
        // The command line the page shows makes the same file.
        const command = await tab.command();
        const shown = await shownCommandFile(command, conversion.picture);
        assertSameBytes(shown.bytes, download.bytes, `${command}'s ${shown.name} against the page's`);
        note = command;
      }
      assertEqual(await tab.errorShown(), null, 'the error box after Create');
      if (conversion.picture) {
        const name = path.basename(conversion.picture);
        const shown = await tab.page.$eval('#picture-name', (line) => line.textContent);
        if (!shown.includes(name)) throw new Error(`the picture's line says ${JSON.stringify(shown)}, not its name ${name}`);
      }
      await tab.close();
      return note;
    });
  }

  // A phone's photo, over a megabyte: the page shows a first look at it,
  // decoded small, before the whole picture is decoded. That first look
  // must stand upright and come in sRGB as the whole picture does: a JPEG
  // whose EXIF orientation turns it a quarter and whose profile swaps red
  // and green, with red running across the stored picture and green down,
  // shown sideways or unconverted, would be many steps from the page's
  // final preview.
  const largePhoto = await (async () => {
    const tab = await openPage('served');
    const base64 = await tab.page.evaluate(async (width, height) => {
      const canvas = new OffscreenCanvas(width, height);
      const context = canvas.getContext('2d');
      const image = context.createImageData(width, height);
      let noise = 777;
      for (let y = 0, at = 0; y < height; y++) {
        for (let x = 0; x < width; x++, at += 4) {
          noise = (noise * 1103515245 + 12345) & 0x7fffffff;
          image.data[at] = (x * 255) / width;
          image.data[at + 1] = (y * 255) / height;
          image.data[at + 2] = 40 + ((noise >> 16) & 63);  // grain, so that the file is a photo's size
          image.data[at + 3] = 255;
        }
      }
      context.putImageData(image, 0, 0);
      const bytes = new Uint8Array(await (await canvas.convertToBlob({ type: 'image/jpeg', quality: 0.95 })).arrayBuffer());
      let text = '';
      for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
      return btoa(text);
    }, 3200, 2400);
    await tab.close();
    // The encoder tags its file with its own sRGB profile: that profile
    // gives way to the swapped one.
    const stored = withoutIccSegments(Buffer.from(base64, 'base64'));
    const app0End = stored[3] === 0xe0 ? 4 + stored.readUInt16BE(4) : 2;
    const file = Buffer.concat([stored.subarray(0, 2), Buffer.from([0xff, 0xe1, 0, exif.length + 2]), exif,
      stored.subarray(2, app0End), jpegIccSegment(swappedPrimariesProfile()), stored.subarray(app0End)]);
    if (file.length <= 1 << 20) throw new Error(`the photo-sized JPEG is only ${file.length} bytes`);
    return writeFixture(fixtures, 'turned-tagged-photo.jpg', file);
  })();
  for (const where of ['served', 'file://']) {
    await check(`${where}: a photo-sized JPEG, turned and tagged, first shown decoded small, upright and in sRGB`, async () => {
      const tab = await openPage(where);
      // Without the dither for photos, whose pattern would spread a level's
      // difference between the two colour engines.
      await tab.setOption('dither', 'none');
      // Every preview the page puts on its canvas, in order.
      await tab.page.evaluate(() => {
        const put = CanvasRenderingContext2D.prototype.putImageData;
        window.tamarellPreviews = [];
        CanvasRenderingContext2D.prototype.putImageData = function (image, ...rest) {
          if (this.canvas.id === 'preview') {
            let text = '';
            for (let i = 0; i < image.data.length; i += 0x8000) {
              text += String.fromCharCode(...image.data.subarray(i, i + 0x8000));
            }
            window.tamarellPreviews.push({ width: image.width, height: image.height, rgba: btoa(text) });
          }
          return put.call(this, image, ...rest);
        };
      });
      await tab.choosePicture(largePhoto);
      const previews = (await tab.page.evaluate(() => window.tamarellPreviews))
        .map(({ width, height, rgba }) => ({ width, height, rgba: Buffer.from(rgba, 'base64') }));
      if (previews.length < 2) throw new Error(`the page showed ${previews.length} preview(s), not a first look first`);
      // Where the browser decodes a JPEG small (ImageDecoder), the first
      // look shows before the whole picture's decode begins.
      const order = await tab.page.evaluate(() => {
        const [shown] = performance.getEntriesByName('tamarell-first-preview', 'measure');
        const [whole] = performance.getEntriesByName('tamarell-browser-decode', 'measure');
        return { decoder: typeof ImageDecoder === 'function', shown: shown && shown.startTime + shown.duration,
          whole: whole?.startTime };
      });
      if (order.decoder && !(order.shown <= order.whole)) {
        throw new Error(`the first look showed at ${order.shown} ms, not before the whole picture's decode began ` +
          `at ${order.whole} ms`);
      }
      const final = await tab.previewPixels();
      const first = stepsApart(previews[0], final, 'the first look against the final preview');
      if (first.mean > FIRST_LOOK_MEAN_STEPS) {
        throw new Error(`the first look is ${first.mean.toFixed(2)} steps from the final preview on average ` +
          `(at most ${FIRST_LOOK_MEAN_STEPS})`);
      }
      // The final preview is the whole picture's, as tamarell-cli shows it.
      const expected = await expectedConversion(largePhoto, { fit: 'cover', dither: 'none' });
      const finalNote = assertProfileColours(final, expected.preview, 'the preview against tamarell-cli --preview');
      await tab.close();
      return `the first look ${first.mean.toFixed(2)} steps from the final preview on average; the final ${finalNote}`;
    });
  }

  // Each Make choice says where its file goes on the SD card: the place
  // tamarell-cli --sd-root writes it to on a card without settings (a theme
  // folder stands as "<your theme>"), in Make's line, in the window's third
  // step and, after Create, in the live region with the downloaded name.
  // Each answer alone: the download is its file, at the place tamarell-cli
  // --sd-root writes it on an empty card (in a ZIP laid out as the card, or
  // alone for a file at the card's top), and the words beside the button
  // name that place.
  await check('served: each answer alone downloads its file where tamarell-cli --sd-root puts it, and says where', async () => {
    const tab = await openPage('served');
    const targets = await tab.page.$$eval('#answers input', (boxes) => boxes.map((box) => box.value));
    if (targets.length < 6) throw new Error(`the question has ${targets.length} answers: ${targets.join(', ')}`);
    const theme = 'theme-on-card';
    for (const target of targets.filter((word) => word !== 'cartridge')) {
      const card = await mkdtemp(path.join(work, `card-${target}-`));
      // A theme is named for the loader that has them, and must be on the card.
      const themed = target === 'akmenu' ? ['--theme', theme] : [];
      if (themed.length) await mkdir(path.join(card, '_nds', 'akmenunext', 'ui', theme), { recursive: true });
      const run = await runCli(cli, ['--sd-root', card, '--target', target, ...themed, bitmap]);
      if (run.code !== 0) throw new Error(`tamarell-cli --sd-root for ${target} failed: ${run.stderr.trim()}`);
      const written = [...(await filesBelow(card)).keys()];
      assertEqual(written.length, 1, `files tamarell-cli wrote for ${target} (${written.join(', ')})`);
      await tab.setOption('target', target);
      if (themed.length) await tab.setTheme(theme);
      const download = await tab.create();
      const folder = written[0].slice(0, written[0].lastIndexOf('/') + 1);
      if (folder) {
        assertEqual(`${download.zip} ${download.path}`, `tamarell-sd-card.zip ${written[0]}`, `${target}: the download`);
      } else {
        assertEqual(download.name, written[0], `${target}: the download, one file at the card's top`);
      }
      const steps = await tab.page.$eval('#steps', (box) => box.textContent);
      // The setting each loader reads that decides whether (or which) border it shows.
      const setting = { twilight: 'GBA_BORDER', gbarunner2: 'frame and centerMask', gbarunner3: 'borderImage',
        exploader: 'SignDir', akmenu: 'uiName' }[target];
      if (setting && !steps.split('Check: ').slice(1).some((part) => part.includes(setting))) {
        throw new Error(`${target}: beside the button the page names no ${setting}: ${JSON.stringify(steps)}`);
      }
      const place = folder ? `/${folder}` : 'the top folder (/)';
      if (!steps.includes(place) || (folder && !steps.includes('Unpack tamarell-sd-card.zip at the top of the SD card'))) {
        throw new Error(`${target}: beside the button the page says ${JSON.stringify(steps)}, not ${place}`);
      }
      const said = await tab.status();
      if (!said.startsWith(`Downloaded "${download.zip ?? download.name}"`)) {
        throw new Error(`${target}: after the download the live region says ${JSON.stringify(said)}`);
      }
    }
    // The original window keeps its own words, for the cartridge.
    const steps = await tab.page.$$eval('#panel .step', (lines) => lines.map((line) => line.textContent));
    assertEqual(steps[2], '3. Flash "border.ds.gba" to your flash cart', 'the window\'s third step');
    assertEqual(steps.length, 5, 'the window\'s steps');
    await tab.close();
  });

  // Two frames are for the cartridge only: with the cartridge and a
  // loader ticked, one download holds the cartridge's two frames (its
  // dither left out) and the loader's one, dithered; the two command lines
  // the page shows make the same files.
  await check('served: two frames make the cartridge\'s file, and the loader beside it gets one', async () => {
    const tab = await openPage('served');
    await tab.choosePicture(bitmap);
    await tab.tickAnswers(['cartridge', 'twilight']);
    await tab.setOptions({ fit: 'cover', dither: 'ordered', frames: '2' });
    const download = await tab.create();
    if (!download.entries) throw new Error(`the download is one file, ${download.name}`);
    const command = await tab.command();
    assertEqual(command.split('\n').length, 2, `the command lines ${JSON.stringify(command)}`);
    if (!command.split('\n')[0].includes('--frames 2') || command.split('\n')[0].includes('--dither')) {
      throw new Error(`the cartridge's command line ${command.split('\n')[0]}`);
    }
    const shown = await shownCommandFile(command, bitmap);
    assertEqual([...download.entries.keys()].sort().join(' '), [...shown.files.keys()].sort().join(' '),
      'the ZIP\'s entries against the command lines\' files');
    for (const [name, bytes] of download.entries) {
      if (name.endsWith('.png')) assertSamePixels(decodePng(bytes), decodePng(shown.files.get(name)), `${name}'s pixels`);
      else assertSameBytes(bytes, shown.files.get(name), name);
    }
    await tab.close();
    return command.replaceAll('\n', '; ');
  });

  // open_agb_firm frames on the 3DS top screen: 400 x 240, the game at
  // (80, 40). A picture zoomed and moved there gives a 5:3 crop, and the
  // border.bgr of the ZIP, and of "Write to SD card..." on a card that has
  // open_agb_firm, are the shown command's bytes; the page's report on that
  // card is tamarell-cli's, its config.ini read.
  const wide = await writeFixture(fixtures, 'wide.png', encodePng(gradient(800, 600, 0x3c)));
  await check('served: a picture framed at 5:3 for open_agb_firm gives the shown command\'s border.bgr, in the ZIP and on the card', async () => {
    const tab = await openPage('served');
    await tab.tickAnswers(['open_agb_firm']);
    await tab.choosePicture(wide);
    const screen = await tab.page.evaluate(() => {
      const canvas = document.querySelector('#screen');
      const box = canvas.parentElement.getBoundingClientRect();
      const game = document.querySelector('#game-area').getBoundingClientRect();
      return { width: canvas.width, height: canvas.height, shape: box.width / box.height,
        game: [(game.left - box.left) / box.width * 400, (game.top - box.top) / box.height * 240,
          game.width / box.width * 400, game.height / box.height * 240].map(Math.round),
        heading: document.querySelector('#framing-heading').textContent };
    });
    assertEqual(`${screen.width} x ${screen.height}`, '400 x 240', 'the screen framed');
    assertEqual(Math.abs(screen.shape - 5 / 3) < 0.01, true, `the enlarged screen's shape ${screen.shape}`);
    assertEqual(screen.game.join(','), '80,40,240,160', 'the game\'s place on the enlarged screen');
    assertEqual(screen.heading, 'What the 3DS top screen shows', 'the heading over the screen');
    await tab.busyAction(() => tab.page.click('#zoom-in'));
    await tab.dragPicture(-60, 30);
    const command = await tab.command();
    const crop = /--crop (\d+),(\d+),(\d+),(\d+)/.exec(command);
    if (!crop) throw new Error(`no --crop in ${command}`);
    const [, , , w, h] = crop.map(Number);
    if (Math.abs(w / h - 5 / 3) > 0.02 || w >= 800) throw new Error(`the crop is not a zoomed 5:3 part: ${command}`);
    const download = await tab.create();
    assertEqual(`${download.zip} ${download.path}`, 'tamarell-sd-card.zip 3ds/open_agb_firm/border.bgr', 'the download');
    assertEqual(download.bytes.length, 400 * 240 * 3, 'border.bgr\'s size');
    const shown = await shownCommandFile(command, wide);
    assertEqual(shown.path, '3ds/open_agb_firm/border.bgr', `what ${command} writes`);
    assertSameBytes(download.bytes, shown.bytes, 'the ZIP\'s border.bgr against the shown command\'s');
    const steps = await tab.page.$eval('#steps', (box) => box.textContent);
    if (!steps.includes('/3ds/open_agb_firm/') || !steps.includes('scaler') || !steps.includes('[video]')) {
      throw new Error(`beside the button the page says ${JSON.stringify(steps)}`);
    }
    assertEqual(await tab.page.$eval('#shape-note', (note) => note.hidden), true, 'the note on two shapes, for one');

    if (!await tab.page.evaluate(() => typeof window.showDirectoryPicker === 'function')) {
      await tab.close();
      return `${command}; no File System Access API in this browser`;
    }
    const config = '[general]\nuseSavesFolder=true\n\n[video]\nscaler=matrix\n';
    const place = await mkdtemp(path.join(work, 'card-3ds-'));
    await mkdir(path.join(place, 'card', '3ds', 'open_agb_firm'), { recursive: true });
    await writeFile(path.join(place, 'card', '3ds', 'open_agb_firm', 'config.ini'), config);
    await makeTestCard(tab, [['3ds/open_agb_firm/config.ini', config]]);
    await writeOnTestCard(tab);
    const onCard = {
      border: await readTestCardFile(tab, '3ds/open_agb_firm/border.bgr'),
      config: (await readTestCardFile(tab, '3ds/open_agb_firm/config.ini')).toString('utf8'),
    };
    assertSameBytes(onCard.border, shown.bytes, 'the card\'s border.bgr against the shown command\'s');
    assertEqual(onCard.config, config, 'config.ini on the card, left as it was');
    // tamarell-cli on a copy of the card, for the loaders it finds there,
    // with the shown command's crop.
    const run = await runCli(cli, ['--sd-root', 'card', '--crop', crop.slice(1).join(','), wide], { cwd: place });
    if (run.code !== 0) throw new Error(`tamarell-cli --sd-root on the card failed: ${run.stderr.trim()}`);
    const lines = await tab.page.$eval('#sd-result', (result) => result.innerText.trim().split('\n'));
    assertEqual(lines.slice(0, -1).join('\n'), run.stdout.trim(), 'the page\'s report on the card against tamarell-cli\'s');
    if (!lines.join('\n').includes('scaler')) throw new Error(`the report names no scaler: ${lines.join(' | ')}`);
    await tab.close();
    return command;
  });

  // Framed on the 3DS top screen alone, then written on a card whose first
  // loader is a DS one: the card's border.bgr is the ZIP's, the framing as
  // it was, and TWiLight Menu++ takes it in its own shape.
  await check('served: framed for open_agb_firm, a card that holds TWiLight Menu++ first gets the ZIP\'s border.bgr', async () => {
    const tab = await openPage('served');
    await tab.tickAnswers(['open_agb_firm']);
    await tab.choosePicture(wide);
    await tab.busyAction(() => tab.page.click('#zoom-in'));
    await tab.dragPicture(-45, 20);
    const download = await tab.create();
    assertEqual(download.path, '3ds/open_agb_firm/border.bgr', 'the download');
    if (!await tab.page.evaluate(() => typeof window.showDirectoryPicker === 'function')) {
      await tab.close();
      return 'no File System Access API in this browser';
    }
    await makeTestCard(tab, [['_nds/TWiLightMenu/settings.ini', ''], ['3ds/open_agb_firm/config.ini', '[video]\nscaler=none\n']]);
    await writeOnTestCard(tab);
    const border = await readTestCardFile(tab, '3ds/open_agb_firm/border.bgr');
    assertSameBytes(border, download.bytes, 'the card\'s border.bgr against the ZIP\'s');
    const lines = await tab.page.$eval('#sd-result', (result) => result.innerText.trim().split('\n'));
    if (!lines[0].startsWith('TWiLight Menu++ (found by ')) throw new Error(`the card's first loader: ${lines.join(' | ')}`);
    await tab.close();
  });

  // A DS loader and open_agb_firm ticked: the framing is for the first in
  // the core's order (the DS's 4:3), a line says how the 3DS border takes
  // it, and the ZIP's two files are those of the command shown.
  await check('served: TWiLight Menu++ and open_agb_firm framed together: both files are the shown command\'s', async () => {
    const tab = await openPage('served');
    await tab.tickAnswers(['twilight', 'open_agb_firm']);
    await tab.choosePicture(wide);
    const size = await tab.page.$eval('#screen', (canvas) => `${canvas.width} x ${canvas.height}`);
    assertEqual(size, '256 x 192', 'the screen framed for TWiLight Menu++ first');
    const note = await tab.page.$eval('#shape-note', (line) => (line.hidden ? null : line.textContent));
    assertEqual(note, 'The border for the 3DS top screen keeps this framing\'s centre and height.', 'the note on two shapes');
    await tab.busyAction(() => tab.page.click('#zoom-in'));
    await tab.dragPicture(50, -20);
    const command = await tab.command();
    if (!/--crop \d+,\d+,\d+,\d+/.test(command) || !command.includes('twilight,open_agb_firm')) {
      throw new Error(`the command shown is ${command}`);
    }
    const download = await tab.create();
    if (!download.entries) throw new Error(`the download is one file, ${download.name}`);
    const shown = await shownCommandFile(command, wide);
    assertEqual([...download.entries.keys()].sort().join(' '), [...shown.files.keys()].sort().join(' '),
      'the ZIP\'s entries against the command\'s files');
    for (const [name, bytes] of download.entries) {
      if (name.endsWith('.png')) assertSamePixels(decodePng(bytes), decodePng(shown.files.get(name)), `${name}'s pixels`);
      else assertSameBytes(bytes, shown.files.get(name), name);
    }
    // Unticked, the 3DS is framed alone: the screen takes its shape.
    await tab.tickAnswers(['open_agb_firm']);
    const alone = await tab.page.$eval('#screen', (canvas) => `${canvas.width} x ${canvas.height}`);
    assertEqual(alone, '400 x 240', 'the screen for open_agb_firm alone');
    assertEqual(await tab.page.$eval('#shape-note', (line) => line.hidden), true, 'the note for one shape');
    await tab.close();
    return command;
  });

  // The core refuses by a rule and its fields, and the page words every
  // rule from its own table (words.js): in the page's words, never the
  // command line's options. A second core in the page is asked for the
  // rules and refuses a loader's file of two frames.
  await check('served: the page words every rule the core refuses by, and a refusal reaches it as its rule', async () => {
    const tab = await openPage('served');
    const result = await tab.page.evaluate(async () => {
      const core = await openTamarellCore();
      const fields = { loader: 'Some Loader', target: 'some', name: 'NAME', path: 'PATH', folder: 'FOLDER', choices: [] };
      const worded = core.choices.refusalRules.map((rule) => [rule, rule in REFUSAL_WORDS,
        refusalText({ rule, ...fields }, core.choices)]);
      core.start();
      let refused = null;
      try {
        core.render({ target: core.choices.targets[1].word, fit: core.choices.fits[0].word,
          dither: core.choices.dithers[0].word, frames: '2' });
      } catch (error) {
        refused = { core: error instanceof CoreError, refusal: error.refusal, text: errorText(error, core.choices) };
      }
      return { worded, refused };
    });
    if (result.worded.length < 10) throw new Error(`the core names ${result.worded.length} rules`);
    for (const [rule, inTable, text] of result.worded) {
      if (!inTable) throw new Error(`the page has no words for the rule ${rule}`);
      if (/--[a-z]/.test(text) || !text.endsWith('.')) throw new Error(`${rule} is worded ${JSON.stringify(text)}`);
    }
    assertEqual(result.refused?.core, true, 'a refusal thrown as the core\'s');
    assertEqual(result.refused?.refusal?.rule, 'TwoFramesForLoader', 'the rule of a loader\'s file of two frames');
    assertEqual(result.refused.text, 'Two frames are for the flash cartridge: a loader\'s border file holds one frame.',
      'the page\'s words for it');
    await tab.close();
    return `${result.worded.length} rules`;
  });

  // AVIF is the browser's alone: its flat colour must reach the core, as
  // the same colour in a PNG does through tamarell-cli.
  await check('file://: an AVIF picture is read by the browser and shown, with its name and size', async () => {
    const flat = await writeFixture(fixtures, 'flat.png', encodePng({
      width: 64, height: 48, rgb: Buffer.from(Array.from({ length: 64 * 48 }, () => [200, 100, 40]).flat()),
    }));
    const expected = await expectedConversion(flat, { fit: 'stretch' });
    const tab = await openPage('file://');
    await tab.setOption('fit', 'stretch');
    await tab.choosePicture(avif);
    assertEqual(await tab.errorShown(), null, 'the error box');
    assertNearPixels(await tab.previewPixels(), expected.preview, 'the preview against the same colour as a PNG');
    const { size } = await import('node:fs').then((fs) => fs.promises.stat(avif));
    const said = await tab.status();
    if (!said.startsWith('Loaded flat.avif (') || !said.includes(size < 1024 ? `${size} bytes` : 'KB')) {
      throw new Error(`after the load the live region says ${JSON.stringify(said)}`);
    }
    await tab.close();
  });

  // A HEIC photo (its first bytes say so, whatever its name) is a kind this
  // browser cannot decode: the message names the file and says what to do.
  await check('served: a HEIC photo gets a message naming it that says to save it as JPEG or PNG', async () => {
    const box = Buffer.alloc(24);
    box.writeUInt32BE(24, 0);
    box.write('ftypheic', 4, 'latin1');
    box.write('mif1heic', 16, 'latin1');
    const heic = await writeFixture(fixtures, 'IMG_0001.HEIC', Buffer.concat([box, Buffer.alloc(200)]));
    const tab = await openPage('served');
    await tab.choosePicture(heic);
    const shown = await tab.errorShown();
    if (!shown?.startsWith('IMG_0001.HEIC: HEIC pictures cannot be read by this browser') || !shown.includes('JPEG or PNG') ||
        !shown.includes('Most Compatible') || !shown.includes('File > Export > JPEG')) {
      throw new Error(`the error box shows ${JSON.stringify(shown)}`);
    }
    assertEqual(await tab.status(), shown, 'the live region after the error');
    await tab.dismissError();
    await tab.close();
  });

  // Framing: a drag, the wheel and the slider choose a crop; the command
  // line shown makes the file Create downloads, from a picture whose name
  // the shell must be given quoted.
  const oddName = await writeFixture(fixtures, "my photo's -$x.png", encodePng(gradient(640, 400, 0x77)));
  for (const where of ['served', 'file://']) {
    await check(`${where}: a dragged and zoomed picture, its command line against Create`, async () => {
      const tab = await openPage(where);
      await tab.choosePicture(oddName);
      assertEqual(await tab.page.$eval('#fit', (select) => select.value), 'cover', 'the fit of a large picture');
      const unframed = await tab.command();
      assertEqual(unframed.includes('--crop'), false, `${unframed} before any framing`);
      await tab.setOption('dither', 'ordered');
      await tab.wheelPicture(-400, 40, 20);
      const zoomed = await tab.command();
      await tab.dragPicture(-90, 45);
      const command = await tab.command();
      const crop = /--crop (\d+),(\d+),(\d+),(\d+)/.exec(command);
      if (!crop) throw new Error(`no --crop in ${command}`);
      const [x, y, w, h] = crop.slice(1).map(Number);
      if (!(w < 533 && h < 400)) throw new Error(`the wheel did not zoom in: ${command}`);
      if (command === zoomed) throw new Error(`the drag did not move the crop: ${command}`);
      if (x + w > 640 || y + h > 400) throw new Error(`the crop leaves the picture: ${command}`);
      assertEqual(command.endsWith(` '${path.basename(oddName).replaceAll("'", "'\\''")}'`), true,
        `${command} names the picture quoted`);
      const download = await tab.create();
      const shown = await shownCommandFile(command, oddName);
      assertSameBytes(shown.bytes, download.bytes, `${command}'s ${shown.name} against the page's`);
      assertSamePixels(await tab.previewPixels(),
        (await expectedConversion(oddName, { fit: 'cover', crop: `${x},${y},${w},${h}`, dither: 'ordered' })).preview,
        'the preview after framing against tamarell-cli --preview');

      // The arrow keys move the picture as a drag does: right moves it
      // right, so the screen shows more of its left.
      await tab.page.focus('#screen');
      await tab.busyAction(() => tab.page.keyboard.press('ArrowRight'));
      const moved = /--crop (\d+),(\d+),/.exec(await tab.command());
      assertEqual(moved && Number(moved[1]) < x && Number(moved[2]) === y, true,
        `the crop after ArrowRight from ${x},${y}: ${await tab.command()}`);
      const dragged = /--crop (\d+),/.exec((await tab.dragPicture(30, 0), await tab.command()));
      assertEqual(dragged && Number(dragged[1]) < Number(moved[1]), true,
        `the crop after a drag to the right from ${moved[1]}: ${await tab.command()}`);

      // Zoom out, press by press, to the whole cover again; Reset forgets the crop.
      let presses = 0;
      while (!(await tab.page.$eval('#zoom-out', (button) => button.disabled)) && presses < 20) {
        await tab.busyAction(() => tab.page.click('#zoom-out'));
        presses++;
      }
      assertEqual(await tab.page.$eval('#zoom-value', (value) => value.textContent), '1×', 'the zoom shown zoomed out');
      const out = /--crop \d+,\d+,(\d+),(\d+)/.exec(await tab.command());
      // Cover's part of 640 x 400 is 533.3 x 400.
      assertEqual(out && `${out[1]}x${out[2]}`, '533x400', 'the crop zoomed all the way out');
      await tab.busyAction(() => tab.page.click('#reset-framing'));
      assertEqual((await tab.command()).includes('--crop'), false, 'the command after Reset');
      assertEqual(await tab.errorShown(), null, 'the error box after framing');
      await tab.close();
    });
  }

  await check('served: the before/after toggle shows the fitted picture, then the DS\'s colours again', async () => {
    const tab = await openPage('served');
    await tab.choosePicture(png);
    await tab.setOption('dither', 'diffusion');
    await tab.openMore();
    const screenPixels = () => tab.page.$eval('#screen', (canvas) =>
      Array.from(canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data));
    const after = await screenPixels();
    await tab.page.click('#before-after');
    const before = await screenPixels();
    // The DS shows 32 levels a channel, the game's part too (the overlay
    // marks it, not the pixels); the fitted picture has more.
    const levels = new Set(Array.from({ length: 32 }, (_, v) => Math.floor((v * 255 + 15) / 31)));
    const ds = (bytes) => bytes.every((byte, i) => i % 4 === 3 || levels.has(byte));
    assertEqual(ds(after), true, 'the screen shows the DS\'s colours');
    assertEqual(ds(before), false, 'before, the screen shows the fitted picture\'s own colours');
    await tab.page.click('#before-after');
    assertEqual(JSON.stringify(await screenPixels()) === JSON.stringify(after), true, 'after again');
    await tab.close();
  });

  await check('served: the timing marks for ready and for Create', async () => {
    const tab = await openPage('served');
    await tab.create();
    const marks = await tab.page.evaluate(() => ({
      ready: performance.getEntriesByName('tamarell-ready', 'mark').length,
      create: performance.getEntriesByName('tamarell-create', 'measure').length,
    }));
    assertEqual(marks.ready, 1, 'tamarell-ready marks');
    assertEqual(marks.create, 1, 'tamarell-create measures after one Create');
    await tab.close();
  });

  // A picture that does not load shows tamarell-cli's own message, and the
  // page keeps the picture it had: Create afterwards still makes the bitmap's
  // cartridge.
  const broken = [
    { name: 'a truncated bitmap', file: 'truncated.bmp', bytes: bitmapBytes.subarray(0, 1000) },
    { name: 'a bitmap cut inside its header', file: 'header.bmp', bytes: bitmapBytes.subarray(0, 20) },
    { name: 'an empty bitmap', file: 'empty.bmp', bytes: Buffer.alloc(0) },
    // The page reads kinds the command line does not (AVIF, and HEIC where
    // the browser decodes it), so its list of kinds is longer.
    {
      name: 'a file of an unknown kind', file: 'notes.txt', bytes: Buffer.from('not a picture\n'),
      startsAs: 'notes.txt: Unknown kind of picture; the kinds read are ',
    },
    { name: 'a bitmap that claims 60000 x 60000 pixels', file: 'huge.bmp', bytes: hugeBitmap },
    { name: 'a truncated PNG', file: 'truncated.png', bytes: pngBytes.subarray(0, 200) },
    { name: 'a PNG that claims 9000 x 8000 pixels', file: 'large.png', bytes: withPngSize(pngBytes, 9000, 8000) },
    { name: 'a PNG that claims 30000 x 30000 pixels', file: 'huge.png', bytes: withPngSize(pngBytes, 30000, 30000) },
    // The browser decodes JPEG pictures and gives no reason when it cannot,
    // so tamarell-cli's message (the JPEG library's error number) is out of
    // the page's reach: it must say something on one line all the same.
    { name: 'a truncated GIF', file: 'truncated.gif', bytes: gifBytes.subarray(0, 300) },
    { name: 'a WebP cut after its header', file: 'cut.webp', bytes: (await readFile(webp)).subarray(0, 40) },
    // A file cut short is refused by the core from its bytes, before any
    // browser decodes it: the same words as tamarell-cli's in every browser.
    { name: 'a truncated JPEG', file: 'truncated.jpg', bytes: Buffer.from([0xff, 0xd8, 0xff, 0xe0, 0x00, 0x10]) },
    { name: 'a JPEG cut short in its image data', file: 'cut.jpg', bytes: jpegBytes.subarray(0, jpegBytes.length >> 1) },
    { name: 'a JPEG without its last bytes', file: 'end.jpg', bytes: jpegBytes.subarray(0, jpegBytes.length - 2) },
    { name: 'a PNG cut short in its image data', file: 'cut.png', bytes: pngBytes.subarray(0, pngBytes.length - 20) },
  ];
  const bitmapCartridge = await expectedConversion(bitmap, { fit: 'cover', dither: 'diffusion' });
  for (const where of ['served', 'file://']) {
    const tab = await openPage(where);
    await check(`${where}: a bitmap is chosen before the broken files`, () => tab.choosePicture(bitmap));
    for (const failure of broken) {
      const says = failure.anyMessage ? 'a message of one line' : 'tamarell-cli\'s message';
      await check(`${where}: ${failure.name} shows ${says}`, async () => {
        const file = await writeFixture(fixtures, failure.file, failure.bytes);
        // The page knows a file by its name alone, so tamarell-cli is given
        // the name alone too: both name the file in their messages.
        const message = await expectedError([failure.file], { cwd: fixtures });
        try {
          await tab.choosePicture(file);
          const shown = await tab.errorShown();
          if (failure.startsAs) {
            assertEqual(message.startsWith(failure.startsAs), true, `tamarell-cli's message ${JSON.stringify(message)}`);
            assertEqual(shown.startsWith(failure.startsAs) && !shown.includes('\n'), true,
              `the error box's text ${JSON.stringify(shown)}`);
          } else if (!failure.anyMessage) {
            assertEqual(shown, message, 'the error box\'s text');
          } else if (!shown || !shown.trim() || shown.includes('\n')) {
            throw new Error(`the error box shows ${JSON.stringify(shown)} (tamarell-cli says ${JSON.stringify(message)})`);
          }
        } finally {
          await tab.dismissError();
        }
      });
    }
    await check(`${where}: Create after the failures still makes the bitmap's cartridge`, async () => {
      const download = await tab.create();
      assertSameBytes(download.bytes, bitmapCartridge.bytes, download.name);
    });
    await tab.close();
  }

  // The check's report is tamarell-cli --check's, but for the first line,
  // which names the file by its bare name.
  const borders = path.join(work, 'borders');
  await mkdir(borders);
  const checks = [
    { name: 'a TWiLight Menu++ border', file: 'border.png', make: ['--target', 'twilight', '-o', 'border.png', bitmap] },
    { name: 'an ExpLoader border', file: 'frame.bmp', make: ['--target', 'exploader', '-o', 'frame.bmp', png] },
    {
      name: 'a GBARunner2 border dropped on the check', file: 'gbarunner2.bin', how: 'drop',
      make: ['--target', 'gbarunner2', '-o', 'gbarunner2.bin', bitmap],
    },
    { name: 'a picture that is no border', file: 'gradient.png', bytes: pngBytes },
    // The marks follow the name: a short .bmp is for the three bitmap
    // loaders. A .bin of another length than a tile file's is refused before
    // it is read, as tamarell-cli refuses it.
    { name: 'an empty file', file: 'empty.bin', bytes: Buffer.alloc(0), refused: true },
    { name: 'a bitmap cut inside its header', file: 'short.bmp', bytes: bitmapBytes.subarray(0, 30) },
  ];
  for (const border of checks) {
    if (border.make) {
      const made = await runCli(cli, border.make, { cwd: borders });
      if (made.code !== 0) throw new Error(`tamarell-cli ${border.make.join(' ')} failed: ${made.stderr.trim()}`);
    } else {
      await writeFixture(borders, border.file, border.bytes);
    }
  }
  for (const where of ['served', 'file://']) {
    const tab = await openPage(where);
    for (const border of checks) {
      await check(`${where}: the check's report for ${border.name}`, async () => {
        // It exits non-zero when no loader shows the file, but reports all the same.
        const run = await runCli(cli, ['--check', path.join(borders, border.file)]);
        if (border.refused) {
          const message = run.stderr.trim().replace(path.join(borders, border.file), border.file);
          assertEqual(run.code !== 0 && run.stdout === '', true, `tamarell-cli --check refuses ${border.file}`);
          let shown = null;
          try {
            await tab.check(path.join(borders, border.file), border.how);
          } catch (error) {
            shown = String(error.message);
          }
          assertEqual(shown, `the check showed the error box: ${JSON.stringify(message)}`, 'the page\'s refusal');
          return;
        }
        if (!run.stdout.trim()) throw new Error(`tamarell-cli --check printed nothing: ${run.stderr.trim()}`);
        const expected = run.stdout.trimEnd().split('\n');
        const shown = (await tab.check(path.join(borders, border.file), border.how)).trimEnd().split('\n');
        assertEqual(shown[0], `${border.file}:`, 'the report\'s first line');
        assertEqual(shown.slice(1).join('\n'), expected.slice(1).join('\n'), 'the report after its first line');
      });
    }
    await tab.close();
  }

  // The one-file page, copied alone into an empty folder and opened from
  // there: every request it makes is stopped and recorded, and it must make
  // none but for the page itself (data: and blob: URLs are its own making).
  await check('the one-file page, alone in a folder, makes a border with no request', async () => {
    const alone = await mkdtemp(path.join(work, 'one-file-'));
    const copy = path.join(alone, 'saved page.html');
    await copyFile(singleFile, copy);
    const url = pathToFileURL(copy).href;
    const options = { fit: 'contain', dither: 'diffusion' };
    const expected = await expectedConversion(bitmap, options);
    const own = (asked) => asked === url || asked.startsWith('data:') || asked.startsWith('blob:');
    const tab = await TamarellPage.open(chromium.browser, chromium.downloads, url, { allow: own });
    await tab.choosePicture(bitmap);
    await tab.setOptions(options);
    assertSamePixels(await tab.previewPixels(), expected.preview, 'the preview against tamarell-cli --preview');
    const download = await tab.create();
    assertSameBytes(download.bytes, expected.bytes, download.name);
    // Where the protocol reports requests, the page's own load must be among
    // them, or the record says nothing.
    if (browserKind === 'chromium') assertEqual(tab.requests.includes(url), true, 'the page\'s own request was recorded');
    const strays = (await tab.seenUrls()).filter((asked) => !own(asked));
    assertEqual(tab.errors.join('\n'), '', 'the one-file page\'s script, console and request errors');
    if (strays.length) throw new Error(`the one-file page asked for ${[...new Set(strays)].join(', ')}`);
    await tab.close();
  });

  // "Download for SD card": the ZIP holds what tamarell-cli --sd-root writes
  // on a card whose settings choose nothing, for the same loaders and theme.
  // The sample frame has few enough colours for the palette loaders' files
  // to be the command line's; TWiLight Menu++'s PNG file is compressed in the
  // web edition's own way, so only its pixels must agree.
  for (const where of ['served', 'file://']) {
    await check(`${where}: every loader ticked downloads tamarell-cli --sd-root's files, in a ZIP`, async () => {
      const theme = 'night sky';
      const tab = await openPage(where);
      const loaders = (await tab.page.$$eval('#answers input', (boxes) => boxes.map((box) => box.value)))
        .filter((word) => word !== 'cartridge');
      await tab.tickAnswers(loaders);
      await tab.page.type('#sd-theme', theme);
      const zip = await tab.download('#download', 'the SD card\'s ZIP');
      assertEqual(zip.name, 'tamarell-sd-card.zip', 'the download\'s name');
      const entries = readZip(zip.bytes);

      const card = await mkdtemp(path.join(work, 'card-'));
      // Only a theme the card holds can be written into: the folder is made
      // first and left out of the comparison (it holds no file).
      const cliCard = path.join(card, 'sd');
      await mkdir(path.join(cliCard, '_nds', 'akmenunext', 'ui', theme), { recursive: true });
      const run = await runCli(cli, ['--target', loaders.join(','), '--sd-root', cliCard, '--theme', theme]);
      if (run.code !== 0) throw new Error(`tamarell-cli --sd-root failed: ${run.stderr.trim()}`);
      const written = await filesBelow(cliCard);
      assertEqual([...entries.keys()].sort().join(' '), [...written.keys()].sort().join(' '),
        `the ZIP's entries against tamarell-cli --sd-root's files (loaders ${loaders.join(', ')})`);
      for (const [name, bytes] of entries) {
        if (name.endsWith('.png')) {
          assertSamePixels(decodePng(bytes), decodePng(written.get(name)), `${name}'s pixels`);
        } else {
          assertSameBytes(bytes, written.get(name), name);
        }
      }
      const said = await tab.page.$eval('#steps', (steps) => steps.textContent);
      for (const name of entries.keys()) {
        const folder = name.slice(0, name.lastIndexOf('/') + 1);
        if (!said.includes(folder ? `/${folder}` : 'the top folder (/)')) {
          throw new Error(`beside the button the page says ${JSON.stringify(said)}, not where ${name} goes`);
        }
      }
      assertEqual(await tab.errorShown(), null, 'the error box after the download');
      await tab.close();
      return `${entries.size} files: ${[...entries.keys()].join(', ')}`;
    });
  }

  // "Write to SD card..." where the browser can write into a picked folder:
  // an Origin Private File System folder stands in for the card. On a card
  // laid out with every loader's settings, the page must find what
  // tamarell-cli --sd-root finds and write the same files with the same
  // bytes (TWiLight Menu++'s PNG pixel for pixel), its report's lines the
  // command line's: first every game's border, then two games' own, as
  // --game names them. A card the command line refuses (a theme it does not
  // hold, a settings file too large, no loader) gets its message, and
  // nothing is written. Without the API (Firefox) the button stays hidden.
  await check('served: Write to SD card... does what tamarell-cli --sd-root does on the picked card', async () => {
    const tab = await openPage('served');
    const offered = await tab.page.evaluate(() => typeof window.showDirectoryPicker === 'function');
    const hidden = await tab.page.$eval('#sd-write', (button) => button.hidden);
    assertEqual(hidden, !offered, 'the button hidden where the browser cannot write into a folder');
    if (!offered) {
      await tab.close();
      return 'no File System Access API in this browser: the button is hidden';
    }
    const rom = (code, size) => {
      const bytes = Buffer.alloc(size, 0xff);
      bytes.write(code, 0xac, 'latin1');
      bytes[0xbc] = 0;
      return bytes;
    };
    const cardFiles = (uiName) => new Map([
      ['_nds/TWiLightMenu/settings.ini', Buffer.from('[SRLOADER]\nGBA_BORDER = mine.png\n')],
      // A longer border at TWiLight Menu++'s place must be replaced whole.
      ['_nds/TWiLightMenu/gbaborders/mine.png',
        Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), Buffer.alloc(1 << 20, 0xee)])],
      ['GBA_ExpLoader.ini', Buffer.from('SignDir\t"/Borders"\n')],
      ['_nds/akmenunext/globalsettings.ini', Buffer.from(`[system]\nuiName = ${uiName}\n`)],
      ['_nds/akmenunext/ui/zelda/uisettings.ini', Buffer.from('[ui]\n')],
      ['_nds/akmenunext/ui/metal/uisettings.ini', Buffer.from('[ui]\n')],
      ['_gba/gbarunner2.ini', Buffer.from('[emulation]\nframe=false\n')],
      ['_gba/gbarunner3.json', Buffer.from('{"displaySettings": {"borderImage": "game"}}')],
      // A game's own settings that turn its border off.
      ['_gba/configs/BPEE00.json', Buffer.from('{"displaySettings": {"borderImage": "none"}}')],
      ['roms/gba/Pokemon Emerald.gba', rom('BPEE', 0x400)],
      ['Metroid.gba', rom('AMTE', 0x100)],
      // Not games: hidden folders and the programs' own are not looked in.
      ['.Trashes/Old.gba', rom('AXVE', 0x100)],
      ['_nds/Other.gba', rom('AXPE', 0x100)],
    ]);
    // The picked folder is "card"; the command line runs beside its copy,
    // also "card", so that both name the card's files alike.
    const layOut = async (files) => {
      const place = await mkdtemp(path.join(work, 'card-'));
      for (const [name, bytes] of files) {
        await mkdir(path.dirname(path.join(place, 'card', name)), { recursive: true });
        await writeFile(path.join(place, 'card', name), bytes);
      }
      await makeTestCard(tab, files);
      return place;
    };
    const pickedCard = async () => new Map(Object.entries(await tab.page.evaluate(async () => {
      const files = {};
      const walk = async (folder, prefix) => {
        for await (const [name, handle] of folder.entries()) {
          if (handle.kind === 'directory') await walk(handle, `${prefix}${name}/`);
          else {
            const bytes = new Uint8Array(await (await handle.getFile()).arrayBuffer());
            let text = '';
            for (let at = 0; at < bytes.length; at += 0x8000) text += String.fromCharCode(...bytes.subarray(at, at + 0x8000));
            files[`${prefix}${name}`] = btoa(text);
          }
        }
      };
      await walk(await (await navigator.storage.getDirectory()).getDirectoryHandle('card'), '');
      return files;
    })).map(([name, base64]) => [name, Buffer.from(base64, 'base64')]));
    const assertSameCard = (shown, expected, what) => {
      assertEqual([...shown.keys()].sort().join(' '), [...expected.keys()].sort().join(' '), `${what}: the card's files`);
      for (const [name, bytes] of shown) {
        if (name.endsWith('.png') && bytes.length < (1 << 20)) {
          assertSamePixels(decodePng(bytes), decodePng(expected.get(name)), `${what}: ${name}`);
        } else {
          assertSameBytes(bytes, expected.get(name), `${what}: ${name}`);
        }
      }
    };
    const said = () => tab.page.$eval('#sd-result', (result) => result.innerText.trim().split('\n'));

    const place = await layOut(cardFiles('zelda'));
    await tab.busyAction(() => tab.page.click('#sd-write'));
    assertEqual(await tab.errorShown(), null, 'the error box after the card was read');
    const games = await tab.page.$$eval('#sd-games input', (boxes) => boxes.map((box) => box.value));
    assertEqual(games.join(' | '), 'Metroid.gba | roms/gba/Pokemon Emerald.gba', 'the games found on the card');

    await tab.busyAction(() => tab.page.click('#sd-card-write'));
    assertEqual(await tab.errorShown(), null, 'the error box after writing');
    const every = await runCli(cli, ['--sd-root', 'card'], { cwd: place });
    if (every.code !== 0) throw new Error(`tamarell-cli --sd-root failed: ${every.stderr.trim()}`);
    const lines = await said();
    assertEqual(lines.slice(0, -1).join('\n'), every.stdout.trim(), 'the page\'s report against tamarell-cli\'s');
    assertSameCard(await pickedCard(), await filesBelow(path.join(place, 'card')), 'every game\'s border');

    await tab.page.$$eval('#sd-games input', (boxes) => { for (const box of boxes) box.checked = true; });
    await tab.busyAction(() => tab.page.click('#sd-card-write'));
    assertEqual(await tab.errorShown(), null, 'the error box after writing the games\' borders');
    const perGame = await runCli(cli, ['--sd-root', 'card', '--game', 'card/Metroid.gba',
      '--game', 'card/roms/gba/Pokemon Emerald.gba'], { cwd: place });
    if (perGame.code !== 0) throw new Error(`tamarell-cli --game failed: ${perGame.stderr.trim()}`);
    assertEqual((await said()).slice(0, -1).join('\n'), perGame.stdout.trim(),
      'the page\'s report on the games against tamarell-cli\'s');
    const afterGames = await filesBelow(path.join(place, 'card'));
    assertSameCard(await pickedCard(), afterGames, 'the games\' borders');
    if (!afterGames.has('Borders/Metroid.bmp')) throw new Error('GBA ExpLoader\'s border for Metroid is not in its SignDir');

    // Cards the command line refuses: the page says what it says and writes
    // nothing. A card without a loader is refused as soon as it is picked.
    const refusals = [
      { what: 'a theme the card does not hold', files: cardFiles('dracula') },
      {
        what: 'a settings file too large to be one',
        files: new Map([...cardFiles('zelda'), ['_gba/gbarunner3.json', Buffer.alloc(300 * 1024, 0x20)]]),
      },
      // The page's way out is its own: the command line's is --target.
      {
        what: 'a card without a loader', files: new Map([['Metroid.gba', rom('AMTE', 0x100)]]),
        wayOut: ['; name one with --target', '; pick the card\'s own folder (its root), or download the borders ' +
          'for SD card and unpack them there'],
      },
    ];
    for (const { what, files, wayOut = ['', ''] } of refusals) {
      const refused = await layOut(files);
      await tab.busyAction(() => tab.page.click('#sd-write'));
      if (await tab.errorShown() === null) await tab.busyAction(() => tab.page.click('#sd-card-write'));
      const refusal = await runCli(cli, ['--sd-root', 'card'], { cwd: refused });
      assertEqual(refusal.code, 1, `tamarell-cli's exit code for ${what}`);
      assertEqual(await tab.errorShown(), refusal.stderr.trim().replace(wayOut[0], wayOut[1]),
        `the page's message for ${what}`);
      await tab.dismissError();
      assertSameCard(await pickedCard(), files, what);
    }
    await tab.close();
    return `${lines.length - 1} loaders, ${games.length} games`;
  });

  await check('served: Download with nothing ticked, or a theme left unnamed, says what to do and where', async () => {
    const tab = await openPage('served');
    await tab.busyAction(() => tab.page.click('#download'));
    const none = await tab.status();
    if (!/tick what you play/i.test(none)) throw new Error(`with nothing ticked the page says ${JSON.stringify(none)}`);
    assertEqual(await tab.page.evaluate(() => document.activeElement?.id), 'answer-cartridge', 'the focus after');
    await tab.tickAnswers(['twilight', 'akmenu']);
    assertEqual(await tab.page.$eval('#theme-label', (label) => label.hidden), false, 'the theme\'s field, shown');
    await tab.busyAction(() => tab.page.click('#download'));
    const unnamed = await tab.status();
    if (!/theme/i.test(unnamed)) throw new Error(`with no theme the page says ${JSON.stringify(unnamed)}`);
    assertEqual(await tab.page.evaluate(() => document.activeElement?.id), 'sd-theme', 'the focus after');
    assertEqual(await tab.errorShown(), null, 'the error box');
    await tab.close();
  });

  // Keyboard and screen reader: the order the page is worked in, a name for
  // every control, the error box named and described, loads announced.
  await check('served: Tab goes through the question, the picture, the framing, the download, More and the footer in order', async () => {
    const tab = await openPage('served');
    // Each control by its id, or by its tag and the order it was first
    // reached in (the SD card's boxes have no id): the walk ends where focus
    // comes round again.
    const order = [];
    for (let press = 0; press < 60; press++) {
      await tab.page.keyboard.press('Tab');
      const id = await tab.page.evaluate(() => {
        const focused = document.activeElement;
        if (!focused || focused === document.body) return 'BODY';
        focused.dataset.reached ??= String(document.querySelectorAll('[data-reached]').length);
        return focused.id || `${focused.tagName}-${focused.dataset.reached}`;
      });
      if (order.includes(id)) break;
      order.push(id);
    }
    const wanted = ['answer-cartridge', 'answer-akmenu', 'choose', 'screen', 'zoom-in', 'rotate', 'mirror', 'download',
      'SUMMARY-14', 'select', 'create', 'contact'];
    const at = wanted.map((id) => (id.startsWith('SUMMARY') ? order.findIndex((each) => each.startsWith('SUMMARY')) : order.indexOf(id)));
    if (at.includes(-1) || at.some((position, i) => i > 0 && position < at[i - 1])) {
      throw new Error(`Tab goes ${order.join(' → ')}`);
    }
    await tab.close();
  });

  await check('served: every control has a name, the window and preview too, and the error box is named and described', async () => {
    const tab = await openPage('served');
    await tab.openMore();
    // Chromium gives its accessibility tree; Firefox's protocol does not, so
    // there the role, name and description are read from the markup as the
    // accessible-name rules take them (aria-labelledby, aria-label, a label,
    // a button's text).
    const nameOf = async (selector) => {
      if (browserKind === 'chromium') {
        const node = await tab.page.accessibility.snapshot({ root: await tab.page.$(selector), interestingOnly: false });
        return node ?? {};
      }
      return tab.page.$eval(selector, (element) => {
        const textOf = (ids) => ids.split(/\s+/).map((id) => document.getElementById(id)?.textContent.trim() ?? '').join(' ');
        const attribute = (name) => element.getAttribute(name);
        const name = attribute('aria-labelledby') ? textOf(attribute('aria-labelledby'))
          : attribute('aria-label') ?? element.labels?.[0]?.textContent.trim()
            ?? (element.tagName === 'BUTTON' ? element.textContent.trim() : '');
        const roles = { img: 'image' };
        const implicit = { BUTTON: 'button', SELECT: 'combobox', DIALOG: 'dialog' }[element.tagName] ?? null;
        const role = attribute('role') ? roles[attribute('role')] ?? attribute('role') : implicit;
        const description = attribute('aria-describedby') ? textOf(attribute('aria-describedby')) : undefined;
        return { role, name, description };
      });
    };
    const expected = {
      '#window': ['group', 'The original window'], '#preview': ['image', 'What the DS shows'],
      '#select': ['button', 'Select border image...'], '#create': ['button', 'Create'],
      '#answer-twilight': [null, 'A DS or DS Lite running TWiLight Menu++'], '#choose': ['button', 'Choose a picture'],
      '#download': ['button', 'Download'], '#zoom-in': ['button', 'Zoom in'], '#zoom-out': ['button', 'Zoom out'],
      '#rotate': ['button', 'Rotate'], '#mirror': ['button', 'Mirror'], '#undo': ['button', 'Undo'],
      '#fit': ['combobox', 'How it fits'], '#dither': ['combobox', 'Colours'],
      '#frames': ['combobox', 'Frames'], '#background': [null, 'Background'],
      '#check-input': [null, 'Check a border file'],
    };
    const wrong = [];
    for (const [selector, [role, name]] of Object.entries(expected)) {
      const node = await nameOf(selector);
      if ((role && node.role !== role) || (name && !(node.name ?? '').startsWith(name))) {
        wrong.push(`${selector}: role ${node.role}, name ${JSON.stringify(node.name)}`);
      }
    }
    await tab.choosePicture(await writeFixture(fixtures, 'broken.bmp', bitmapBytes.subarray(0, 100)));
    const message = await tab.errorShown();
    const dialog = await nameOf('#error-box');
    if (dialog.name !== 'Tamarell' || dialog.description !== message) {
      wrong.push(`#error-box: name ${JSON.stringify(dialog.name)}, description ${JSON.stringify(dialog.description)}`);
    }
    if (!message?.startsWith('broken.bmp: ')) wrong.push(`the error does not name the file: ${JSON.stringify(message)}`);
    await tab.dismissError();
    // Outside the box, which keeps the rest of the page from the reader while it is open.
    const status = { role: (await nameOf('#status')).role, text: await tab.status() };
    if (status.role !== 'status' || status.text !== message) {
      wrong.push(`#status after the error: role ${status.role}, text ${JSON.stringify(status.text)}`);
    }
    if (wrong.length) throw new Error(wrong.join('\n'));
    await tab.close();
  });

  // A GBA cartridge image is no loader's border: the page's report says so
  // as tamarell-cli --check does, then how to make one in the page's own
  // words, without the command line's option.
  await check('served: a GBA cartridge image checked is said to be one, with how to make a border instead', async () => {
    const made = await runCli(cli, []);
    const cartridge = made.files.get('border.ds.gba');
    if (made.code !== 0 || !cartridge) throw new Error(`tamarell-cli made no cartridge: ${made.stderr.trim()}`);
    const file = await writeFixture(await mkdtemp(path.join(work, 'cartridge-')), 'border.ds.gba', cartridge);
    const cliReport = (await runCli(cli, ['--check', file])).stdout.split('\n')[0];
    const tab = await openPage('served');
    const report = await tab.check(file);
    assertEqual(report.split('\n')[0], cliReport.replace(file, 'border.ds.gba'), 'the first line, as --check says it');
    if (report.includes('--target')) throw new Error(`the page names a command-line option: ${JSON.stringify(report)}`);
    if (!report.includes('What do you play GBA games on?')) {
      throw new Error(`the page does not say how to make a border instead: ${JSON.stringify(report)}`);
    }
    await tab.close();
  });

  // A phone's width: nothing wider than the screen, with the longest texts
  // on show (a theme folder's place, a check report), and the report keeps
  // its rows whole, as tall as on a wide screen.
  await check('served: no sideways scrolling at 320 and 390 pixels, and the check report keeps its rows', async () => {
    const heights = {};
    for (const width of [1280, 390, 320]) {
      const tab = await openPage('served');
      await tab.page.setViewport({ width, height: 800 });
      await tab.tickAnswers(['cartridge', 'twilight', 'gbarunner2', 'gbarunner3', 'exploader', 'akmenu']);
      await tab.setTheme('a-theme-with-a-long-folder-name-that-must-break');
      await tab.check(path.join(borders, 'gbarunner2.bin'));
      const sizes = await tab.page.evaluate(() => ({
        page: document.documentElement.scrollWidth, screen: document.documentElement.clientWidth,
        report: document.querySelector('#check-report').scrollHeight,
      }));
      if (sizes.page > sizes.screen) throw new Error(`at ${width} px the page is ${sizes.page} px wide`);
      heights[width] = sizes.report;
      await tab.close();
    }
    if (heights[320] !== heights[1280] || heights[390] !== heights[1280]) {
      throw new Error(`the report is ${heights[1280]} px tall at 1280 px, ${heights[390]} at 390, ${heights[320]} at 320: its rows wrap`);
    }
  });

  // A picture whose header gives more pixels than a picture may have is
  // refused from the header, before the browser decodes any of it, in
  // plain words.
  await check('served: a 20000 x 20000 PNG is refused from its header, before the browser decodes it', async () => {
    const tab = await openPage('served');
    const huge = await writeFixture(fixtures, 'poster.png', withPngSize(await readFile(png), 20000, 20000));
    const decodes = () => tab.page.evaluate(() => performance.getEntriesByName('tamarell-browser-decode').length);
    const before = await decodes();
    await tab.choosePicture(huge);
    const shown = await tab.errorShown();
    assertEqual(shown, 'poster.png: PNG image is too large (20000 x 20000 pixels): at most 67 megapixels, ' +
      'for example 8192 × 8192.', 'the error box');
    assertEqual(await decodes(), before, 'the browser\'s decodes of it');
    await tab.dismissError();
    await tab.close();
  });

  // The first use, as a person who has never heard of a loader makes it:
  // the question and the picture's control on the first screen, three
  // actions (tick what they play on, choose the picture, download) by the
  // keyboard alone at a laptop's size, and by touch at a phone's; then the
  // words beside the button, in view, say where the file goes.
  const FIRST_USES = [
    { how: 'keyboard', viewport: { width: 1366, height: 768 }, target: 'twilight',
      place: '/_nds/TWiLightMenu/gbaborders/', entry: '_nds/TWiLightMenu/gbaborders/default.png' },
    { how: 'touch', viewport: { width: 375, height: 812, hasTouch: true, isMobile: true }, target: 'gbarunner2',
      place: '/_gba/frames/', entry: '_gba/frames/default.bin' },
  ];
  for (const use of FIRST_USES) {
    const size = `${use.viewport.width} x ${use.viewport.height}`;
    await check(`served: a first use by ${use.how} at ${size}: three actions to the right file, and where it goes in view`, async () => {
      const tab = await openPage('served', { viewport: use.viewport });
      const page = tab.page;
      for (const selector of ['#consoles legend', `#answer-${use.target}`, '#choose']) {
        if (!(await inViewport(page, selector))) throw new Error(`${selector} is not on the first screen at ${size}`);
      }
      let actions = 0;
      const focused = () => page.evaluate(() => document.activeElement?.id ?? '');
      // Tab to a control (at most `most` presses) and press it with `key`.
      const tabTo = async (id, most) => {
        for (let press = 0; press < most && await focused() !== id; press++) await page.keyboard.press('Tab');
        assertEqual(await focused(), id, `the focus after Tab on the way to #${id}`);
      };
      const tap = async (selector) => {
        const box = await (await page.$(selector)).boundingBox();
        await page.touchscreen.tap(box.x + box.width / 2, box.y + box.height / 2);
      };
      // 1. What they play on.
      if (use.how === 'keyboard') {
        await tabTo(`answer-${use.target}`, 4);
        await tab.busyAction(() => page.keyboard.press(' '));
      } else {
        await tab.busyAction(() => tap(`#answer-${use.target}`));
      }
      actions++;
      assertEqual(JSON.stringify(await page.$$eval('#answers input:checked', (boxes) => boxes.map((box) => box.value))),
        JSON.stringify([use.target]), 'the answers ticked');
      // 2. The picture, through the file chooser the big button opens.
      const [chooser] = await Promise.all([
        page.waitForFileChooser(),
        use.how === 'keyboard' ? tabTo('choose', 8).then(() => page.keyboard.press('Enter')) : tap('#choose'),
      ]);
      await tab.busyAction(() => chooser.accept([photo]));
      actions++;
      assertEqual(await tab.errorShown(), null, 'the error box after the picture');
      // 3. The download: reached by Tab, or scrolled to and tapped.
      const arriving = await tab.downloads.expect(page);
      try {
        if (use.how === 'keyboard') {
          await tabTo('download', 12);
          await tab.busyAction(() => page.keyboard.press('Enter'));
        } else {
          await page.$eval('#download', (button) => button.scrollIntoView({ block: 'center' }));
          await tab.busyAction(() => tap('#download'));
        }
        actions++;
        const zip = await arriving.arrived;
        assertEqual(zip.name, 'tamarell-sd-card.zip', 'the download');
        assertEqual([...readZip(zip.bytes).keys()].join(), use.entry, 'what the ZIP holds');
      } finally {
        arriving.cancel();
      }
      const steps = await page.$eval('#steps', (box) => box.textContent);
      if (!steps.includes(use.place)) throw new Error(`beside the button the page says ${JSON.stringify(steps)}`);
      if (!(await inViewport(page, '#steps li'))) throw new Error('where the file goes is not in view after the download');
      await tab.close();
      return `${actions} actions`;
    });
  }

  // On a phone: every control outside the original window's replica (whose
  // pixels are the window's) at least 44 px tall where it is tapped (an
  // answer's whole line for its box), and the page's text at least 16 px.
  await check('served: at 375 px every control is at least 44 px tall and the text at least 16 px', async () => {
    const tab = await openPage('served', { viewport: { width: 375, height: 812, hasTouch: true, isMobile: true } });
    await tab.tickAnswers(['twilight', 'akmenu']);
    await tab.openMore();
    const small = await tab.page.evaluate(() => {
      const found = [];
      const shown = (element) => element.getClientRects().length > 0 && !element.closest('#window, [hidden]');
      const tapped = (control) => (control.type === 'checkbox' && control.closest('label')) || control;
      for (const control of document.querySelectorAll('button, input, select, summary, a')) {
        if (!shown(control) || control.type === 'hidden') continue;
        const height = tapped(control).getBoundingClientRect().height;
        if (height < 44) found.push(`${control.id || control.tagName}: ${height.toFixed(1)} px tall`);
      }
      for (const text of document.querySelectorAll('p, li, label, legend, summary, strong, span, h1, h2')) {
        if (!shown(text) || text.closest('[aria-hidden="true"], pre, code') || !text.textContent.trim()) continue;
        const size = parseFloat(getComputedStyle(text).fontSize);
        if (size < 16) found.push(`${text.id || text.tagName} "${text.textContent.trim().slice(0, 30)}": ${size} px text`);
      }
      return found;
    });
    if (small.length) throw new Error(small.join('\n'));
    await tab.close();
  });

  // A picture pasted (a copied photo, or a screenshot) is loaded as one
  // chosen. Firefox gives a paste event made by a script an empty
  // clipboard, whatever it was made with, so only Chromium can be handed
  // one this way.
  if (browserKind === 'chromium') await check('served: a picture pasted on the page is loaded', async () => {
    const tab = await openPage('served');
    const bytes = (await readFile(png)).toString('base64');
    await tab.busyAction(() => tab.page.evaluate((data) => {
      const transfer = new DataTransfer();
      transfer.items.add(new File([Uint8Array.from(atob(data), (c) => c.charCodeAt(0))], 'image.png', { type: 'image/png' }));
      document.body.dispatchEvent(new ClipboardEvent('paste', { clipboardData: transfer, bubbles: true, cancelable: true }));
    }, bytes));
    const name = await tab.page.$eval('#picture-name', (line) => line.textContent);
    if (!name.includes('image.png')) throw new Error(`after the paste the picture's line says ${JSON.stringify(name)}`);
    if (!(await tab.command()).endsWith(' image.png')) throw new Error(`the command after the paste: ${await tab.command()}`);
    await tab.close();
  });

  // On a phone's one column, focus goes down the page as it reads: each Tab
  // stop below the one before, or beside it on the same line.
  await check('served: at 375 px the focus order is the reading order, top to bottom', async () => {
    const tab = await openPage('served', { viewport: { width: 375, height: 812, hasTouch: true, isMobile: true } });
    await tab.openMore();
    const stops = [];
    for (let press = 0; press < 80; press++) {
      await tab.page.keyboard.press('Tab');
      const stop = await tab.page.evaluate(() => {
        const focused = document.activeElement;
        if (!focused || focused === document.body) return null;
        const box = focused.getBoundingClientRect();
        return { id: focused.id || focused.tagName, top: box.top + scrollY, left: box.left, bottom: box.bottom + scrollY };
      });
      if (!stop || stops.some((each) => each.id === stop.id && each.top === stop.top)) break;
      stops.push(stop);
    }
    if (stops.length < 20) throw new Error(`only ${stops.length} Tab stops: ${stops.map((stop) => stop.id).join(' → ')}`);
    for (let i = 1; i < stops.length; i++) {
      const [before, now] = [stops[i - 1], stops[i]];
      const sameLine = now.top < before.bottom && now.left > before.left;
      if (now.top < before.top - 1 && !sameLine) {
        throw new Error(`Tab goes up from ${before.id} (at ${before.top}) to ${now.id} (at ${now.top})`);
      }
    }
    await tab.close();
    return `${stops.length} stops`;
  });

  // The original window's Create makes the flash cartridge's file, as the
  // window does, whatever the answers ticked.
  await check('served: the original window\'s Create makes the flash cartridge\'s file', async () => {
    const tab = await openPage('served');
    await tab.choosePicture(bitmap, 'window');
    await tab.tickAnswers(['twilight']);
    await tab.setOptions({ fit: 'none', dither: 'none' });
    const file = await tab.createInWindow();
    assertEqual(file.name, 'border.ds.gba', 'the window\'s file');
    assertSameBytes(file.bytes, (await expectedConversion(bitmap, {})).bytes, 'the window\'s border.ds.gba');
    await tab.close();
  });

  // axe-core, in the page, before and after a picture is loaded, for the
  // DS's screen and the 3DS's, with More closed and open: no violation of
  // any impact.
  await check('served: axe-core finds no violation, before and after a picture is loaded, More closed and open', async () => {
    const tab = await openPage('served');
    const found = [];
    const run = async (when) => found.push(...(await axeViolations(tab.page)).map((text) => `${when}: ${text}`));
    await run('at the start');
    await tab.tickAnswers(['twilight', 'akmenu']);
    await tab.choosePicture(photo);
    await run('with a picture');
    // The 3DS's screen, alone and beside a DS loader's, with its note.
    await tab.tickAnswers(['open_agb_firm']);
    await run('with open_agb_firm ticked');
    await tab.tickAnswers(['twilight', 'open_agb_firm']);
    await run('with TWiLight Menu++ and open_agb_firm ticked');
    await tab.openMore();
    await tab.check(path.join(borders, 'gbarunner2.bin'));
    await run('with More open and a check report');
    if (found.length) throw new Error(found.join('\n'));
    await tab.close();
  });

  // What the user ticked and chose comes back in a new tab.
  await check('served: the answers ticked and the choices are remembered for the next visit', async () => {
    const first = await openPage('served');
    await first.tickAnswers(['exploader', 'akmenu']);
    await first.setTheme('night');
    await first.setOptions({ dither: 'ordered', fit: 'stretch' });
    await first.close();
    const again = await openPage('served', { remembered: true });
    const kept = await again.page.evaluate(() => ({
      ticked: [...document.querySelectorAll('#answers input:checked')].map((box) => box.value).join(),
      theme: document.querySelector('#sd-theme').value,
      dither: document.querySelector('#dither').value,
      fit: document.querySelector('#fit').value,
    }));
    assertEqual(JSON.stringify(kept), JSON.stringify({ ticked: 'exploader,akmenu', theme: 'night', dither: 'ordered', fit: 'stretch' }),
      'what the new tab starts with');
    await again.close();
  });

  // The framing's tools: zoom buttons with their value, full zoom in a few
  // presses, a quarter turn and a mirror on the command line too (its file
  // Create's), undo of the last step; a small picture centred, enlarged by
  // whole pixels; the background swatch the fit's own; "Working…" shown
  // while a picture loads.
  await check('served: zoom by presses, rotate, mirror and undo, each on the command line, which makes the same file', async () => {
    const tab = await openPage('served');
    await tab.page.evaluate(() => {
      window.__tamarellWorkingShown = false;
      new MutationObserver(() => {
        if (!document.querySelector('#working').hidden) window.__tamarellWorkingShown = true;
      }).observe(document.querySelector('#working'), { attributes: true });
    });
    await tab.choosePicture(oddName);
    assertEqual(await tab.page.evaluate(() => window.__tamarellWorkingShown), true, '"Working…" while the picture loaded');
    assertEqual(await tab.page.$eval('#background', (swatch) => swatch.value), '#000000', 'the swatch with cover');
    const value = () => tab.page.$eval('#zoom-value', (output) => output.textContent);
    assertEqual(await value(), '1×', 'the zoom at the start');
    await tab.busyAction(() => tab.page.click('#zoom-in'));
    assertEqual(await value(), '2×', 'the zoom after one press');
    let presses = 1;
    while (!(await tab.page.$eval('#zoom-in', (button) => button.disabled)) && presses < 20) {
      await tab.busyAction(() => tab.page.click('#zoom-in'));
      presses++;
    }
    if (presses > 6) throw new Error(`${presses} presses to full zoom`);
    const full = /--crop \d+,\d+,(\d+),(\d+)/.exec(await tab.command());
    if (!full || Number(full[1]) > 20) throw new Error(`at full zoom the command is ${await tab.command()}`);
    await tab.busyAction(() => tab.page.click('#reset-framing'));
    await tab.busyAction(() => tab.page.click('#rotate'));
    const turned = await tab.command();
    if (!turned.includes(' --rotate 90 ') || turned.includes('--mirror')) throw new Error(`after Rotate: ${turned}`);
    await tab.busyAction(() => tab.page.click('#mirror'));
    await tab.busyAction(() => tab.page.click('#zoom-in'));
    const mirrored = await tab.command();
    if (!mirrored.includes(' --rotate 270 --mirror ') || !mirrored.includes('--crop')) throw new Error(`after Mirror and a zoom: ${mirrored}`);
    const download = await tab.create();
    const shown = await shownCommandFile(mirrored, oddName);
    assertSameBytes(shown.bytes, download.bytes, `${mirrored}'s ${shown.name} against the page's`);
    await tab.busyAction(() => tab.page.click('#undo'));
    await tab.busyAction(() => tab.page.click('#undo'));
    assertEqual(await tab.command(), turned, 'the command after undoing the zoom and the mirror');
    // A small picture is shown centred, enlarged by whole pixels, as is.
    const small = await writeFixture(fixtures, 'sprite.png', encodePng(gradient(64, 48, 0x31)));
    await tab.choosePicture(small);
    const command = await tab.command();
    if (!command.includes('--fit pixel') || !command.includes('--dither none')) throw new Error(`a small picture: ${command}`);
    const file = await tab.create();
    assertSameBytes((await shownCommandFile(command, small)).bytes, file.bytes, `${command}'s file`);
    await tab.close();
    return `${presses} presses to full zoom`;
  });

  await check('no page ran into a script error, a console error or a failed request', () => {
    const errors = new Set(opened.flatMap(({ where, tab }) => tab.errors.map((error) => `${where}: ${error}`)));
    if (errors.size) throw new Error([...errors].join('\n'));
  });

  // Nothing leaves the page's own origin: the server's, or for file:// the
  // page's folder; data: and blob: URLs are the page's own making.
  await check('every request stays within the page\'s own origin', () => {
    const folderUrl = fileUrlOf(pageFolder).replace(/index\.html$/, '');
    const allowed = { served: `${server.origin}/`, 'file://': folderUrl };
    const strays = new Set();
    // Firefox reports no request of a file:// page, over WebDriver BiDi or
    // in its resource timing (its scripts and tamarell-wasm.js included):
    // there a request elsewhere still shows, but nothing proves that the
    // recording works.
    const unseen = browserKind === 'firefox' ? ['file://'] : [];
    for (const { where, tab } of opened) {
      const seen = tab.seen ?? tab.requests;
      if (!seen.length && !unseen.includes(where)) strays.add(`${where}: no request was recorded at all`);
      for (const url of seen) {
        if (!url.startsWith(allowed[where]) && !url.startsWith('data:') && !url.startsWith('blob:')) {
          strays.add(`${where}: ${url}`);
        }
      }
    }
    if (strays.size) throw new Error(`requests elsewhere:\n${[...strays].join('\n')}`);
  });
} catch (error) {
  failed++;
  console.log(`FAIL - the run stopped: ${error?.message ?? error}`);
  if (process.env.TAMARELL_WEB_DEBUG) console.log(error?.stack);
} finally {
  clearTimeout(watchdog);
  await cleanUp();
}

console.log(`${passed} passed, ${failed} failed`);
process.exit(failed ? 1 : 0);
