#!/usr/bin/env node
// Takes screenshots of the built page as a person first sees it, in
// headless Chromium and Firefox ESR, at a laptop's 1366 x 768 and a phone's
// 375 x 812, before and after a picture is chosen: for looking at the page,
// and for the pictures in the README and docs/web.md.
//
//   node screenshots.mjs PAGE_FOLDER OUT_FOLDER [PICTURE [ANSWERS]]
//
// Writes OUT_FOLDER/BROWSER-WIDTHxHEIGHT-first.png (the first screen) and,
// with PICTURE, BROWSER-WIDTHxHEIGHT-picture.png and -page.png (the whole
// page, scrolled through) after ticking ANSWERS (targets' words, with
// commas) and choosing PICTURE.

import { mkdir } from 'node:fs/promises';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { startBrowser } from './harness.mjs';

const [pageFolder, outFolder, picture, answers = ''] = process.argv.slice(2);
if (!pageFolder || !outFolder) {
  console.error('usage: node screenshots.mjs PAGE_FOLDER OUT_FOLDER [PICTURE]');
  process.exit(2);
}
await mkdir(outFolder, { recursive: true });
const url = pathToFileURL(path.resolve(pageFolder, 'tamarell.html')).href;
const SIZES = [[1366, 768], [375, 812]];

for (const kind of ['chromium', 'firefox']) {
  const run = await startBrowser(kind);
  try {
    for (const [width, height] of SIZES) {
      const page = await run.browser.newPage();
      await page.setViewport({ width, height, hasTouch: width < 600, isMobile: width < 600 });
      // Nothing remembered from an earlier visit.
      await page.evaluateOnNewDocument(() => localStorage.clear());
      await page.goto(url, { waitUntil: 'load' });
      await page.waitForFunction(() => document.documentElement.dataset.ready === 'true');
      const name = (what) => path.join(outFolder, `${kind}-${width}x${height}-${what}.png`);
      await page.screenshot({ path: name('first') });
      if (picture) {
        for (const word of answers.split(',').filter(Boolean)) await page.$eval(`#answer-${word}`, (box) => box.click());
        const input = await page.$('#picture-input');
        await input.uploadFile(picture);
        await page.waitForFunction(() => document.documentElement.dataset.busy === 'false' &&
          /Loaded/.test(document.querySelector('#status')?.textContent ?? ''));
        await page.screenshot({ path: name('picture') });
        await page.screenshot({ path: name('page'), fullPage: true });
      }
      await page.close();
    }
  } finally {
    await run.close();
  }
}
console.log(`screenshots in ${outFolder}`);
