// Frame time of the web build in headless Chromium beside the native
// capture tool, both on a virtual clock at 60 fps without output: the
// whole first pass, and frames 2000 to 2880 (in the shipped show the
// busiest moment: a page with its heading and three more objects) as the
// difference of two runs.
//   node bench.mjs WEB_DIR CAPTURE_TOOL SOURCE_DIR
import { execFileSync } from 'node:child_process';
import path from 'node:path';
import * as h from './harness.mjs';

const [webDir, captureTool, sourceDir] = process.argv.slice(2).map((p) => path.resolve(p));
if (process.argv.length !== 5) {
  console.error('usage: node bench.mjs WEB_DIR CAPTURE_TOOL SOURCE_DIR');
  process.exit(2);
}
// The whole default span of the built show, as the capture tool states it.
const help = execFileSync(captureTool, ['--help'], { encoding: 'utf8' }).replace(/\s+/g, ' ');
const PASS = Number(/pass of the pages, (\d+) frames at 60 fps/.exec(help)[1]);
const BUSY = [2000, 2880];
const RUNS = 5;

const server = await h.serve(webDir);
const browser = await h.launch();

async function webMs(frame) {
  const { page } = await h.open(browser, `${server.url}?fps=60&frame=${frame}`);
  await h.waitState(page, 'still-done', 300000);
  const ms = await page.evaluate(() => window.resultro.stillMs);
  await page.close();
  return ms;
}

function nativeMs(frames) {
  const started = process.hrtime.bigint();
  execFileSync(captureTool, ['--seconds', (frames / 60).toFixed(3), '--quiet'], { cwd: sourceDir });
  return Number(process.hrtime.bigint() - started) / 1e6;
}

const best = async (run) => {
  let low = Infinity;
  for (let i = 0; i < RUNS; i++) low = Math.min(low, await run());
  return low;
};

const rows = [];
for (const [name, run] of [['web', webMs], ['native', async (f) => nativeMs(f + 1)]]) {
  const pass = await best(() => run(PASS));
  const busy = (await best(() => run(BUSY[1]))) - (await best(() => run(BUSY[0])));
  rows.push({ name, passUs: pass * 1000 / PASS, busyUs: busy * 1000 / (BUSY[1] - BUSY[0]) });
}
for (const r of rows) {
  console.log(`${r.name.padEnd(7)} whole pass ${r.passUs.toFixed(0)} µs/frame, busiest ${r.busyUs.toFixed(0)} µs/frame`);
}
console.log(`web / native: whole pass ${(rows[0].passUs / rows[1].passUs).toFixed(2)}x, ` +
  `busiest ${(rows[0].busyUs / rows[1].busyUs).toFixed(2)}x`);
await browser.close();
server.close();
