// Picture against sound over a whole pass of the pages, measured from
// outside the browser as stream_test.mjs does: Chromium playing into a
// private PulseAudio sink from the welcome page on, and its painted frames
// named among the capture's, at the welcome page of the first pass and
// again at that of the next, about a pass later (a few minutes each
// output).
//   node bench_sync.mjs WEB_DIR CAPTURE ROOT [worklet|buffers]
// (ROOT: the folder with data/; both outputs unless one is named)
import fs from 'node:fs';
import path from 'node:path';
import * as h from './harness.mjs';

const only = process.argv[5];
if (process.argv.length < 5 || process.argv.length > 6 || (only && only !== 'worklet' && only !== 'buffers')) {
  console.error('usage: node bench_sync.mjs WEB_DIR CAPTURE ROOT [worklet|buffers]');
  process.exit(2);
}
const [webDir, captureTool, root] = process.argv.slice(2, 5).map((p) => path.resolve(p));
// In ms after the welcome page begins: its lines all in, none leaving yet.
const SPAN = [3000, 5000];
const temporary = [];

const server = await h.serve(webDir);
const pulse = await h.startPulse();
const browser = await h.launch({ env: pulse.env, sound: true });
try {
  for (const [name, url] of [['worklet', server.url], ['buffers', server.lanUrl]]) {
    if (only && name !== only) continue;
    const probe = await browser.newPage();
    await probe.goto(url);
    await h.waitState(probe, 'ready');
    const welcome = await probe.evaluate(() => window.resultro.pages[0]);
    const firstLine = await probe.evaluate(async () => {
      const text = await (await fetch('show.txt')).text();
      return text.trim().split(/\n{3,}/)[1].split('\n').slice(1).map((l) => l.trim())
        .find((l) => l && !/^-+$/.test(l));
    });
    await probe.close();

    const recording = h.recordSink(pulse.env);
    const { page } = await h.open(browser, `${url}?autostart&from=${encodeURIComponent(welcome)}`,
      { viewport: { width: 320, height: 240 } });
    await h.waitState(page, 'running');
    const startMs = await page.evaluate(() => Math.floor(window.resultro.startFrame * 1000 / 60));
    // Polled from here: a wait of minutes outlasts a single protocol call.
    const until = async (read) => {
      for (;;) {
        const value = await page.evaluate(read);
        if (value) return value;
        await new Promise((resolve) => setTimeout(resolve, 20));
      }
    };
    const clockAt = (ms) => until(`window.resultro.clockMs >= ${ms}`);
    const spans = [];
    const painted = [];
    // Each pass: from the moment the welcome page's first line enters.
    for (let pass = 0; pass < 2; pass++) {
      const begins = pass === 0 ? startMs : await until(`(() => {
        const r = window.resultro;
        return r.clockMs > ${startMs + 60000} && [...document.querySelectorAll('#lines > *')]
          .some((e) => e.textContent.trim() === ${JSON.stringify(firstLine)}) && r.clockMs;
      })()`);
      await clockAt(begins + SPAN[0] - 200);
      const screen = await h.recordScreen(page);
      await clockAt(begins + SPAN[1]);
      painted.push(...await screen.stop());
      spans.push([begins + SPAN[0], begins + SPAN[1]]);
    }
    const figure = await page.evaluate(() => window.resultro.soundLatencyMs);
    const sound = recording.stop();
    await page.close();
    const results = [];
    for (const [from, to] of spans) {
      // The capture's pass runs on its own frames: its welcome page may
      // begin a little off the page's, so its frames cover more.
      const native = h.nativeMoments(captureTool, root, temporary, from - 1500, to - from + 3000,
        [[from - 1500, to + 1500]]);
      results.push(h.syncOffset({ painted, sound, native, fromMs: from, toMs: to, captureTool, root, temporary }));
    }
    const said = results.map((r, i) => `pass ${i + 1} (${(spans[i][0] / 1000).toFixed(1)} s): ` +
      (r.offset === null ? 'not found' : `${r.offset.toFixed(1)} ms over ${r.frames} frames`));
    console.log(`${name.padEnd(8)} sound after picture: ${said.join(', ')}; the page says ${figure.toFixed(1)} ms`);
  }
} finally {
  await browser.close();
  pulse.stop();
  server.close();
  for (const dir of temporary) fs.rmSync(dir, { recursive: true, force: true });
}
