// The web build's sound in headless Chromium, from 127.0.0.1 (audio
// worklet) and from a LAN name over plain HTTP (queued buffers): the
// page's own figure of how long after its picture the sound is heard, and
// the silence the output plays when the page's thread is held up for
// 300 ms to 900 ms.
//   node bench_sound.mjs WEB_DIR
import path from 'node:path';
import * as h from './harness.mjs';

if (process.argv.length !== 3) {
  console.error('usage: node bench_sound.mjs WEB_DIR');
  process.exit(2);
}
const webDir = path.resolve(process.argv[2]);
const HOLDS = [300, 500, 700, 900];
const RUNS = 3;
const settle = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

const server = await h.serve(webDir);
const browser = await h.launch();
for (const [name, url] of [['worklet', server.url], ['buffers', server.lanUrl]]) {
  const latencies = [];
  const gaps = new Map(HOLDS.map((ms) => [ms, []]));
  for (let run = 0; run < RUNS; run++) {
    const { page } = await h.open(browser, url);
    await h.waitState(page, 'ready');
    await page.click('#overlay');
    await h.waitState(page, 'running');
    await page.waitForFunction(() => window.resultro.soundLatencyMs !== null &&
      window.resultro.mixedFrames > 3 * 44100, { timeout: 30000 });
    latencies.push(await page.evaluate(() => window.resultro.soundLatencyMs));
    for (const ms of HOLDS) {
      const before = await page.evaluate(() => window.resultro.starvedFrames);
      await page.evaluate((ms) => {
        const end = performance.now() + ms;
        while (performance.now() < end) { /* held up */ }
      }, ms);
      await settle(1500);
      const after = await page.evaluate(() => window.resultro.starvedFrames);
      gaps.get(ms).push((after - before) / 44.1);
    }
    await page.close();
  }
  const range = (list) => `${Math.min(...list).toFixed(1)} to ${Math.max(...list).toFixed(1)}`;
  console.log(`${name.padEnd(8)} sound after its picture, by the page: ${range(latencies)} ms`);
  for (const ms of HOLDS) console.log(`${name.padEnd(8)} held up ${ms} ms: silence ${range(gaps.get(ms))} ms`);
}
await browser.close();
server.close();
