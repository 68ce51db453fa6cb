// The web folder of a night of several competitions (the other edition,
// tests/another_edition), in headless Chromium: ?from takes a
// competition's name and starts where the first of its pages enters (its
// sound the native mix from there); a page counted down can be started at
// too. Run by tests/e2e/another_edition.sh, with that build's
// capture tool and its copy of the sources as the root:
//   RESULTRO_WEB_DIR=... RESULTRO_CAPTURE=... RESULTRO_SOURCE_DIR=... node --test night_test.mjs
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import * as h from './harness.mjs';

const webDir = process.env.RESULTRO_WEB_DIR;
const captureTool = process.env.RESULTRO_CAPTURE;
const sourceDir = process.env.RESULTRO_SOURCE_DIR;
if (!webDir || !captureTool || !sourceDir) {
  throw new Error('set RESULTRO_WEB_DIR, RESULTRO_CAPTURE and RESULTRO_SOURCE_DIR');
}

const COMPETITIONS = ['Tracked music', 'Chip music', 'Streaming music'];
// Each competition, the page of it the loop shows first, and words of its
// first entries on screen (a countdown's last place comes first).
const STARTS = [
  { from: 'Streaming music', page: 'stream', words: 'Morning Fog' },
  { from: 'Chip music', page: 'chip', words: 'Low Battery' },
  { from: 'Tracked music', page: 'out', words: 'Loud Minute' },
];
const temporary = [];
let server;
let browser;
let cues;

// WebVTT cues as { startMs, text }.
function readCues(file) {
  const out = [];
  const ms = (t) => { const [hh, mm, ss] = t.split(':'); return Math.round(((+hh * 60 + +mm) * 60 + +ss) * 1000); };
  for (const block of fs.readFileSync(file, 'utf8').split(/\n\n+/)) {
    const m = /^(\d+:\d+:[\d.]+) --> \S+\n([\s\S]*)$/m.exec(block);
    if (m) out.push({ startMs: ms(m[1]), text: m[2].trim() });
  }
  return out;
}

before(async () => {
  server = await h.serve(webDir);
  browser = await h.launch();
  const dir = h.capture(captureTool, sourceDir, (out) => ['--subtitles', path.join(out, 'night.vtt')]);
  temporary.push(dir);
  cues = readCues(path.join(dir, 'night.vtt'));
});

after(async () => {
  if (browser) await browser.close();
  if (server) server.close();
  for (const dir of temporary) fs.rmSync(dir, { recursive: true, force: true });
});

async function startAt(name, base = server.url, sound = false) {
  const { page, errors } = await h.open(browser,
    `${base}?autostart${sound ? '' : '&nosound'}&from=${encodeURIComponent(name)}`);
  await h.waitState(page, ['running', 'failed']);
  const s = await page.evaluate(() => ({ state: window.resultro.state, startFrame: window.resultro.startFrame,
    output: window.resultro.output, prompt: document.getElementById('prompt').textContent }));
  assert.equal(s.state, 'running', `${name}: ${s.prompt}`);
  return { page, errors, ...s };
}

describe('?from a competition', () => {
  test('the start screen names each page once, and the competitions', async () => {
    const { page } = await h.open(browser, server.url);
    await h.waitState(page, 'ready');
    const { pages, competitions } = await page.evaluate(() => window.resultro);
    assert.deepEqual(competitions, COMPETITIONS);
    // Counted-down pages (top, chip) made two pages each; named once.
    assert.deepEqual([...pages].sort(), ['adjusted', 'bye', 'chip', 'out', 'stream', 'top']);
    const help = await page.$eval('#stream-help', (e) => e.textContent.replace(/\s+/g, ' '));
    for (const name of [...pages, ...COMPETITIONS]) assert.ok(help.includes(name), `${name} in "${help}"`);
    await page.close();
  });

  test('starts where its first page enters, its first entries on screen at once', async () => {
    let last = -1;
    for (const { from, page: pageName, words } of STARTS) {
      const byName = await startAt(from);
      // Its first entries come on screen at once.
      await byName.page.waitForFunction((words) => [...document.querySelectorAll('#lines > *')]
        .some((e) => e.textContent.includes(words)), { timeout: 5000 }, words);
      await byName.page.close();
      const byPage = await startAt(pageName);
      await byPage.page.close();
      assert.equal(byName.startFrame, byPage.startFrame, `${from} starts at its page ${pageName}`);
      // In the show's order, each further in than the last.
      assert.ok(byName.startFrame > last, `${from} (${byName.startFrame}) after the competition before`);
      last = byName.startFrame;
      // Not after its first entries: the native captions have them later.
      const ms = Math.floor(byName.startFrame * 1000 / 60);
      const entry = cues.find((c) => c.text.includes(words));
      assert.ok(entry && entry.startMs >= ms, `${from}: "${words}" is captioned after ${ms} ms (at ${entry && entry.startMs})`);
    }
  });

  for (const { output, base } of [{ output: 'worklet', base: () => server.url },
    { output: 'buffers', base: () => server.lanUrl }]) {
    test(`a counted-down competition's sound is the native mix from there (${output})`, async () => {
      const { page, errors, startFrame, output: got } = await startAt('Chip music', base(), true);
      assert.equal(got, output);
      const native = h.nativeSecond(captureTool, sourceDir, temporary, startFrame);
      assert.equal(h.firstDifference(await h.tappedSecond(page), native), -1, 'sample for sample');
      assert.deepEqual(errors, []);
      await page.close();
    });
  }

  test('a name the night lacks is refused with its pages and competitions', async () => {
    const { page } = await h.open(browser, `${server.url}?from=${encodeURIComponent('Demo music')}`);
    await h.waitState(page, 'failed');
    const text = await page.$eval('#prompt', (e) => e.textContent);
    assert.match(text, /no page or competition "Demo music"/);
    for (const name of ['stream', 'top', ...COMPETITIONS]) assert.ok(text.includes(name), text);
    await page.close();
  });
});
