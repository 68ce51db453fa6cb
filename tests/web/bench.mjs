// Frame time of the web build in headless Chromium beside the native
// capture tool, both on a virtual clock at 60 fps without output: the
// whole first pass, and frames 2000 to 2880 (in the shipped show the
// busiest moment: a page with its heading and three more objects) as the
// difference of two stills. Both of the page's programs are timed (the
// SIMD one and, with the browser told it has no SIMD, the plain one), and
// those of another web folder too when one is given. Each round runs every
// program once in turn; ratios are taken round by round, against the goal
// of at most 1.3 x native for the SIMD program. It never fails on speed.
//   node bench.mjs WEB_DIR CAPTURE_TOOL SOURCE_DIR [OTHER_WEB_DIR]   (ROUNDS=N, default 5)
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import * as h from './harness.mjs';

const args = process.argv.slice(2);
if (args.length < 3 || args.length > 4) {
  console.error('usage: node bench.mjs WEB_DIR CAPTURE_TOOL SOURCE_DIR [OTHER_WEB_DIR]');
  process.exit(2);
}
const [webDir, captureTool, sourceDir] = args.slice(0, 3).map((p) => path.resolve(p));
const otherDir = args[3] ? path.resolve(args[3]) : null;
const ROUNDS = Number(process.env.ROUNDS || 5);
if (!Number.isInteger(ROUNDS) || ROUNDS < 1) {
  console.error('bench.mjs: ROUNDS must be a whole number of at least 1');
  process.exit(2);
}
const GOAL = 1.3;
const PASS = h.passFrames(captureTool);
const BUSY = [2000, 2880];

const browser = await h.launch();
const servers = [await h.serve(webDir)];
if (otherDir) servers.push(await h.serve(otherDir));

// ms to compute still `frame` (start-up included) on the page of `server`.
async function webMs(server, simd, frame) {
  const page = await browser.newPage();
  if (!simd) await page.evaluateOnNewDocument(() => { WebAssembly.validate = () => false; });
  await page.goto(`${server.url}?fps=60&frame=${frame}`);
  await h.waitState(page, ['still-done', 'failed'], 300000);
  const { state, stillMs, module, error } = await page.evaluate(() => window.resultro);
  await page.close();
  if (state !== 'still-done') throw new Error(`${server.url}: the still of frame ${frame} failed: ${error}`);
  // An older page loads resultro.wasm and says nothing.
  const loaded = module || 'resultro.wasm';
  if ((loaded === 'resultro.wasm') !== simd) throw new Error(`${server.url}: loaded ${loaded}`);
  return stillMs;
}

// ms to draw frames 0 to `frame` with the capture tool, start-up included.
function nativeMs(frame) {
  const started = process.hrtime.bigint();
  execFileSync(captureTool, ['--seconds', ((frame + 1) / 60).toFixed(3), '--quiet'], { cwd: sourceDir });
  return Number(process.hrtime.bigint() - started) / 1e6;
}

const programs = [{ name: 'native', run: nativeMs }];
for (const [i, server] of servers.entries()) {
  const of = i ? 'other ' : '';
  programs.push({ name: `${of}web SIMD`, simd: true, run: (f) => webMs(server, true, f) });
  // An older folder may have no plain program.
  if (fs.existsSync(path.join(i ? otherDir : webDir, 'resultro-plain.wasm'))) {
    programs.push({ name: `${of}web plain`, simd: false, run: (f) => webMs(server, false, f) });
  }
}
for (const p of programs) p.pass = [], p.busy = [];

for (let round = 0; round < ROUNDS; round++) {
  for (const p of programs) {
    p.pass.push(await p.run(PASS - 1) * 1000 / PASS);
    const low = await p.run(BUSY[0]);
    p.busy.push((await p.run(BUSY[1]) - low) * 1000 / (BUSY[1] - BUSY[0]));
  }
  process.stderr.write(`round ${round + 1} of ${ROUNDS}\n`);
}

const median = (v) => [...v].sort((a, b) => a - b)[v.length >> 1];
const spread = (v, digits) => {
  const s = [...v].sort((a, b) => a - b);
  return `${median(v).toFixed(digits)} (${s[0].toFixed(digits)}–${s.at(-1).toFixed(digits)})`;
};
const ratios = (a, b) => a.map((x, i) => x / b[i]);
const native = programs[0];
console.log(`µs a frame over ${ROUNDS} rounds, median (min–max); ratios to native round by round`);
for (const [stretch, label] of [['pass', `whole pass (${PASS} frames)`], ['busy', `busiest (${BUSY.join('–')})`]]) {
  console.log(`${label}:`);
  for (const p of programs) {
    let line = `  ${p.name.padEnd(16)} ${spread(p[stretch], 0).padEnd(16)}`;
    if (p !== native) {
      const r = ratios(p[stretch], native[stretch]);
      line += ` ${spread(r, 2)} x native`;
      if (p.simd) line += median(r) <= GOAL ? `, within the goal of ${GOAL} x` : `, above the goal of ${GOAL} x`;
    }
    console.log(line);
  }
}
if (otherDir) {
  console.log('this folder against the other, round by round:');
  for (const name of ['web SIMD', 'web plain']) {
    const mine = programs.find((p) => p.name === name);
    const other = programs.find((p) => p.name === `other ${name}`);
    if (!mine || !other) continue;
    console.log(`  ${name.padEnd(16)} whole pass ${spread(ratios(mine.pass, other.pass), 2)} x, ` +
      `busiest ${spread(ratios(mine.busy, other.busy), 2)} x`);
  }
}
await browser.close();
for (const server of servers) server.close();
