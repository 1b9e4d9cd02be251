#!/usr/bin/env node
// Reports how fast Tamarell's web page is in headless Chromium (or Firefox
// ESR, with --browser firefox): the time from navigation start to the
// page's "tamarell-ready" mark, served and as the one file from disk, and the
// "tamarell-create" measure of Create for the sample frame and for a
// 2048 x 1536 PNG fitted whole with diffusion dither, and the re-render
// ("tamarell-render") that a change of choice brings. With tamarell-cli's
// path it also times the native program on the same two pictures, as the
// baseline of the same run. For a 12 MP photo it reports the time to its
// first preview and the framing's redraw of one drag or zoom step
// ("tamarell-frame-step"), and for a 12 MP JPEG photo the time from choosing
// it to its first preview, in the page's stages, beside tamarell-cli making
// a border of the same photo. It prints figures and asserts nothing about
// time.
//
//   node web-speed.mjs PAGE_FOLDER [TAMARELL_CLI] [--loads N] [--runs N] [--browser chromium|firefox]

import { mkdtemp } from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { performance } from 'node:perf_hooks';
import { pathToFileURL } from 'node:url';
import {
  BROWSERS, closeRun, encodePng, gradient, loadPuppeteer, runCli, serveFolder, setScratchRoot, startBrowser,
  startWatchdog, TamarellPage, writeFixture,
} from './harness.mjs';

const RUN_LIMIT_MS = Number(process.env.TAMARELL_WEB_LIMIT_MS ?? 10 * 60_000);
const LARGE_WIDTH = 2048;
const LARGE_HEIGHT = 1536;
const LARGE_OPTIONS = { fit: 'contain', dither: 'diffusion' };
const PHOTO_WIDTH = 4000;
const PHOTO_HEIGHT = 3000;

const positional = [];
const counts = { loads: 7, runs: 5 };
let browserKind = 'chromium';
for (let i = 2; i < process.argv.length; i++) {
  const argument = process.argv[i];
  const name = argument.replace(/^--/, '');
  if (argument === '--browser') {
    browserKind = process.argv[++i];
    if (!BROWSERS.includes(browserKind)) {
      console.error(`web-speed: --browser takes ${BROWSERS.join(' or ')}`);
      process.exit(2);
    }
  } else if (argument.startsWith('--') && name in counts) {
    counts[name] = Number(process.argv[++i]);
    if (!Number.isInteger(counts[name]) || counts[name] < 1) {
      console.error(`web-speed: ${argument} takes a whole number from 1 up`);
      process.exit(2);
    }
  } else {
    positional.push(argument);
  }
}
const [pageFolder, cli] = positional;
if (!pageFolder) {
  console.error('usage: node web-speed.mjs PAGE_FOLDER [TAMARELL_CLI] [--loads N] [--runs N] [--browser chromium|firefox]');
  process.exit(2);
}

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = sorted.length >> 1;
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};
const ms = (value) => `${value.toFixed(1)} ms`;
const summary = (values) => `median ${ms(median(values))}, min ${ms(Math.min(...values))}, ` +
  `max ${ms(Math.max(...values))} (${values.length} runs)`;

const lastCreateMeasure = (tab) => tab.page.evaluate(() => {
  const measures = performance.getEntriesByName('tamarell-create', 'measure');
  return measures.length ? measures[measures.length - 1].duration : null;
});

async function createTimes(tab) {
  const times = [];
  for (let run = 0; run < counts.runs; run++) {
    await tab.create();
    const duration = await lastCreateMeasure(tab);
    if (duration === null) throw new Error('the page made no "tamarell-create" measure');
    times.push(duration);
  }
  return times;
}

async function cliTimes(args) {
  const times = [];
  for (let run = 0; run < counts.runs; run++) {
    const start = performance.now();
    const result = await runCli(cli, args);
    times.push(performance.now() - start);
    if (result.code !== 0) throw new Error(`tamarell-cli ${args.join(' ')} failed: ${result.stderr.trim()}`);
  }
  return times;
}

// A reader that stops early (| head) must not end the run before the browser
// and the temporary folders are cleaned up.
process.stdout.on('error', () => {});

// Without puppeteer-core nothing can run: say how to install it, once.
try {
  await loadPuppeteer();
} catch (error) {
  console.error(`web-speed: ${error.message}`);
  process.exit(1);
}

const work = await mkdtemp(path.join(os.tmpdir(), 'tamarell-web-speed-'));
setScratchRoot(work);
let server;
let browser;
let status = 0;
const cleanUp = () => closeRun({ chromium: browser, server, work });
const watchdog = startWatchdog(RUN_LIMIT_MS, () => {
  console.error(`web-speed: did not end within ${RUN_LIMIT_MS / 1000} s`);
}, cleanUp);

try {
  const large = await writeFixture(work, 'large.png', encodePng(gradient(LARGE_WIDTH, LARGE_HEIGHT, 0x33)));
  server = await serveFolder(pageFolder);
  browser = await startBrowser(browserKind);
  console.log(`page: ${server.url}; ${browserKind}: ${await browser.browser.version()}; ` +
    `load average: ${os.loadavg().map((load) => load.toFixed(2)).join(', ')}`);

  // The page is usable at its "tamarell-ready" mark: the sample frame
  // rendered and every control working. A blank tab first, so that the
  // browser's own start is not counted as the page's; the first load of
  // each is still the cold one (nothing of the page cached).
  const blank = await browser.browser.newPage();
  await blank.goto('about:blank');
  const singleFile = pathToFileURL(path.join(path.resolve(pageFolder), 'tamarell.html')).href;
  for (const [where, url] of [['served', server.url], ['tamarell.html from disk', singleFile]]) {
    const ready = [];
    for (let load = 0; load < counts.loads; load++) {
      const tab = await TamarellPage.open(browser.browser, browser.downloads, url);
      const at = await tab.page.evaluate(() => performance.getEntriesByName('tamarell-ready', 'mark')[0]?.startTime ?? null);
      if (at === null) throw new Error('the page made no "tamarell-ready" mark');
      ready.push(at);
      await tab.close();
    }
    console.log(`page usable, navigation start to tamarell-ready, ${where}: ${summary(ready)}; ` +
      `the first (cold) load ${ms(ready[0])}`);
  }
  await blank.close();

  const tab = await TamarellPage.open(browser.browser, browser.downloads, server.url);
  const sampleCreate = await createTimes(tab);
  console.log(`tamarell-create, the sample frame: ${summary(sampleCreate)}`);

  const loadStart = performance.now();
  await tab.choosePicture(large);
  await tab.setOptions(LARGE_OPTIONS);
  const loadAndRender = performance.now() - loadStart;
  const largeCreate = await createTimes(tab);
  console.log(`tamarell-create, ${LARGE_WIDTH} x ${LARGE_HEIGHT} PNG, fit contain, dither diffusion: ${summary(largeCreate)}`);
  console.log(`choosing that picture and setting fit and dither (three previews), wall clock: ${ms(loadAndRender)}`);

  // The page fits and dithers the picture for its preview, so a change of
  // choice carries that work: time the re-render that follows one.
  // The page's own "tamarell-render" measure is the core's part of it:
  // fitting, dithering and the preview's pixels.
  const rerender = [];
  const renderWork = [];
  for (let run = 0; run < counts.runs; run++) {
    await tab.setOption('dither', 'ordered');
    const start = performance.now();
    await tab.setOption('dither', 'diffusion');
    rerender.push(performance.now() - start);
    renderWork.push(await tab.page.evaluate(() => performance.getEntriesByName('tamarell-render', 'measure').at(-1).duration));
  }
  console.log(`re-render of that picture on a change to dither diffusion, wall clock: ${summary(rerender)}`);
  console.log(`  of which tamarell-render (fit, dither, preview): ${summary(renderWork)}`);
  await tab.close();

  // A phone photo's size: chosen, it covers the screen at once; framed, each
  // step is drawn from the overview and the core renders once it stops.
  const photo = await writeFixture(work, 'photo.png', encodePng(gradient(PHOTO_WIDTH, PHOTO_HEIGHT, 0x44)));
  const photoTab = await TamarellPage.open(browser.browser, browser.downloads, server.url);
  const photoStart = performance.now();
  await photoTab.choosePicture(photo);
  const photoWhole = performance.now() - photoStart;
  const photoFirst = await photoTab.page.evaluate(() =>
    performance.getEntriesByName('tamarell-first-preview', 'measure')[0]?.duration ?? null);
  if (photoFirst === null) throw new Error('the page made no "tamarell-first-preview" measure');
  // A PNG has no smaller decode: its first look is drawn from the whole.
  console.log(`a ${PHOTO_WIDTH} x ${PHOTO_HEIGHT} PNG chosen, to its first preview (tamarell-first-preview): ` +
    `${ms(photoFirst)}; until the page is idle again, wall clock: ${ms(photoWhole)}`);
  await photoTab.wheelPicture(-300);
  await photoTab.dragPicture(-120, 60, 30);
  const steps = await photoTab.page.evaluate(() =>
    performance.getEntriesByName('tamarell-frame-step', 'measure').map((measure) => measure.duration));
  if (!steps.length) throw new Error('the page made no "tamarell-frame-step" measure');
  console.log(`framing that photo, one drag or zoom step redrawn (tamarell-frame-step): ${summary(steps)}`);
  const shown = await photoTab.page.evaluate(() =>
    performance.getEntriesByName('tamarell-frame-shown', 'measure').map((measure) => measure.duration));
  console.log(`  from the step to the next frame (tamarell-frame-shown): ${summary(shown)}`);
  const settled = await photoTab.page.evaluate(() => performance.getEntriesByName('tamarell-render', 'measure').at(-1).duration);
  console.log(`  and the core's render once the drag stops (tamarell-render): ${ms(settled)}`);
  await photoTab.close();

  // A 12 MP JPEG photo, as a phone takes it: written by this browser's own
  // JPEG encoder, a gradient with fine detail so that it compresses as a
  // photo does (a few megabytes).
  const jpegTab = await TamarellPage.open(browser.browser, browser.downloads, server.url);
  const jpegBase64 = await jpegTab.page.evaluate(async (width, height) => {
    const canvas = new OffscreenCanvas(width, height);
    const context = canvas.getContext('2d');
    const image = context.createImageData(width, height);
    let noise = 12345;
    for (let y = 0, at = 0; y < height; y++) {
      for (let x = 0; x < width; x++, at += 4) {
        noise = (noise * 1103515245 + 12345) & 0x7fffffff;
        const grain = (noise >> 16) & 15;
        image.data[at] = (x * 255) / width + grain;
        image.data[at + 1] = (y * 255) / height + grain;
        image.data[at + 2] = 128 + 100 * Math.sin(x / 37) * Math.cos(y / 53);
        image.data[at + 3] = 255;
      }
    }
    context.putImageData(image, 0, 0);
    const blob = await canvas.convertToBlob({ type: 'image/jpeg', quality: 0.9 });
    const bytes = new Uint8Array(await blob.arrayBuffer());
    let text = '';
    for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
    return btoa(text);
  }, PHOTO_WIDTH, PHOTO_HEIGHT);
  await jpegTab.close();
  const jpegPhoto = await writeFixture(work, 'photo.jpg', Buffer.from(jpegBase64, 'base64'));
  const STAGES = ['tamarell-file-read', 'tamarell-first-look', 'tamarell-browser-decode', 'tamarell-browser-pixels',
    'tamarell-hand-over', 'tamarell-core-load', 'tamarell-first-preview'];
  const firstPreview = [];
  const stages = Object.fromEntries(STAGES.map((name) => [name, []]));
  for (let run = 0; run < counts.runs; run++) {
    const tab = await TamarellPage.open(browser.browser, browser.downloads, server.url);
    const start = performance.now();
    await tab.choosePicture(jpegPhoto);
    firstPreview.push(performance.now() - start);
    const measured = await tab.page.evaluate((names) => Object.fromEntries(names.map((name) =>
      [name, performance.getEntriesByName(name, 'measure').reduce((sum, entry) => sum + entry.duration, 0)])), STAGES);
    for (const name of STAGES) stages[name].push(measured[name]);
    await tab.close();
  }
  const photoBytes = Buffer.from(jpegBase64, 'base64').length;
  console.log(`a ${PHOTO_WIDTH} x ${PHOTO_HEIGHT} JPEG photo (${(photoBytes / 2 ** 20).toFixed(1)} MiB) chosen, ` +
    `until the page is idle again, wall clock: ${summary(firstPreview)}; in the page's stages (the first look ` +
    `decoded small; then the whole picture decoded, drawn, read and handed over; each summed over a load), the ` +
    `first preview (choosing to the first look painted) last:`);
  for (const name of STAGES) console.log(`  ${name}: ${summary(stages[name])}`);

  if (cli) {
    const nativePhoto = await cliTimes(['--fit', 'cover', jpegPhoto]);
    console.log(`tamarell-cli whole run, that JPEG photo covering the screen: ${summary(nativePhoto)}; ` +
      `page's first preview (tamarell-first-preview) / native run: ` +
      `${(median(stages['tamarell-first-preview']) / median(nativePhoto)).toPrecision(2)}, ` +
      `page's whole load, wall clock / native run: ${(median(firstPreview) / median(nativePhoto)).toPrecision(2)}`);
    // The native program's whole run: start, read and decode the picture,
    // build, write. More work than the page's Create, which finds the
    // picture decoded, so the ratio overstates the native side's share.
    const nativeSample = await cliTimes([]);
    const nativeLarge = await cliTimes([...Object.entries(LARGE_OPTIONS).flatMap(([k, v]) => [`--${k}`, v]), large]);
    console.log(`tamarell-cli whole run, the sample frame: ${summary(nativeSample)}; ` +
      `page's Create / native run: ${(median(sampleCreate) / median(nativeSample)).toPrecision(2)}`);
    console.log(`tamarell-cli whole run, the ${LARGE_WIDTH} x ${LARGE_HEIGHT} PNG: ${summary(nativeLarge)}; ` +
      `page's Create / native run: ${(median(largeCreate) / median(nativeLarge)).toPrecision(2)}, ` +
      `page's re-render / native run: ${(median(rerender) / median(nativeLarge)).toPrecision(2)}`);
  }
} catch (error) {
  status = 1;
  console.error(`web-speed: ${error?.stack ?? error}`);
} finally {
  clearTimeout(watchdog);
  await cleanUp();
}
process.exit(status);
