#!/usr/bin/env node
// Drives Tamarell's web page in headless Chromium and checks that it makes
// the same files, previews, error messages and check reports as tamarell-cli.
//
//   node web-tests.mjs PAGE_FOLDER TAMARELL_CLI
//
// PAGE_FOLDER holds index.html and tamarell.js (build/web). The page is
// opened both from a server on 127.0.0.1 and from disk through file://.
// Prints one line for each check and "N passed, N failed" at the end; exits
// non-zero when any check fails.

import { existsSync } from 'node:fs';
import { mkdir, mkdtemp, readFile, rm } from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import {
  decodePng, encodeBmp, encodePng, fileUrlOf, gradient, loadPuppeteer, runCli, serveFolder, startBrowser,
  TamarellPage, writeFixture,
} from './harness.mjs';

// Past this the whole run stops, Chromium is killed and the run fails.
const RUN_LIMIT_MS = Number(process.env.TAMARELL_WEB_LIMIT_MS ?? 6 * 60_000);

const [pageFolder, cli] = process.argv.slice(2);
if (!pageFolder || !cli) {
  console.error('usage: node web-tests.mjs PAGE_FOLDER TAMARELL_CLI');
  process.exit(2);
}
for (const [file, what] of [[path.join(pageFolder, 'index.html'), 'the page'], [cli, 'tamarell-cli']]) {
  if (!existsSync(file)) {
    console.error(`web tests: ${what} is missing: ${file}`);
    process.exit(2);
  }
}

let passed = 0;
let failed = 0;

async function check(name, body) {
  try {
    await body();
    passed++;
    console.log(`ok - ${name}`);
  } catch (error) {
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

// The page's selects and tamarell-cli's options have the same names and values.
function cliOptions(options) {
  return Object.entries(options).flatMap(([id, value]) => [`--${id}`, value]);
}

// What tamarell-cli makes from a picture with these options: the file it
// writes under its own default name, and its preview.
async function expectedConversion(picture, options) {
  const args = [...cliOptions(options), '--preview', 'preview.png', ...(picture ? [picture] : [])];
  const run = await runCli(cli, args);
  if (run.code !== 0) throw new Error(`tamarell-cli ${args.join(' ')} failed: ${run.stderr.trim()}`);
  const preview = run.files.get('preview.png');
  run.files.delete('preview.png');
  if (!preview || run.files.size !== 1) throw new Error(`tamarell-cli ${args.join(' ')} wrote ${[...run.files.keys()]}`);
  const [[name, bytes]] = run.files;
  return { name, bytes, preview: decodePng(preview) };
}

async function expectedError(args) {
  const run = await runCli(cli, args);
  if (run.code === 0) throw new Error(`tamarell-cli ${args.join(' ')} did not fail`);
  const lines = run.stderr.trimEnd().split('\n');
  if (lines.length !== 1) throw new Error(`tamarell-cli ${args.join(' ')} printed ${lines.length} lines`);
  return lines[0];
}

// Without puppeteer-core nothing can run: say how to install it, once.
try {
  await loadPuppeteer();
} catch (error) {
  console.error(`web tests: ${error.message}`);
  process.exit(1);
}

const work = await mkdtemp(path.join(os.tmpdir(), 'tamarell-web-tests-'));
let server;
let chromium;

// A hung browser or page ends the run here rather than at ctest's timeout,
// so that Chromium is not left behind.
const watchdog = setTimeout(async () => {
  console.log(`FAIL - the run did not end within ${RUN_LIMIT_MS / 60_000} minutes`);
  await cleanUp();
  process.exit(1);
}, RUN_LIMIT_MS);

async function cleanUp() {
  await chromium?.close().catch(() => {});
  await server?.close().catch(() => {});
  await rm(work, { recursive: true, force: true });
}

try {
  // Pictures: a 24-bit bitmap larger than the screen with a row length that
  // needs padding, and an opaque 8-bit RGB PNG of another shape.
  const fixtures = path.join(work, 'fixtures');
  await mkdir(fixtures);
  const bitmapBytes = encodeBmp(gradient(277, 211));
  const bitmap = await writeFixture(fixtures, 'gradient.bmp', bitmapBytes);
  const png = await writeFixture(fixtures, 'gradient.png', encodePng(gradient(400, 250, 0x5a)));

  server = await serveFolder(pageFolder);
  const pages = { served: server.url, 'file://': fileUrlOf(pageFolder) };
  chromium = await startBrowser();
  const opened = [];
  const openPage = async (where) => {
    const tab = await TamarellPage.open(chromium.browser, chromium.downloads, pages[where]);
    opened.push({ where, tab });
    return tab;
  };
  console.log(`page: ${pages.served} and ${pages['file://']}`);

  // Each case starts on a fresh page, so that the selects hold their
  // defaults, chooses the picture (none keeps the sample frame), sets the
  // options, compares the preview with tamarell-cli --preview and the file
  // that Create downloads with tamarell-cli's. The file's name is part of
  // the page's promise only for the cartridge and the ExpLoader.
  const conversions = [
    { name: 'served: the sample frame, as is', where: 'served', picture: null, options: {}, file: 'border.ds.gba' },
    { name: 'served: a bitmap, as is', where: 'served', picture: bitmap, options: {}, file: 'border.ds.gba' },
    { name: 'file://: a bitmap, as is', where: 'file://', picture: bitmap, options: {}, file: 'border.ds.gba' },
    {
      name: 'served: a PNG for the ExpLoader, fitted whole, diffusion dither', where: 'served', picture: png,
      options: { target: 'exploader', fit: 'contain', dither: 'diffusion' }, file: 'gbaframe.bmp',
    },
    {
      name: 'file://: a bitmap on the cartridge, covering, two frames', where: 'file://',
      picture: bitmap, options: { fit: 'cover', frames: '2' }, file: 'border.ds.gba',
    },
    {
      name: 'served: a PNG for TWiLight Menu++, stretched', where: 'served', picture: png,
      options: { target: 'twilight', fit: 'stretch' }, file: null,
    },
  ];
  for (const conversion of conversions) {
    await check(conversion.name, async () => {
      const expected = await expectedConversion(conversion.picture, conversion.options);
      const tab = await openPage(conversion.where);
      if (conversion.picture) await tab.choosePicture(conversion.picture);
      await tab.setOptions(conversion.options);
      assertSamePixels(await tab.previewPixels(), expected.preview, 'the preview against tamarell-cli --preview');
      const download = await tab.create();
      if (conversion.file) assertEqual(download.name, conversion.file, 'the downloaded file\'s name');
      assertSameBytes(download.bytes, expected.bytes, `${download.name}`);
      assertEqual(await tab.errorShown(), null, 'the error box after Create');
      await tab.close();
    });
  }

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
    { name: 'a file of an unknown kind', file: 'notes.txt', bytes: Buffer.from('not a picture\n') },
  ];
  const bitmapCartridge = await expectedConversion(bitmap, {});
  for (const where of ['served', 'file://']) {
    const tab = await openPage(where);
    await check(`${where}: a bitmap is chosen before the broken files`, () => tab.choosePicture(bitmap));
    for (const failure of broken) {
      await check(`${where}: ${failure.name} shows tamarell-cli's message`, async () => {
        const file = await writeFixture(fixtures, failure.file, failure.bytes);
        const message = await expectedError([file]);
        try {
          await tab.choosePicture(file);
          assertEqual(await tab.errorShown(), message, 'the error box\'s text');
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

  // Without a fit or a dither only a bitmap can go on the cartridge; Create
  // says so as tamarell-cli does and downloads nothing.
  await check('served: Create with a PNG as is shows tamarell-cli\'s message', async () => {
    const message = await expectedError([png]);
    const tab = await openPage('served');
    await tab.choosePicture(png);
    const outcome = await tab.createFailing();
    assertEqual(JSON.stringify(outcome), JSON.stringify({ message, downloaded: false }),
      'the error box\'s text and whether a download began');
    await tab.dismissError();
    await tab.close();
  });

  // The check's report is tamarell-cli --check's, but for the first line,
  // which names the file by its bare name.
  const borders = path.join(work, 'borders');
  await mkdir(borders);
  const checks = [
    { name: 'a TWiLight Menu++ border', file: 'border.png', make: ['--target', 'twilight', '-o', 'border.png', bitmap] },
    { name: 'an ExpLoader border', file: 'frame.bmp', make: ['--target', 'exploader', '-o', 'frame.bmp', png] },
    { name: 'a GBARunner2 border', file: 'gbarunner2.bin', make: ['--target', 'gbarunner2', '-o', 'gbarunner2.bin', bitmap] },
    { name: 'a picture that is no border', file: 'gradient.png', make: null },
  ];
  {
    const tab = await openPage('served');
    for (const border of checks) {
      await check(`served: the check's report for ${border.name}`, async () => {
        if (border.make) {
          const made = await runCli(cli, border.make, { cwd: borders });
          if (made.code !== 0) throw new Error(`tamarell-cli ${border.make.join(' ')} failed: ${made.stderr.trim()}`);
        } else {
          await writeFixture(borders, border.file, await readFile(png));
        }
        // It exits non-zero when no loader shows the file, but reports all the same.
        const run = await runCli(cli, ['--check', path.join(borders, border.file)]);
        if (!run.stdout.trim()) throw new Error(`tamarell-cli --check printed nothing: ${run.stderr.trim()}`);
        const expected = run.stdout.trimEnd().split('\n');
        const shown = (await tab.check(path.join(borders, border.file))).trimEnd().split('\n');
        assertEqual(shown[0], `${border.file}:`, 'the report\'s first line');
        assertEqual(shown.slice(1).join('\n'), expected.slice(1).join('\n'), 'the report after its first line');
      });
    }
    await tab.close();
  }

  await check('no page ran into an uncaught script error', () => {
    const errors = opened.flatMap(({ where, tab }) => tab.errors.map((error) => `${where}: ${error}`));
    if (errors.length) throw new Error(errors.join('\n'));
  });

  // Nothing leaves the page's own origin: the server's, or for file:// the
  // page's folder; data: and blob: URLs are the page's own making.
  await check('every request stays within the page\'s own origin', () => {
    const folderUrl = fileUrlOf(pageFolder).replace(/index\.html$/, '');
    const allowed = { served: `${server.origin}/`, 'file://': folderUrl };
    const strays = [];
    for (const { where, tab } of opened) {
      if (!tab.requests.length) strays.push(`${where}: no request was recorded at all`);
      for (const url of tab.requests) {
        if (!url.startsWith(allowed[where]) && !url.startsWith('data:') && !url.startsWith('blob:')) {
          strays.push(`${where}: ${url}`);
        }
      }
    }
    if (strays.length) throw new Error(`requests elsewhere:\n${strays.join('\n')}`);
  });
} catch (error) {
  failed++;
  console.log(`FAIL - the run stopped: ${error?.stack ?? error}`);
} finally {
  clearTimeout(watchdog);
  await cleanUp();
}

console.log(`${passed} passed, ${failed} failed`);
process.exit(failed ? 1 : 0);
