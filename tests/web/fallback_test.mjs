// The page's two programs in headless Chromium: resultro.wasm (the SSE2
// kernels as WebAssembly SIMD) where the browser validates a SIMD module,
// resultro-plain.wasm (the kernels' plain twins) where it does not, and the
// same frames from both, equal to the native capture's.
//   node --test fallback_test.mjs   with RESULTRO_WEB_DIR, RESULTRO_CAPTURE and
//   RESULTRO_SOURCE_DIR (the folder that holds data/) in the environment
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { after, before, describe, test } from 'node:test';
import * as h from './harness.mjs';

const webDir = process.env.RESULTRO_WEB_DIR;
const captureTool = process.env.RESULTRO_CAPTURE;
const sourceDir = process.env.RESULTRO_SOURCE_DIR;
if (!webDir || !captureTool || !sourceDir) {
  throw new Error('set RESULTRO_WEB_DIR, RESULTRO_CAPTURE and RESULTRO_SOURCE_DIR');
}

const PROGRAMS = [
  { simd: true, file: 'resultro.wasm', other: 'resultro-plain.wasm' },
  { simd: false, file: 'resultro-plain.wasm', other: 'resultro.wasm' },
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

// A still drawn by the page; without SIMD the browser answers no when the
// page asks whether it can validate a module (as one without SIMD does for
// the page's SIMD probe). Returns the frame's pixels and what was loaded.
async function still(simd, fps, frame) {
  const page = await browser.newPage();
  const errors = [];
  const requests = [];
  page.on('request', (request) => requests.push(new URL(request.url()).pathname.slice(1)));
  page.on('pageerror', (error) => errors.push(String(error)));
  if (!simd) await page.evaluateOnNewDocument(() => { WebAssembly.validate = () => false; });
  await page.goto(`${server.url}?fps=${fps}&frame=${frame}`);
  await h.waitState(page, ['still-done', 'failed'], 120000);
  const { state, module } = await page.evaluate(() => window.resultro);
  assert.equal(state, 'still-done');
  const rgb = await h.canvasRgb(page);
  await page.close();
  assert.deepEqual(errors, []);
  return { rgb, module, requests };
}

const { firstDifference } = h;

describe('the program file', () => {
  for (const { simd, file, other } of PROGRAMS) {
    test(`${simd ? 'with' : 'without'} WebAssembly SIMD the page loads ${file} alone`, async () => {
      const { module, requests } = await still(simd, 60, 10);
      assert.equal(module, file);
      assert.ok(requests.includes(file), `${file} fetched`);
      assert.ok(!requests.includes(other), `${other} not fetched`);
    });
  }
});

describe('both programs draw the native frames', () => {
  // The stills the web tests check, and the last frame of the first pass,
  // where any byte a kernel got wrong on the way would have spread.
  const moments = [...h.MOMENTS, { name: 'the end of the first pass', fps: 60, frame: h.passFrames(captureTool) - 1 }];
  for (const { name, fps, frame } of moments) {
    test(`frame ${frame} at ${fps} fps (${name})`, async () => {
      const expected = h.nativeFrame(captureTool, sourceDir, temporary, fps, frame).rgb;
      for (const { simd, file } of PROGRAMS) {
        const got = await still(simd, fps, frame);
        const at = firstDifference(got.rgb, expected);
        assert.equal(at, -1, `${file}: first differing byte at pixel ${Math.floor(at / 3)}`);
      }
    });
  }
});
