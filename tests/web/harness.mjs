// Shared pieces of the browser tests and the browser benchmark: a static
// server on the loopback address, headless Chromium, the native capture
// tool's frames and music for comparison.
import { execFileSync } from 'node:child_process';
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

export function launch({ autoplay = true } = {}) {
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
  });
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

// Runs the native capture tool from the repository root; returns its folder.
export function capture(captureTool, root, options) {
  const out = fs.mkdtempSync(path.join(os.tmpdir(), 'resultro-web-'));
  execFileSync(captureTool, [...options(out), '--quiet'], { cwd: root, stdio: 'inherit' });
  return out;
}

// The PCM samples of a 44-byte-header WAV file the capture tool wrote.
export function wavSamples(file) {
  const bytes = fs.readFileSync(file);
  const data = bytes.subarray(44);
  return new Int16Array(data.buffer.slice(data.byteOffset, data.byteOffset + data.length));
}
