// The page as a streaming crew runs it, in headless Chromium: picture and
// sound in step, measured from what the browser plays into a private sound
// server and what it paints; the start at a page or at the loop, pause,
// a silent start, the black after a stop, the layers alone for
// compositing, the text files from a plain static server, and a crisp
// frame under device emulation. The live ones on both outputs: the audio
// worklet (127.0.0.1) and the queue of buffers (a LAN name, plain HTTP).
//   node --test stream_test.mjs   with the environment of web_test.mjs
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { Worker } from 'node:worker_threads';
import { after, before, describe, test } from 'node:test';
import * as h from './harness.mjs';

const webDir = process.env.RESULTRO_WEB_DIR;
const captureTool = process.env.RESULTRO_CAPTURE;
const sourceDir = process.env.RESULTRO_SOURCE_DIR;
const replayTool = process.env.RESULTRO_REPLAY;
if (!webDir || !captureTool || !sourceDir || !replayTool) {
  throw new Error('set RESULTRO_WEB_DIR, RESULTRO_CAPTURE, RESULTRO_SOURCE_DIR and RESULTRO_REPLAY');
}

const RATE = 44100;
const FRAME_MS = 1000 / 60;
const settle = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const temporary = [];
let server;
let browser;

before(async () => {
  server = await h.serve(webDir);
  browser = await h.launch();
});

after(async () => {
  if (browser) await browser.close();
  if (server) server.close();
  for (const dir of temporary) fs.rmSync(dir, { recursive: true, force: true });
});

const OUTPUTS = [
  { output: 'worklet', base: () => server.url },
  { output: 'buffers', base: () => server.lanUrl },
];

const statusOf = (page) => page.evaluate(() => {
  const r = window.resultro;
  return {
    state: r.state, frames: r.frames, mixed: r.mixedFrames, output: r.output, clock: r.clockMs,
    paused: r.paused, latency: r.soundLatencyMs, startFrame: r.startFrame,
    audio: r.audioContext && r.audioContext.state, prompt: document.getElementById('prompt').textContent,
    overlay: document.getElementById('overlay').hidden,
  };
});

const { tappedSecond, firstDifference } = h;
const nativeSecond = (frame) => h.nativeSecond(captureTool, sourceDir, temporary, frame);

async function startLive(query, { base = server.url, viewport } = {}) {
  const opened = await h.open(browser, `${base}?autostart${query ? '&' + query : ''}`, viewport ? { viewport } : {});
  await h.waitState(opened.page, ['running', 'failed']);
  const s = await statusOf(opened.page);
  assert.equal(s.state, 'running', s.prompt);
  return opened;
}

describe('starting further in', () => {
  let pages;
  before(async () => {
    const { page } = await h.open(browser, server.url);
    await h.waitState(page, 'ready');
    pages = await page.evaluate(() => window.resultro.pages);
    await page.close();
  });

  test('the start screen names the stream options and the pages ?from takes', async () => {
    const { page } = await h.open(browser, server.url);
    await h.waitState(page, 'ready');
    const help = await page.$eval('#stream-help', (e) => e.textContent.replace(/\s+/g, ' '));
    for (const word of ['?autostart', '?from=PAGE', '?loop', '?nosound', '?letters', 'Space or P']) {
      assert.ok(help.includes(word), `${word} in "${help}"`);
    }
    assert.ok(pages.length >= 2, JSON.stringify(pages));
    assert.ok(help.includes(pages.join(', ')), 'the pages by name');
    await page.close();
  });

  for (const { output, base } of OUTPUTS) {
    test(`?from=PAGE starts at that page, its sound the native mix from there (${output})`, async () => {
      const name = pages[1];
      const { page, errors } = await startLive(`from=${encodeURIComponent(name)}`, { base: base() });
      const s = await statusOf(page);
      assert.equal(s.output, output);
      assert.ok(s.startFrame > 0, 'a start further in');
      assert.ok(s.clock >= Math.floor(s.startFrame * 1000 / 60), 'the clock starts there');
      // Its first line enters at once.
      // The text version: the title, then the pages in the show's order.
      const text = await (await fetch(server.url + 'show.txt')).text();
      const block = text.trim().split(/\n{3,}/)[2];
      const firstLine = block.split('\n').slice(1).map((l) => l.trim()).find((l) => l && !/^-+$/.test(l));
      await page.waitForFunction((line) => [...document.querySelectorAll('#lines > *')]
        .some((e) => e.textContent.trim() === line), { timeout: 5000 }, firstLine);
      const got = await tappedSecond(page);
      assert.equal(firstDifference(got, nativeSecond(s.startFrame)), -1, 'sample for sample');
      assert.deepEqual(errors, []);
      await page.close();
    });
  }

  test('?loop starts where every pass of the pages starts, as the capture\'s --loop', async () => {
    const dir = h.capture(captureTool, sourceDir, (out) => ['--wav', path.join(out, 'loop.wav'), '--loop']);
    temporary.push(dir);
    const loop = h.wavSamples(path.join(dir, 'loop.wav')).subarray(0, RATE * 2);
    for (const { output, base } of OUTPUTS) {
      const { page, errors } = await startLive('loop', { base: base() });
      assert.equal((await statusOf(page)).output, output);
      assert.equal(firstDifference(await tappedSecond(page), loop), -1, `${output}: the loop's first second`);
      assert.deepEqual(errors, []);
      await page.close();
    }
  });

  test('a page the show does not have is named, with the ones it has', async () => {
    const { page } = await h.open(browser, `${server.url}?from=nowhere`);
    await h.waitState(page, 'failed');
    const text = await page.$eval('#prompt', (e) => e.textContent);
    assert.match(text, /no page "nowhere"/);
    assert.ok(text.includes(pages[0]), text);
    await page.close();
  });
});

describe('keys on a stream', () => {
  for (const { output, base } of OUTPUTS) {
    test(`Space and P pause and resume, the music and the clock held together (${output})`, async () => {
      const { page, errors } = await startLive('', { base: base() });
      await page.waitForFunction(() => window.resultro.clockMs > 1000, { timeout: 20000 });
      await page.keyboard.press('p');
      await page.waitForFunction(() => window.resultro.audioContext.state === 'suspended', { timeout: 5000 });
      await settle(200);
      const held = await statusOf(page);
      const played = await page.evaluate(() => window.resultro.audioContext.currentTime);
      await settle(800);
      const still = await statusOf(page);
      assert.ok(still.paused && still.state === 'running');
      assert.equal(still.frames, held.frames, 'no frame while paused');
      assert.equal(still.clock, held.clock, 'the clock holds');
      assert.equal(await page.evaluate(() => window.resultro.audioContext.currentTime), played, 'the output holds');
      await page.keyboard.press(' ');
      await page.waitForFunction((c) => window.resultro.clockMs > c + 300, { timeout: 10000 }, held.clock);
      const later = await statusOf(page);
      assert.equal(later.paused, false);
      assert.equal(later.audio, 'running');
      // On from where it stood, not by the time it stood.
      assert.ok(later.clock - held.clock < 1500, `${later.clock - held.clock} ms on`);
      // A key that stops still stops, paused or not.
      await page.keyboard.press('p');
      await page.keyboard.press('x');
      await h.waitState(page, 'stopped', 5000);
      assert.deepEqual(errors, []);
      await page.close();
    });
  }

  test('a stop on ?autostart leaves black, and a key starts it again', async () => {
    const { page, errors } = await startLive('', { viewport: { width: 400, height: 300 } });
    await page.keyboard.press('x');
    await h.waitState(page, 'stopped', 5000);
    const s = await statusOf(page);
    assert.equal(s.audio, 'closed');
    assert.ok(s.overlay, 'no start screen');
    const shot = h.decodePng(await page.screenshot());
    assert.ok(shot.rgb.every((v) => v === 0), 'all black');
    await page.keyboard.press('s');
    await h.waitState(page, ['running', 'failed']);
    assert.equal((await statusOf(page)).state, 'running');
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('?nosound starts by itself where sound needs a gesture, and runs silent', async () => {
    const strict = await h.launch({ autoplay: false });
    try {
      const { page, errors } = await h.open(strict, `${server.url}?autostart&nosound`);
      const cdp = await page.createCDPSession();
      const read = async (expression) => (await cdp.send('Runtime.evaluate',
        { expression, returnByValue: true })).result.value;
      const deadline = Date.now() + 60000;
      while (await read('window.resultro && window.resultro.state') !== 'running' && Date.now() < deadline) {
        await settle(50);
      }
      const before = await read('[window.resultro.frames, window.resultro.clockMs]');
      await settle(1000);
      const later = await read('[window.resultro.frames, window.resultro.clockMs, window.resultro.audioContext]');
      assert.ok(later[0] > before[0] + 10, 'frames go on');
      assert.ok(later[1] - before[1] > 500, 'the clock goes on');
      assert.equal(later[2], null, 'no sound output');
      assert.deepEqual(errors, []);
    } finally {
      await strict.close();
    }
  });
});

describe('layers for compositing', () => {
  const still = async (query) => {
    const { page, errors } = await h.open(browser, `${server.url}?${query}`);
    await h.waitState(page, ['still-done', 'failed']);
    const rgb = await h.canvasRgb(page);
    assert.deepEqual(errors, []);
    await page.close();
    return rgb;
  };

  // A page and the circle text, each over a picture.
  for (const frame of [2400, 1650]) {
    test(`frame ${frame}: the letters alone added onto the background alone make the frame`, async () => {
      const whole = await still(`fps=60&frame=${frame}`);
      const letters = await still(`fps=60&frame=${frame}&letters`);
      const background = await still(`fps=60&frame=${frame}&background`);
      let wrong = -1;
      let lit = 0;
      for (let i = 0; i < whole.length && wrong < 0; i++) {
        if (Math.min(255, letters[i] + background[i]) !== whole[i]) wrong = i;
        lit += letters[i] !== 0;
      }
      assert.equal(wrong, -1, `first wrong byte at pixel ${Math.floor(wrong / 3)}`);
      assert.ok(lit > 0 && lit < whole.length / 2, 'letters over black');
      assert.notDeepEqual(background, whole, 'the letters show in the frame');
    });
  }

  for (const { output, base } of OUTPUTS) {
    test(`?letters runs live with its sound, the letters over black (${output})`, async () => {
      const { page, errors } = await startLive('letters&from=' +
        encodeURIComponent(await pageName(0)), { base: base() });
      await page.waitForFunction(() => document.querySelectorAll('#lines > *').length > 0, { timeout: 10000 });
      await settle(500);
      const rgb = await h.canvasRgb(page);
      let black = 0;
      for (const v of rgb) black += v === 0;
      assert.ok(black > rgb.length * 0.6 && black < rgb.length, `${black} of ${rgb.length} bytes black`);
      assert.equal((await statusOf(page)).output, output);
      assert.equal((await statusOf(page)).audio, 'running');
      assert.deepEqual(errors, []);
      await page.close();
    });
  }
});

async function pageName(i) {
  const { page } = await h.open(browser, server.url);
  await h.waitState(page, 'ready');
  const name = await page.evaluate((k) => window.resultro.pages[k], i);
  await page.close();
  return name;
}

describe('the text files from a plain static server', () => {
  let http;
  let copy;
  before(async () => {
    // A copy with a name in other letters added to each file.
    copy = fs.mkdtempSync(path.join(os.tmpdir(), 'resultro-web-'));
    temporary.push(copy);
    fs.cpSync(webDir, copy, { recursive: true });
    for (const name of ['show.txt', 'results.txt']) fs.appendFileSync(path.join(copy, name), 'Renée Ōtsuka\n');
    const python = spawn('python3', ['-u', '-m', 'http.server', '--bind', '127.0.0.1', '0'],
      { cwd: copy, stdio: ['ignore', 'pipe', 'ignore'] });
    const port = await new Promise((resolve, reject) => {
      python.stdout.on('data', (b) => {
        const m = /port (\d+)/.exec(String(b));
        if (m) resolve(Number(m[1]));
      });
      python.on('exit', () => reject(new Error('python3 -m http.server did not start')));
    });
    http = { url: `http://127.0.0.1:${port}/`, close: () => python.kill() };
  });
  after(() => http && http.close());

  for (const name of ['show.txt', 'results.txt']) {
    test(`${name} reads as UTF-8 though the server names no charset`, async () => {
      const bytes = fs.readFileSync(path.join(webDir, name));
      assert.deepEqual([...bytes.subarray(0, 3)], [0xef, 0xbb, 0xbf], 'a byte-order mark');
      const reply = await fetch(http.url + name);
      assert.doesNotMatch(reply.headers.get('content-type'), /charset/i);
      const page = await browser.newPage();
      await page.goto(http.url + name);
      const shown = await page.evaluate(() => [document.characterSet, document.body.innerText]);
      assert.equal(shown[0], 'UTF-8');
      const text = fs.readFileSync(path.join(copy, name), 'utf8').replace(/^\uFEFF/, '');
      assert.equal(shown[1].trim(), text.trim());
      assert.ok(shown[1].includes('Renée Ōtsuka'));
      await page.close();
    });
  }
});

describe('under device emulation', () => {
  // Set before the page loads, as a phone mode does: the device pixels the
  // browser tells may then disagree with the ratio.
  for (const ratio of [1.5, 3]) {
    test(`a still is the frame on whole device pixels at ratio ${ratio}`, async () => {
      const page = await browser.newPage();
      const cdp = await page.createCDPSession();
      const [width, height] = [412, 732];
      await cdp.send('Emulation.setDeviceMetricsOverride', { width, height, deviceScaleFactor: ratio, mobile: true });
      await page.goto(`${server.url}?fps=60&frame=2400`);
      await h.waitState(page, ['still-done', 'failed']);
      const frame = await h.canvasRgb(page);
      const w = Math.round(width * ratio);
      const hgt = Math.round(height * ratio);
      const view = await page.evaluate(() => window.resultro.view);
      assert.equal(view.factor, Math.floor(Math.min(w / 320, hgt / 240)), JSON.stringify(view));
      const { data } = await cdp.send('Page.captureScreenshot', { format: 'png' });
      const shot = h.decodePng(Buffer.from(data, 'base64'));
      assert.deepEqual([shot.width, shot.height], [w, hgt]);
      assert.equal(h.wrongPixel(shot, frame, view), -1, JSON.stringify(view));
      await page.close();
    });
  }
});

// --- picture against sound, from outside ------------------------------------------

// The welcome page stands whole from about 2.6 s after its start; for some
// 15 s after that every frame is the same function of the clock alone (the
// morph done, every entry over), so a painted frame names its moment among
// the native capture's at 1000 fps. Measured in three spans of the show's
// clock (ms after the start): the first, one after the page's thread was
// held up, one after a pause.
const SPANS = [[3000, 4000], [6000, 7000], [8500, 9500]];
const STALL = { atMs: 4500, ms: 500 };
const PAUSE = { atMs: 7300, ms: 1000 };

// The native program's frames from the page's clock readings, by their
// pixels: a map to the readings they were drawn at, as nativeMoments.
function replayedMoments(readings) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'resultro-replay-'));
  temporary.push(dir);
  fs.writeFileSync(path.join(dir, 'readings.txt'), readings.join('\n') + '\n');
  execFileSync(replayTool, [path.join(dir, 'readings.txt'), path.join(dir, 'frames.rgb')], { cwd: sourceDir });
  const bytes = fs.readFileSync(path.join(dir, 'frames.rgb'));
  const size = 4 + 320 * 240 * 3;
  const byPixels = new Map();
  for (let at = 0; at + size <= bytes.length; at += size) {
    const key = bytes.subarray(at + 4, at + size).toString('base64');
    if (!byPixels.has(key)) byPixels.set(key, []);
    byPixels.get(key).push(bytes.readInt32LE(at));
  }
  return byPixels;
}

// Half the cores this process may run on (its affinity, not the machine's
// count), at least one.
function halfTheCores() {
  return Math.max(1, Math.floor(os.availableParallelism() / 2));
}

// Busy threads for the load of a busy machine.
function loadMachine(count) {
  const code = 'const end = Date.now() + 60000; while (Date.now() < end) {}';
  return Array.from({ length: count }, () => new Worker(code, { eval: true }));
}

describe('picture and sound in step, measured from outside', () => {
  let pulse;
  let loud;
  let welcome;
  let native;
  before(async () => {
    pulse = await h.startPulse();
    loud = await h.launch({ env: pulse.env, sound: true });
    welcome = await pageName(0);
  });
  after(async () => {
    if (loud) await loud.close();
    if (pulse) pulse.stop();
  });

  // A plain start from its first second: the credits' texts enter on the
  // frames the page happened to draw, so no fixed clock draws those frames;
  // the page's own clock readings, replayed by the native program, do, and
  // name each painted frame by its reading. Black until the first text
  // comes at 0.5 s; a second and a half from there, as the screencast
  // may pass over every other frame.
  const FIRST = [500, 2000];
  for (const { output, base } of OUTPUTS) {
    test(`a plain start is in step from its first second, as the page says (${output})`, async (t) => {
      const recording = h.recordSink(pulse.env);
      const load = loadMachine(halfTheCores());
      const { page, errors } = await h.open(loud, `${base()}?autostart`, { viewport: { width: 320, height: 240 } });
      let screen;
      try {
        await h.waitState(page, ['running', 'failed']);
        const s = await statusOf(page);
        assert.equal(s.state, 'running', s.prompt);
        assert.equal(s.output, output);
        screen = await h.recordScreen(page);
        await page.waitForFunction((c) => window.resultro.clockMs >= c, { timeout: 30000, polling: 10 }, FIRST[1]);
        const figure = (await statusOf(page)).latency;
        const painted = await screen.stop();
        screen = null;
        const sound = recording.stop();
        const readings = await page.evaluate(() =>
          Array.from(window.resultro.clockReadings.subarray(0, window.resultro.clockReadingCount)));
        assert.deepEqual(errors, []);
        assert.ok(painted.length && painted[0].rgb.every((v) => v === 0), 'the screencast began on black');
        const m = h.syncOffset({ painted, sound, native: replayedMoments(readings), fromMs: FIRST[0],
          toMs: FIRST[1], captureTool, root: sourceDir, temporary });
        assert.ok(m.frames >= 20, `${m.frames} painted frames named their moment`);
        assert.ok(m.offset !== null, 'the recording holds the native mix');
        const said = `sound after picture ${m.offset.toFixed(1)} ms (${m.frames} frames); ` +
          `the page says ${figure && figure.toFixed(1)} ms`;
        assert.ok(Math.abs(m.offset) <= FRAME_MS, said);
        // Each within a frame: they may differ by two.
        assert.ok(figure !== null && Math.abs(figure - m.offset) <= 2 * FRAME_MS, 'the page\'s figure agrees: ' + said);
        t.diagnostic(said);
      } finally {
        if (screen) await screen.stop().catch(() => {});
        for (const w of load) w.terminate();
        await page.close();
      }
    });
  }

  for (const { output, base } of OUTPUTS) {
    test(`within a frame from the start, after a stall and a pause, as the page says (${output})`, async (t) => {
      const recording = h.recordSink(pulse.env);
      const load = loadMachine(halfTheCores());
      const { page, errors } = await h.open(loud, `${base()}?autostart&from=${encodeURIComponent(welcome)}`,
        { viewport: { width: 320, height: 240 } });
      let screen;
      try {
        await h.waitState(page, ['running', 'failed']);
        const s = await statusOf(page);
        assert.equal(s.state, 'running', s.prompt);
        assert.equal(s.output, output);
        const startMs = Math.floor(s.startFrame * 1000 / 60);
        screen = await h.recordScreen(page);
        const clockAt = (ms) => page.waitForFunction((c) => window.resultro.clockMs >= c,
          { timeout: 30000, polling: 10 }, startMs + ms);
        const figures = [];
        await clockAt(SPANS[0][1]);
        figures.push((await statusOf(page)).latency);
        await clockAt(STALL.atMs);
        await page.evaluate((ms) => {
          const end = performance.now() + ms;
          while (performance.now() < end) { /* the page is held up */ }
        }, STALL.ms);
        await clockAt(SPANS[1][1]);
        figures.push((await statusOf(page)).latency);
        await clockAt(PAUSE.atMs);
        await page.keyboard.press('p');
        await settle(PAUSE.ms);
        await page.keyboard.press(' ');
        await clockAt(SPANS[2][1]);
        figures.push((await statusOf(page)).latency);
        const painted = await screen.stop();
        screen = null;
        const sound = recording.stop();
        assert.deepEqual(errors, []);

        native = native || h.nativeMoments(captureTool, sourceDir, temporary, startMs + SPANS[0][0] - 100,
          SPANS.at(-1)[1] - SPANS[0][0] + 200, SPANS.map(([a, b]) => [startMs + a - 50, startMs + b + 50]));
        const offsets = [];
        for (const [from, to] of SPANS) {
          const m = h.syncOffset({ painted, sound, native, fromMs: startMs + from, toMs: startMs + to,
            captureTool, root: sourceDir, temporary });
          assert.ok(m.frames >= 20, `${m.frames} painted frames named their moment in ${from}-${to} ms`);
          assert.ok(m.offset !== null, 'the recording holds the native mix');
          offsets.push(m.offset);
        }
        const list = (values) => values.map((v) => (v === null ? '-' : v.toFixed(1))).join(' / ');
        const said = `sound after picture at the start / after a stall / after a pause: ${list(offsets)} ms; ` +
          `the page says ${list(figures)} ms`;
        for (const o of offsets) assert.ok(Math.abs(o) <= FRAME_MS, said);
        // Each reading is within a frame either way, so two of them (or the
        // page's estimate against one) may differ by up to two frames
        // without any drift; a jump or a wrong figure is a whole output
        // latency, well beyond that.
        const TWO_FRAMES = 2 * FRAME_MS;
        for (const o of offsets.slice(1)) assert.ok(Math.abs(o - offsets[0]) <= TWO_FRAMES, 'no jump: ' + said);
        figures.forEach((f, i) => {
          assert.ok(f !== null && Math.abs(f - offsets[i]) <= TWO_FRAMES, 'the page\'s figure agrees: ' + said);
        });
        t.diagnostic(said);
      } finally {
        if (screen) await screen.stop().catch(() => {});
        for (const w of load) w.terminate();
        await page.close();
      }
    });
  }
});
