// The web build in headless Chromium against the native capture tool:
// stills equal to its frames (also on the screen at any pixel ratio), the
// live show's sound equal to its mix from a secure page and from a LAN
// address, no gap when the page is held up, the keys and touch, the start
// (also by itself) and stop of the show, the lines on screen as text, and
// the messages of a browser or server without what the page needs.
//   node --test web_test.mjs   with RESULTRO_WEB_DIR, RESULTRO_CAPTURE and
//   RESULTRO_SOURCE_DIR (the folder that holds data/) in the environment
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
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

let server;
let browser;
const temporary = [];
let nativeMix = null;

before(async () => {
  server = await h.serve(webDir);
  browser = await h.launch();
});

// The first second of the native mix.
function nativeFirstSecond() {
  if (nativeMix) return nativeMix;
  const wavDir = h.capture(captureTool, sourceDir, (out) => [
    '--wav', path.join(out, 'music.wav'), '--seconds', '1']);
  temporary.push(wavDir);
  nativeMix = h.wavSamples(path.join(wavDir, 'music.wav'));
  assert.equal(nativeMix.length, 44100 * 2);
  assert.ok(nativeMix.some((v) => v !== 0), 'the native mix is not silent');
  return nativeMix;
}

const settle = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// What a page reports of its show.
const statusOf = (page) => page.evaluate(() => {
  const r = window.resultro;
  return {
    state: r.state, frames: r.frames, mixed: r.mixedFrames, starved: r.starvedFrames,
    output: r.output, latency: r.soundLatencyMs,
    audio: r.audioContext && r.audioContext.state,
    rate: r.audioContext && r.audioContext.sampleRate,
    prompt: document.getElementById('prompt').textContent,
  };
});

// The sound of a running page: its first second fed to the output equals
// the native mix, and holding its main thread up for 300 ms leaves no
// gap in what the output plays.
async function checkSound(page, t) {
  const expected = nativeFirstSecond();
  const got = await h.tappedSecond(page);
  assert.equal(firstDifference(got, expected), -1, 'the first second equals the native mix');

  // Once the ring is full: the output keeps playing through the hold.
  await page.waitForFunction(() => window.resultro.mixedFrames > 3 * 44100, { timeout: 20000 });
  const before = await statusOf(page);
  await page.evaluate(() => {
    const end = performance.now() + 300;
    while (performance.now() < end) { /* the page is held up */ }
  });
  await settle(500);
  const later = await statusOf(page);
  assert.equal(later.state, 'running');
  assert.ok(later.mixed > before.mixed, 'the music goes on after the hold');
  assert.equal(later.starved, before.starved, 'no silence for want of the mix');
  if (t && later.latency !== null) {
    t.diagnostic(`${later.output}: sound heard ${later.latency.toFixed(1)} ms after the first frame`);
  }
}

// The show's pages as its text version has them (two blank lines apart):
// each a list of lines, without its heading.
function textPages(text) {
  return text.trim().split(/\n{3,}/).slice(1).map((block) => {
    let lines = block.split('\n');
    if (lines.length > 1 && /^-+$/.test(lines[1])) lines = lines.slice(2);
    return lines.map((line) => line.trim()).filter((line) => line);
  });
}

const regionLines = (page) =>
  page.$$eval('#lines > *', (items) => items.map((e) => e.textContent.trim()));

after(async () => {
  if (browser) await browser.close();
  if (server) server.close();
  for (const dir of temporary) fs.rmSync(dir, { recursive: true, force: true });
});

const nativeFrame = (fps, frame) => h.nativeFrame(captureTool, sourceDir, temporary, fps, frame);

const { firstDifference } = h;

describe('stills', () => {
  for (const { name, fps, frame } of h.MOMENTS) {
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

describe('on the screen', () => {
  // The same CSS size at every ratio: each change is a ratio change alone.
  const RATIOS = [1, 1.25, 1.5, 2, 3];
  test(`a still is the frame enlarged by whole device pixels at ratios ${RATIOS.join(', ')}`, async () => {
    const { page, errors } = await h.open(browser, `${server.url}?fps=60&frame=2400`,
      { viewport: { width: 700, height: 500 } });
    await h.waitState(page, ['still-done', 'failed']);
    const frame = await h.canvasRgb(page);
    for (const ratio of RATIOS) {
      await page.setViewport({ width: 700, height: 500, deviceScaleFactor: ratio });
      const width = Math.round(700 * ratio);
      const height = Math.round(500 * ratio);
      await page.waitForFunction((w, hgt) => window.resultro.view.width === w &&
        window.resultro.view.height === hgt, { timeout: 10000 }, width, height);
      const view = await page.evaluate(() => window.resultro.view);
      const factor = Math.floor(Math.min(width / 320, height / 240));
      assert.equal(view.factor, factor, `the largest whole factor at ${ratio}`);
      const shot = h.decodePng(await page.screenshot());
      assert.deepEqual([shot.width, shot.height], [width, height]);
      const left = Math.floor((width - 320 * factor) / 2);
      const top = Math.floor((height - 240 * factor) / 2);
      const wrong = h.wrongPixel(shot, frame, { factor, x: left, y: top });
      assert.equal(wrong, -1, `at ratio ${ratio}, first wrong device pixel ` +
        `(${wrong % width}, ${Math.floor(wrong / width)}) with the frame at ${left}, ${top} by ${factor}`);
    }
    assert.deepEqual(errors, []);
    await page.close();
  });
});

describe('the lines on screen as text', () => {
  let text;
  let pages;
  // When each page stands whole on screen: the pages' line waits (seven
  // alike) in the waits of the credits and one pass, two seconds on.
  let moments;

  before(async () => {
    const reply = await fetch(server.url + 'show.txt');
    assert.equal(reply.status, 200);
    assert.match(reply.headers.get('content-type'), /^text\/plain/);
    text = await reply.text();
    pages = textPages(text);
    const waits = execFileSync(process.env.RESULTRO_MAKE_SHOW, [process.env.RESULTRO_SHOW, '--print', 'waits'],
      { encoding: 'utf8' }).trim().split('\n').map(Number);
    moments = [];
    let at = 0;
    for (let i = 0; i < waits.length; i++) {
      at += waits[i];
      if (i >= 6 && waits.slice(i - 6, i + 1).every((w) => w === 300) &&
          !(waits[i + 1] === 300)) moments.push(at + 2000);
    }
  });

  test('the text version holds every page the show shows, under the title', () => {
    assert.ok(text.startsWith(process.env.RESULTRO_SHOW_TITLE + '\n'));
    assert.equal(pages.length, moments.length, 'one text page for each page shown');
    assert.ok(pages.every((lines) => lines.length > 0 && lines.length <= 7));
  });

  test('the live region holds the lines of the page on screen, and no longer those of the last', async () => {
    assert.ok(moments.length >= 2, 'the show has two pages');
    for (const k of [0, 1]) {
      const frame = Math.floor(moments[k] * 60 / 1000);
      const { page, errors } = await h.open(browser, `${server.url}?fps=60&frame=${frame}`);
      await h.waitState(page, ['still-done', 'failed']);
      const shown = await regionLines(page);
      for (const line of pages[k]) assert.ok(shown.includes(line), `page ${k + 1} at frame ${frame}: "${line}" in ${JSON.stringify(shown)}`);
      if (k > 0) {
        const gone = pages[k - 1].filter((line) => !pages[k].includes(line) && shown.includes(line));
        assert.deepEqual(gone, [], 'the last page\'s lines have left');
      }
      assert.equal(await page.$eval('#lines', (e) => e.getAttribute('aria-live')), 'polite');
      assert.deepEqual(errors, []);
      await page.close();
    }
  });

  test('the start screen links the text version and the results', async () => {
    const { page } = await h.open(browser, server.url);
    await h.waitState(page, 'ready');
    const links = await page.$$eval('#overlay a', (list) => list.map((a) => a.href));
    assert.deepEqual(links, [server.url + 'show.txt', server.url + 'results.txt']);
    const results = await fetch(server.url + 'results.txt');
    assert.equal(results.status, 200);
    assert.ok((await results.text()).startsWith(process.env.RESULTRO_SHOW_TITLE + '\n'));
    await page.click('#text-version');
    await page.waitForFunction(() => location.pathname.endsWith('show.txt'), { timeout: 5000 });
    assert.equal(await page.evaluate(() => document.body.innerText.trim()), text.trim());
    await page.close();
  });
});

describe('the live show', () => {
  let page;
  let errors;
  let requests;
  const status = () => statusOf(page);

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
    assert.equal(await page.evaluate(() => document.activeElement.id), 'start',
      'a Start button has the focus, for keyboards and screen readers');
    await page.click('#overlay');
    await h.waitState(page, ['running', 'failed']);
    const s = await status();
    assert.equal(s.state, 'running');
    assert.equal(s.audio, 'running');
    assert.equal(s.rate, 44100);
    assert.equal(s.output, 'worklet');
  });

  test('shows the frame by the largest whole factor, centred, on a canvas of the whole window', async () => {
    const box = await page.$eval('#screen', (e) => {
      const r = e.getBoundingClientRect();
      return { left: r.left, top: r.top, width: r.width, height: r.height, pixels: [e.width, e.height] };
    });
    assert.deepEqual(box, { left: 0, top: 0, width: 1000, height: 700, pixels: [1000, 700] });
    assert.deepEqual(await page.evaluate(() => window.resultro.view),
      { factor: 2, x: 180, y: 110, width: 1000, height: 700 });
  });

  test('feeds the output the native mix, sample for sample, and plays through a held-up page', async (t) => {
    await checkSound(page, t);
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

  test('a held key acts once', async () => {
    // The last test's change of fullscreen is over before counting.
    await page.waitForFunction(() => !document.fullscreenElement, { timeout: 5000 });
    await settle(500);
    await page.evaluate(() => {
      window.fullscreenChanges = 0;
      document.addEventListener('fullscreenchange', () => window.fullscreenChanges++);
    });
    await page.keyboard.down('f');
    for (let i = 0; i < 5; i++) await page.keyboard.down('f'); // repeats
    await page.keyboard.up('f');
    await settle(500);
    assert.deepEqual(await page.evaluate(() => [window.fullscreenChanges, !!document.fullscreenElement]),
      [1, true], 'one change, into fullscreen');
    await page.evaluate(() => document.exitFullscreen());
    await page.waitForFunction(() => !document.fullscreenElement, { timeout: 5000 });
    assert.equal((await status()).state, 'running');
  });

  test('goes on through modifiers alone and browser shortcuts, and leaves those to the browser', async () => {
    await page.evaluate(() => {
      window.keysLeft = [];
      window.addEventListener('keydown', (e) => { if (!e.defaultPrevented) window.keysLeft.push(e.key); });
    });
    for (const key of ['Shift', 'Control', 'Alt', 'CapsLock', 'F5', 'F12', 'F11', 'Tab']) {
      await page.keyboard.press(key);
    }
    for (const key of ['KeyX', 'Equal', 'Minus']) {
      await page.keyboard.down('Control');
      await page.keyboard.press(key);
      await page.keyboard.up('Control');
    }
    await settle(100);
    const before = await status();
    await settle(300);
    const later = await status();
    assert.equal(later.state, 'running');
    assert.ok(later.frames > before.frames, 'frames go on');
    assert.ok(later.mixed > before.mixed, 'the music goes on');
    const left = await page.evaluate(() => window.keysLeft);
    for (const key of ['F5', 'F12', 'F11', 'x', '=', '-']) assert.ok(left.includes(key), `${key} is the browser's`);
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
    assert.deepEqual(await regionLines(page), [], 'nothing on screen, nothing in the live region');
    await settle(300);
    const later = await status();
    assert.equal(later.frames, stopped.frames, 'no frame after the stop');
    assert.equal(later.mixed, stopped.mixed, 'no mixing after the stop');

    assert.equal(await page.evaluate(() => document.activeElement.textContent), 'Start again');
    await page.keyboard.press('Enter');
    await h.waitState(page, ['running', 'failed']);
    await page.waitForFunction(() => window.resultro.mixedFrames > 0, { timeout: 5000 });
    const again = await status();
    assert.equal(again.state, 'running');
    assert.equal(again.audio, 'running');
  });

  test('holds the lines on screen in its live region while running, and none once stopped', async () => {
    await page.waitForFunction(() => document.querySelectorAll('#lines > *').length > 0, { timeout: 20000 });
    const shown = await regionLines(page);
    assert.ok(shown.every((line) => line.length > 0), JSON.stringify(shown));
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

describe('from a LAN address over plain HTTP', () => {
  let page;
  let errors;

  before(async () => {
    ({ page, errors } = await h.open(browser, server.lanUrl));
    await h.waitState(page, 'ready');
  });

  test('runs with its sound, on a page with no audio worklet', async (t) => {
    assert.equal(await page.evaluate(() => window.isSecureContext), false);
    await page.click('#overlay');
    await h.waitState(page, ['running', 'failed']);
    const s = await statusOf(page);
    assert.equal(s.state, 'running', s.prompt);
    assert.equal(s.audio, 'running');
    assert.equal(s.output, 'buffers');
    await checkSound(page, t);
  });

  test('stops, music and all, on a key, and starts again on any other', async () => {
    await page.keyboard.press('x');
    await h.waitState(page, ['stopped', 'failed'], 5000);
    const stopped = await statusOf(page);
    assert.equal(stopped.audio, 'closed');
    await settle(300);
    assert.equal((await statusOf(page)).mixed, stopped.mixed, 'no mixing after the stop');
    await page.keyboard.press('s');
    await h.waitState(page, ['running', 'failed']);
    assert.equal((await statusOf(page)).output, 'buffers');
    assert.deepEqual(errors, []);
  });

  after(async () => {
    if (page) await page.close();
  });
});

describe('?autostart', () => {
  test('starts with no input where the browser allows sound', async () => {
    const { page, errors } = await h.open(browser, `${server.url}?autostart`);
    await h.waitState(page, ['running', 'failed']);
    const s = await statusOf(page);
    assert.equal(s.state, 'running', s.prompt);
    assert.equal(s.audio, 'running');
    await page.waitForFunction(() => window.resultro.mixedFrames > 0, { timeout: 5000 });
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('falls back to the start screen where sound needs a gesture', async () => {
    const strict = await h.launch({ autoplay: false });
    try {
      const { page, errors } = await h.open(strict, `${server.url}?autostart`);
      // Read without a user gesture, which puppeteer's own calls would give.
      const cdp = await page.createCDPSession();
      const state = async () => (await cdp.send('Runtime.evaluate',
        { expression: 'window.resultro && window.resultro.state', returnByValue: true })).result.value;
      const deadline = Date.now() + 60000;
      while (!['ready', 'running', 'failed'].includes(await state()) && Date.now() < deadline) await settle(50);
      assert.equal(await state(), 'ready');
      const s = await statusOf(page);
      assert.equal(s.state, 'ready');
      assert.match(s.prompt, /click or press a key to start/i);
      await page.click('#overlay');
      await h.waitState(page, ['running', 'failed']);
      assert.equal((await statusOf(page)).audio, 'running');
      assert.deepEqual(errors, []);
    } finally {
      await strict.close();
    }
  });
});

describe('on a touch screen', () => {
  let page;
  let errors;
  const tapOn = async (selector) => {
    const box = await page.$eval(selector, (e) => {
      const r = e.getBoundingClientRect();
      return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
    });
    await page.touchscreen.tap(box.x, box.y);
  };

  before(async () => {
    ({ page, errors } = await h.open(browser, server.url,
      { viewport: { width: 800, height: 600, hasTouch: true, isMobile: true } }));
    await h.waitState(page, 'ready');
  });

  test('says tap, and a tap starts it', async () => {
    const s = await statusOf(page);
    assert.match(s.prompt, /^tap to start/i);
    await page.touchscreen.tap(400, 200);
    await h.waitState(page, ['running', 'failed']);
    assert.equal((await statusOf(page)).state, 'running');
    assert.ok(await page.$eval('#controls', (e) => e.hidden), 'no controls before a touch');
  });

  test('a touch shows controls beside the frame, which toggle fullscreen and stop it', async () => {
    await page.touchscreen.tap(400, 300);
    await page.waitForFunction(() => !document.getElementById('controls').hidden, { timeout: 5000 });
    const { controls, view } = await page.evaluate(() => ({
      controls: document.getElementById('controls').getBoundingClientRect().toJSON(),
      view: window.resultro.view,
    }));
    const frameBottom = view.y + 240 * view.factor;
    assert.ok(controls.top >= frameBottom || controls.left >= view.x + 320 * view.factor,
      `the controls ${JSON.stringify(controls)} stay off the frame ${JSON.stringify(view)}`);
    await tapOn('#fullscreen');
    await page.waitForFunction(() => !!document.fullscreenElement, { timeout: 5000 });
    await page.evaluate(() => document.exitFullscreen());
    await page.touchscreen.tap(400, 300);
    await page.waitForFunction(() => !document.getElementById('controls').hidden, { timeout: 5000 });
    await tapOn('#stop');
    await h.waitState(page, ['stopped', 'failed'], 5000);
    const stopped = await statusOf(page);
    assert.equal(stopped.audio, 'closed');
    assert.match(stopped.prompt, /tap to start again/i);
    assert.ok(await page.$eval('#controls', (e) => e.hidden));
    await page.touchscreen.tap(400, 200);
    await h.waitState(page, ['running', 'failed']);
    assert.equal((await statusOf(page)).state, 'running');
    assert.deepEqual(errors, []);
  });

  after(async () => {
    if (page) await page.close();
  });
});

describe('a long still', () => {
  test('shows its progress and can be cancelled', async () => {
    const frame = 60 * 3600;
    const { page, errors } = await h.open(browser, `${server.url}?fps=60&frame=${frame}`);
    await page.waitForFunction(() => document.querySelector('#progress progress').value > 0,
      { timeout: 60000 });
    assert.equal((await statusOf(page)).state, 'still');
    assert.match(await page.$eval('#prompt', (e) => e.textContent), new RegExp(`frame ${frame}: \\d+ %`));
    assert.equal(await page.$eval('#progress', (e) => e.hidden), false);
    await page.click('#cancel');
    await h.waitState(page, ['still-cancelled', 'still-done', 'failed'], 10000);
    const s = await statusOf(page);
    assert.equal(s.state, 'still-cancelled');
    assert.match(s.prompt, /cancelled/i);
    const frames = s.frames;
    await settle(300);
    assert.equal((await statusOf(page)).frames, frames, 'nothing drawn after the cancel');
    assert.deepEqual(errors, []);
    await page.close();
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

  test('opened as a file, saying a web server is needed', async () => {
    const page = await browser.newPage();
    await page.goto('file://' + path.resolve(webDir, 'index.html'));
    assert.match(await message(page), /needs a web server.*http\.server/);
    await page.close();
  });

  test('naming a damaged program file', async () => {
    const copy = fs.mkdtempSync(path.join(fs.realpathSync(process.env.TMPDIR || '/tmp'), 'resultro-web-'));
    temporary.push(copy);
    fs.cpSync(webDir, copy, { recursive: true });
    fs.writeFileSync(path.join(copy, 'resultro.wasm'), 'not a program');
    const damaged = await h.serve(copy);
    try {
      const page = await browser.newPage();
      await page.goto(damaged.url);
      assert.match(await message(page), /resultro\.wasm is damaged/);
      await page.close();
    } finally {
      damaged.close();
    }
  });

  // A server that sends scripts as plain text: the browser refuses to run
  // them, and the page says which, within a few seconds.
  for (const [names, text] of [
    [['page.js'], /the browser would not run page\.js\. The server must send \.js files as text\/javascript/],
    [['resultro.js', 'page.js'], /would not run resultro\.js and page\.js\./],
    [['resultro.js'], /resultro\.js did not run: the server must send \.js files as text\/javascript/],
  ]) {
    test(`naming ${names.join(' and ')} sent as text/plain`, async () => {
      const types = Object.fromEntries(names.map((name) => [name, 'text/plain']));
      const wrong = await h.serve(webDir, types);
      try {
        const page = await browser.newPage();
        await page.goto(wrong.url);
        await h.waitState(page, 'failed', 10000);
        assert.match(await page.$eval('#prompt', (e) => e.textContent), text);
        await page.close();
      } finally {
        wrong.close();
      }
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
