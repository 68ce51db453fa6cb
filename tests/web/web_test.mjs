// The web build in headless Chromium against the native capture tool:
// stills equal to its frames, the live show's sound equal to its mix, the
// keys, the start and stop of the show, and the messages of a browser
// without what the page needs.
//   node --test web_test.mjs   with RESULTRO_WEB_DIR, RESULTRO_CAPTURE and
//   RESULTRO_SOURCE_DIR (the folder that holds data/) in the environment
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import * as h from './harness.mjs';

const webDir = process.env.RESULTRO_WEB_DIR;
const captureTool = process.env.RESULTRO_CAPTURE;
const sourceDir = process.env.RESULTRO_SOURCE_DIR;
const music = process.env.RESULTRO_SHOW_MUSIC;
if (!webDir || !captureTool || !sourceDir || !music) {
  throw new Error('set RESULTRO_WEB_DIR, RESULTRO_CAPTURE, RESULTRO_SOURCE_DIR and RESULTRO_SHOW_MUSIC');
}

// Moments of the first pass; the morph steps once a frame, so another
// rate draws other pictures.
const MOMENTS = [
  { name: 'credits', fps: 60, frame: 200 },
  { name: 'a background morph', fps: 60, frame: 500 },
  { name: 'the circle text', fps: 60, frame: 1650 },
  { name: 'a page', fps: 60, frame: 2400 },
  { name: 'a morph at 25 fps', fps: 25, frame: 180 },
];

let server;
let browser;
const temporary = [];

before(async () => {
  server = await h.serve(webDir);
  browser = await h.launch();
});

after(async () => {
  if (browser) await browser.close();
  if (server) server.close();
  for (const dir of temporary) fs.rmSync(dir, { recursive: true, force: true });
});

function nativeFrame(fps, frame) {
  const fromMs = Math.floor(frame * 1000 / fps);
  const dir = h.capture(captureTool, sourceDir, (out) => [
    '--out', out, '--fps', String(fps), '--from', (fromMs / 1000).toFixed(3), '--seconds', '0.1']);
  temporary.push(dir);
  return h.decodePng(path.join(dir, `frame_${String(frame).padStart(6, '0')}.png`));
}

function firstDifference(a, b) {
  const length = Math.min(a.length, b.length);
  for (let i = 0; i < length; i++) if (a[i] !== b[i]) return i;
  return a.length === b.length ? -1 : length;
}

describe('stills', () => {
  for (const { name, fps, frame } of MOMENTS) {
    test(`frame ${frame} at ${fps} fps (${name}) equals the native capture's`, async () => {
      const expected = nativeFrame(fps, frame);
      const { page, errors } = await h.open(browser, `${server.url}?fps=${fps}&frame=${frame}`);
      await h.waitState(page, ['still-done', 'failed']);
      assert.equal(await page.evaluate(() => window.resultro.state), 'still-done');
      assert.ok(await page.$eval('#overlay', (e) => e.hidden), 'nothing covers the still');
      const got = await h.canvasRgb(page);
      const at = firstDifference(got, expected.rgb);
      assert.equal(at, -1, `first differing byte at pixel ${Math.floor(at / 3)}`);
      assert.deepEqual(errors, []);
      await page.close();
    });
  }
});

describe('the live show', () => {
  let page;
  let errors;
  let requests;
  const status = () => page.evaluate(() => {
    const r = window.resultro;
    return {
      state: r.state, frames: r.frames, mixed: r.mixedFrames,
      audio: r.audioContext && r.audioContext.state,
      rate: r.audioContext && r.audioContext.sampleRate,
      prompt: document.getElementById('prompt').textContent,
    };
  });
  const settle = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

  before(async () => {
    ({ page, errors, requests } = await h.open(browser, server.url, { viewport: { width: 1000, height: 700 } }));
    await h.waitState(page, 'ready');
  });

  test('starts on a click, from a screen with the title and the prompt', async () => {
    const text = await page.$eval('#overlay', (e) => e.innerText);
    const title = process.env.RESULTRO_SHOW_TITLE;
    assert.ok(title, 'RESULTRO_SHOW_TITLE names the show\'s title');
    assert.ok(text.includes(title), `the screen shows the title "${title}": ${text}`);
    assert.equal(await page.title(), title);
    assert.match(text, /click or press a key to start/i);
    await page.click('#overlay');
    await h.waitState(page, ['running', 'failed']);
    const s = await status();
    assert.equal(s.state, 'running');
    assert.equal(s.audio, 'running');
    assert.equal(s.rate, 44100);
  });

  test('shows the frame by the largest whole factor, centred', async () => {
    const box = await page.$eval('#screen', (e) => {
      const r = e.getBoundingClientRect();
      return { left: r.left, top: r.top, width: r.width, height: r.height,
        rendering: getComputedStyle(e).imageRendering };
    });
    assert.deepEqual(box, { left: 180, top: 110, width: 640, height: 480, rendering: 'pixelated' });
  });

  test('feeds the output the native mix, sample for sample', async () => {
    const wavDir = h.capture(captureTool, sourceDir, (out) => [
      '--wav', path.join(out, 'music.wav'), '--seconds', '1']);
    temporary.push(wavDir);
    const expected = h.wavSamples(path.join(wavDir, 'music.wav'));
    assert.equal(expected.length, 44100 * 2);
    await page.waitForFunction(() => window.resultro.mixedFrames >= 44100, { timeout: 20000 });
    const bytes = Buffer.from(await page.evaluate(() => {
      const b = new Uint8Array(window.resultro.audioTap.buffer);
      let text = '';
      for (let i = 0; i < b.length; i += 0x8000) text += String.fromCharCode(...b.subarray(i, i + 0x8000));
      return btoa(text);
    }), 'base64');
    const got = new Int16Array(bytes.buffer, bytes.byteOffset, bytes.length / 2);
    assert.equal(firstDifference(got, expected), -1);
    assert.ok(expected.some((v) => v !== 0), 'the native mix is not silent');
  });

  test('toggles fullscreen on F and on a double-click, and goes on through them', async () => {
    const fullscreen = () => page.evaluate(() => !!document.fullscreenElement);
    await page.keyboard.press('f');
    await page.waitForFunction(() => !!document.fullscreenElement, { timeout: 5000 });
    await page.keyboard.press('F');
    await page.waitForFunction(() => !document.fullscreenElement, { timeout: 5000 });
    await page.click('#screen', { count: 2 });
    await page.waitForFunction(() => !!document.fullscreenElement, { timeout: 5000 });
    await page.evaluate(() => document.exitFullscreen());
    assert.equal(await fullscreen(), false);
    assert.equal((await status()).state, 'running');
  });

  test('goes on through modifiers alone and browser shortcuts', async () => {
    for (const key of ['Shift', 'Control', 'Alt', 'CapsLock']) {
      await page.keyboard.press(key);
    }
    await page.keyboard.down('Control');
    await page.keyboard.press('KeyX');
    await page.keyboard.up('Control');
    await settle(100);
    const before = await status();
    await settle(300);
    const later = await status();
    assert.equal(later.state, 'running');
    assert.ok(later.frames > before.frames, 'frames go on');
    assert.ok(later.mixed > before.mixed, 'the music goes on');
  });

  test('goes on in a hidden tab', async () => {
    const other = await browser.newPage();
    await other.bringToFront();
    const hidden = await page.evaluate(() => document.hidden);
    const before = await status();
    await settle(500);
    const later = await status();
    await page.bringToFront();
    await other.close();
    assert.ok(hidden, 'the tab was hidden');
    assert.ok(later.frames > before.frames + 5, 'frames go on');
    assert.ok(later.mixed > before.mixed, 'the music goes on');
  });

  test('stops, music and all, on a key, and starts again on another', async () => {
    await page.keyboard.press('x');
    await h.waitState(page, ['stopped', 'failed'], 5000);
    const stopped = await status();
    assert.equal(stopped.state, 'stopped');
    assert.equal(stopped.audio, 'closed');
    assert.match(stopped.prompt, /start again/i);
    await settle(300);
    const later = await status();
    assert.equal(later.frames, stopped.frames, 'no frame after the stop');
    assert.equal(later.mixed, stopped.mixed, 'no mixing after the stop');

    await page.keyboard.press('Space');
    await h.waitState(page, ['running', 'failed']);
    await page.waitForFunction(() => window.resultro.mixedFrames > 0, { timeout: 5000 });
    const again = await status();
    assert.equal(again.state, 'running');
    assert.equal(again.audio, 'running');
  });

  test('logs no errors and loads nothing from outside its folder', () => {
    assert.deepEqual(errors, []);
    const outside = requests.filter((url) => !url.startsWith(server.url) && !url.startsWith('data:'));
    assert.deepEqual(outside, []);
    assert.ok(requests.some((url) => url.endsWith(`/data/${music}`)));
  });

  after(async () => {
    if (page) await page.close();
  });
});

describe('a message instead of a show', () => {
  const message = async (page) => {
    await h.waitState(page, 'failed');
    return page.$eval('#prompt', (e) => e.textContent);
  };

  for (const [feature, text] of [['WebAssembly', /WebAssembly/], ['AudioContext', /Web Audio/]]) {
    test(`in a browser without ${feature}`, async () => {
      const page = await browser.newPage();
      await page.evaluateOnNewDocument((name) => { delete window[name]; }, feature);
      await page.goto(server.url);
      assert.match(await message(page), text);
      await page.close();
    });
  }

  for (const query of ['fps=0&frame=10', 'fps=60&frame=ten', 'fps=1&frame=40000', 'frame=-1']) {
    test(`for the still ${query}`, async () => {
      const { page } = await h.open(browser, `${server.url}?${query}`);
      assert.match(await message(page), /fps=N \(1 to 1000\) and frame=K/);
      await page.close();
    });
  }

  test('naming a data file the server does not have', async () => {
    const copy = fs.mkdtempSync(path.join(fs.realpathSync(process.env.TMPDIR || '/tmp'), 'resultro-web-'));
    temporary.push(copy);
    fs.cpSync(webDir, copy, { recursive: true });
    fs.rmSync(path.join(copy, 'data', music));
    const partial = await h.serve(copy);
    try {
      const page = await browser.newPage();
      await page.goto(partial.url);
      const escaped = music.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
      assert.match(await message(page), new RegExp(`data/${escaped}: HTTP 404`));
      await page.close();
    } finally {
      partial.close();
    }
  });
});
