// Shared pieces of the browser tests and the browser benchmark: a static
// server on the loopback address, headless Chromium, the native capture
// tool's frames and music for comparison, and what a browser plays and
// paints, recorded from outside it.
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';
import puppeteer from 'puppeteer-core';

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.wasm': 'application/wasm',
  '.txt': 'text/plain; charset=utf-8',
};

// A name that is not localhost, for the page as a LAN would serve it.
export const LAN_HOST = 'resultro.test';

// types: Content-Type by file name, over the usual ones (a server that
// gets them wrong); every reply forbids the browser to guess one.
export function serve(folder, types = {}) {
  const root = path.resolve(folder);
  const server = http.createServer((request, response) => {
    const url = new URL(request.url, 'http://127.0.0.1');
    const file = path.join(root, decodeURIComponent(url.pathname === '/' ? '/index.html' : url.pathname));
    if (!file.startsWith(root + path.sep) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      response.writeHead(404).end();
      return;
    }
    const type = types[path.basename(file)] || TYPES[path.extname(file)] || 'application/octet-stream';
    response.writeHead(200, { 'Content-Type': type, 'X-Content-Type-Options': 'nosniff' });
    fs.createReadStream(file).pipe(response);
  });
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () => {
      const port = server.address().port;
      resolve({ url: `http://127.0.0.1:${port}/`, lanUrl: `http://${LAN_HOST}:${port}/`,
        close: () => server.close() });
    });
  });
}

// With sound: the browser plays into the sound server of env (see
// startPulse) instead of being muted.
export function launch({ autoplay = true, env = null, sound = false } = {}) {
  const args = [
    autoplay ? '--autoplay-policy=no-user-gesture-required'
      : '--autoplay-policy=document-user-activation-required',
    `--host-resolver-rules=MAP ${LAN_HOST} 127.0.0.1`,
    '--disable-background-networking', '--disable-component-update', '--disable-sync',
    '--no-first-run', '--disable-gpu',
  ];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  return puppeteer.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    headless: true,
    pipe: true,
    args,
    ...(env ? { env } : {}),
    ...(sound ? { ignoreDefaultArgs: ['--mute-audio'] } : {}),
  });
}

// Wall-clock milliseconds with a fraction, the time base of the
// recordings below (the browser's screencast stamps frames on it too).
export const wallMs = () => performance.timeOrigin + performance.now();

// A private PulseAudio server whose default sink is a null sink; returns
// the environment its clients need and a stop function.
export async function startPulse() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'resultro-pulse-'));
  for (const sub of ['runtime', 'home']) fs.mkdirSync(path.join(dir, sub), { mode: 0o700 });
  fs.writeFileSync(path.join(dir, 'default.pa'), 'load-module module-null-sink sink_name=resultro_sink\n' +
    'load-module module-native-protocol-unix\nset-default-sink resultro_sink\n');
  const env = { ...process.env, XDG_RUNTIME_DIR: path.join(dir, 'runtime'), HOME: path.join(dir, 'home'),
    PULSE_STATE_PATH: path.join(dir, 'home') };
  delete env.PULSE_SERVER;
  const server = spawn('pulseaudio', ['-n', '-F', path.join(dir, 'default.pa'), '--exit-idle-time=-1',
    '--daemonize=no', '--use-pid-file=no', '--log-target=file:' + path.join(dir, 'log')],
  { env, stdio: 'ignore' });
  const stop = () => {
    server.kill();
    fs.rmSync(dir, { recursive: true, force: true });
  };
  for (let i = 0; i < 200; i++) {
    try {
      execFileSync('pactl', ['info'], { env, stdio: 'ignore' });
      return { env, stop };
    } catch (e) {
      await new Promise((resolve) => setTimeout(resolve, 100));
    }
  }
  stop();
  throw new Error('PulseAudio did not start');
}

// Records the null sink's monitor: 44.1 kHz 16-bit stereo, with the wall
// time each block arrived. stop() returns the samples and wallOf(k), the
// wall time sample frame k was played: the earliest that fits the arrival
// of every block of the second after it (the sink may pause while nothing
// plays, so the recording is no one clock).
export function recordSink(env) {
  const rec = spawn('parec', ['-d', 'resultro_sink.monitor', '--raw', '--format=s16le', '--rate=44100',
    '--channels=2', '--latency-msec=5'], { env, stdio: ['ignore', 'pipe', 'ignore'] });
  const blocks = [];
  const ends = []; // [wall ms of arrival, sample frames up to its end]
  let bytes = 0;
  rec.stdout.on('data', (block) => {
    blocks.push(block);
    bytes += block.length;
    ends.push([wallMs(), bytes / 4]);
  });
  return {
    stop() {
      rec.kill();
      const all = Buffer.concat(blocks);
      const wallOf = (k) => {
        let best = Infinity;
        for (const [at, end] of ends) {
          if (end > k && end <= k + 44100) best = Math.min(best, at - (end - k) * 1000 / 44100);
        }
        return best;
      };
      return { samples: new Int16Array(all.buffer, all.byteOffset, all.length >> 1), wallOf };
    },
  };
}

// Records what a page paints (the compositor's frames, lossless, with the
// wall time each was shown). stop() returns the frames as
// { atMs, rgb, width, height }.
export async function recordScreen(page) {
  const cdp = await page.createCDPSession();
  const frames = [];
  cdp.on('Page.screencastFrame', (event) => {
    frames.push({ atMs: event.metadata.timestamp * 1000, png: event.data });
    cdp.send('Page.screencastFrameAck', { sessionId: event.sessionId }).catch(() => {});
  });
  await cdp.send('Page.startScreencast', { format: 'png', everyNthFrame: 1 });
  return {
    async stop() {
      await cdp.send('Page.stopScreencast');
      await cdp.detach();
      return frames.map((f) => ({ atMs: f.atMs, ...decodePng(Buffer.from(f.png, 'base64')) }));
    },
  };
}

// Opens the page and gathers what it reports as errors and what it loads.
export async function open(browser, url, { viewport = { width: 960, height: 720 } } = {}) {
  const page = await browser.newPage();
  const errors = [];
  const requests = [];
  page.on('request', (request) => requests.push(request.url()));
  page.on('console', (message) => {
    if (message.type() === 'error') errors.push(message.text());
  });
  page.on('pageerror', (error) => errors.push(String(error)));
  await page.setViewport(viewport);
  await page.goto(url);
  return { page, errors, requests };
}

// Polled on a timer: a page that draws nothing may get no animation frames.
export function waitState(page, states, timeout = 60000) {
  const wanted = [].concat(states);
  return page.waitForFunction(
    (wanted) => window.resultro && wanted.includes(window.resultro.state),
    { timeout, polling: 50 }, wanted);
}

// The frame's pixels as RGB bytes.
export async function canvasRgb(page) {
  const base64 = await page.evaluate(() => {
    const canvas = document.getElementById('frame');
    const rgba = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    const rgb = new Uint8Array(rgba.length / 4 * 3);
    for (let i = 0, j = 0; i < rgba.length; i += 4, j += 3) {
      rgb[j] = rgba[i]; rgb[j + 1] = rgba[i + 1]; rgb[j + 2] = rgba[i + 2];
    }
    let text = '';
    for (let i = 0; i < rgb.length; i += 0x8000) text += String.fromCharCode(...rgb.subarray(i, i + 0x8000));
    return btoa(text);
  });
  return Buffer.from(base64, 'base64');
}

// An 8-bit RGB or RGBA PNG (the capture tool's frames, the browser's
// screenshots; a file or its bytes) to raw RGB bytes.
export function decodePng(file) {
  const bytes = Buffer.isBuffer(file) || file instanceof Uint8Array ? Buffer.from(file) : fs.readFileSync(file);
  let channels = 3;
  let at = 8;
  let width = 0, height = 0;
  const data = [];
  while (at < bytes.length) {
    const length = bytes.readUInt32BE(at);
    const type = bytes.toString('latin1', at + 4, at + 8);
    const body = bytes.subarray(at + 8, at + 8 + length);
    if (type === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      channels = body[9] === 6 ? 4 : 3;
      if (body[8] !== 8 || (body[9] !== 2 && body[9] !== 6) || body[12] !== 0) {
        throw new Error('not an 8-bit RGB PNG');
      }
    } else if (type === 'IDAT') {
      data.push(body);
    }
    at += 12 + length;
  }
  const raw = zlib.inflateSync(Buffer.concat(data));
  const n = channels;
  const stride = width * n;
  const out = Buffer.alloc(stride * height);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let x = 0; x < stride; x++) {
      const a = x >= n ? out[y * stride + x - n] : 0;
      const b = y > 0 ? out[(y - 1) * stride + x] : 0;
      const c = x >= n && y > 0 ? out[(y - 1) * stride + x - n] : 0;
      let value = line[x];
      if (filter === 1) value += a;
      else if (filter === 2) value += b;
      else if (filter === 3) value += (a + b) >> 1;
      else if (filter === 4) {
        const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
        value += pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      out[y * stride + x] = value & 255;
    }
  }
  if (n === 3) return { width, height, rgb: out };
  const rgb = Buffer.alloc(width * height * 3);
  for (let i = 0, j = 0; i < out.length; i += 4, j += 3) out.copy(rgb, j, i, i + 3);
  return { width, height, rgb };
}

// The first device pixel of a screenshot (as y * width + x) that is not
// the frame enlarged by view.factor at view.x, view.y on black; -1 if none.
export function wrongPixel(shot, frame, view) {
  const { factor, x: left, y: top } = view;
  const { width, height } = shot;
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      const fx = Math.floor((x - left) / factor);
      const fy = Math.floor((y - top) / factor);
      const inside = x >= left && y >= top && fx < 320 && fy < 240;
      const at = (y * width + x) * 3;
      const from = (fy * 320 + fx) * 3;
      for (let c = 0; c < 3; c++) {
        if (shot.rgb[at + c] !== (inside ? frame[from + c] : 0)) return y * width + x;
      }
    }
  }
  return -1;
}

// Runs the native capture tool from the repository root; returns its folder.
export function capture(captureTool, root, options) {
  const out = fs.mkdtempSync(path.join(os.tmpdir(), 'resultro-web-'));
  execFileSync(captureTool, [...options(out), '--quiet'], { cwd: root, stdio: 'inherit' });
  return out;
}

// The first second the page fed its output, as 16-bit samples.
export async function tappedSecond(page) {
  await page.waitForFunction(() => window.resultro.mixedFrames >= 44100, { timeout: 30000 });
  const bytes = Buffer.from(await page.evaluate(() => {
    const b = new Uint8Array(window.resultro.audioTap.buffer);
    let text = '';
    for (let i = 0; i < b.length; i += 0x8000) text += String.fromCharCode(...b.subarray(i, i + 0x8000));
    return btoa(text);
  }), 'base64');
  return new Int16Array(bytes.buffer, bytes.byteOffset, bytes.length / 2);
}

// The native mix of one second from frame `frame` at 60 fps (its folder
// goes in temporary).
export function nativeSecond(captureTool, root, temporary, frame) {
  const dir = capture(captureTool, root, (out) => ['--wav', path.join(out, 'music.wav'),
    '--from', (Math.floor(frame * 1000 / 60) / 1000).toFixed(3), '--seconds', '1']);
  temporary.push(dir);
  return wavSamples(path.join(dir, 'music.wav'));
}

// The first index where two sample or pixel arrays differ, or -1.
export function firstDifference(a, b) {
  const length = Math.min(a.length, b.length);
  for (let i = 0; i < length; i++) if (a[i] !== b[i]) return i;
  return a.length === b.length ? -1 : length;
}

// Moments of the first pass that the stills are checked at; the morph
// steps once a frame, so another rate draws other pictures.
export const MOMENTS = [
  { name: 'credits', fps: 60, frame: 200 },
  { name: 'a background morph', fps: 60, frame: 500 },
  { name: 'the circle text', fps: 60, frame: 1650 },
  { name: 'a page', fps: 60, frame: 2400 },
  { name: 'a morph at 25 fps', fps: 25, frame: 180 },
];

// The native capture's frame `frame` at `fps` as { width, height, rgb }
// (its folder goes in temporary).
export function nativeFrame(captureTool, root, temporary, fps, frame) {
  const fromMs = Math.floor(frame * 1000 / fps);
  const dir = capture(captureTool, root, (out) => [
    '--out', out, '--fps', String(fps), '--from', (fromMs / 1000).toFixed(3), '--seconds', '0.1']);
  temporary.push(dir);
  return decodePng(path.join(dir, `frame_${String(frame).padStart(6, '0')}.png`));
}

// How many frames at 60 fps one pass of the built show's pages takes, as
// the capture tool states it.
export function passFrames(captureTool) {
  const help = execFileSync(captureTool, ['--help'], { encoding: 'utf8' }).replace(/\s+/g, ' ');
  return Number(/pass of the pages, (\d+) frames at 60 fps/.exec(help)[1]);
}

// The native frames at 1000 fps from ms `fromMs` for `count` ms, by their
// pixels, those in the spans `keep` only (its folder goes in temporary).
export function nativeMoments(captureTool, root, temporary, fromMs, count, keep) {
  const dir = capture(captureTool, root, (out) => ['--out', out, '--fps', '1000',
    '--from', (fromMs / 1000).toFixed(3), '--seconds', (count / 1000).toFixed(3)]);
  temporary.push(dir);
  const byPixels = new Map();
  for (const file of fs.readdirSync(dir).filter((f) => f.endsWith('.png'))) {
    const ms = Number(/(\d+)\.png$/.exec(file)[1]);
    if (!keep.some(([a, b]) => ms >= a && ms < b)) continue;
    const key = decodePng(path.join(dir, file)).rgb.toString('base64');
    if (!byPixels.has(key)) byPixels.set(key, []);
    byPixels.get(key).push(ms);
  }
  return byPixels;
}

// Where the recording holds the native clip, sample for sample (the
// browser's output carries the mix exactly), looked for from sample frame
// `near` - 1 s on: the index of its first sample frame, or -1.
export function soundAt(recorded, clip, near) {
  const frames = clip.length >> 1;
  // A stretch of the clip that is not silence, to look for.
  let from = 0;
  while (from < frames && clip[2 * from] === 0 && clip[2 * from + 1] === 0) from++;
  const probe = Math.min(4410, frames - from);
  if (probe < 441) return -1;
  const total = recorded.length >> 1;
  for (let k = Math.max(0, near - 44100); k + probe <= total; k++) {
    let i = 0;
    while (i < probe * 2 && recorded[2 * k + i] === clip[2 * from + i]) i++;
    if (i === probe * 2) return k - from;
  }
  return -1;
}

// Sound against picture over show ms [fromMs, toMs): the wall time each
// painted frame showed its moment (named among the native ones), against
// the wall time the capture's mix of a second from there was heard in the
// recording. { offset: how many ms the sound comes after its picture, or
// null where the recording lacks it; frames: how many were named }.
export function syncOffset({ painted, sound, native, fromMs, toMs, captureTool, root, temporary }) {
  const shown = [];
  for (const f of painted) {
    if (f.width !== 320 || f.height !== 240) continue;
    // Alike over a few ms at most (the slowest motions step every 4 ms).
    const ms = native.get(f.rgb.toString('base64'));
    if (!ms || ms.at(-1) - ms[0] > 4) continue;
    const moment = (ms[0] + ms.at(-1)) / 2;
    if (moment >= fromMs && moment < toMs) shown.push(f.atMs - moment);
  }
  if (!shown.length) return { offset: null, frames: 0 };
  shown.sort((a, b) => a - b);
  const picture = shown[shown.length >> 1];
  // The mix begins on a 60 fps frame, frame k at k / 60 s.
  const k = Math.ceil(fromMs * 60 / 1000);
  const dir = capture(captureTool, root, (out) => ['--wav', path.join(out, 'w.wav'),
    '--from', (Math.floor(k * 1000 / 60) / 1000).toFixed(3), '--seconds', '1']);
  temporary.push(dir);
  const moment = k * 1000 / 60;
  // Looked for from where the picture says it should be.
  let near = 0;
  while (near < sound.samples.length >> 1 && sound.wallOf(near) < picture + moment) near += 441;
  const at = soundAt(sound.samples, wavSamples(path.join(dir, 'w.wav')), near);
  return { offset: at < 0 ? null : sound.wallOf(at) - moment - picture, frames: shown.length };
}

// The PCM samples of a 44-byte-header WAV file the capture tool wrote.
export function wavSamples(file) {
  const bytes = fs.readFileSync(file);
  const data = bytes.subarray(44);
  return new Int16Array(data.buffer.slice(data.byteOffset, data.byteOffset + data.length));
}
