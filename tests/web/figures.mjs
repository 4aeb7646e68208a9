// Figures of the web build, measured (a benchmark, not a test):
//
//   node tests/web/figures.mjs BUILD_WEB_DIR [INTRO_BENCH]
//
// - every file the intro page loads, uncompressed and gzip'd, and the
//   whole site that the service worker keeps for offline visits;
// - the time from the start click to the first intro frame on the canvas,
//   and from a key to the fade's first frame;
// - one intro loop frame in WebAssembly (in Chromium) against native code
//   (INTRO_BENCH, the Google Benchmark program, when given);
// - the chip's real-time factor in WebAssembly.
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';

import {launch, open, run, serve} from './harness.mjs';

const root = path.resolve(process.argv[2]);
const introBench = process.argv[3];

const server = await serve(root);
const browser = await launch();
try {
  // The intro page, as a visitor loads and starts it.
  const page = await browser.newPage();
  const loaded = [];
  page.on('response', (r) => loaded.push(new URL(r.url()).pathname));
  await page.goto(`${server.url}site/index.html`);
  await page.waitForFunction(() => window.advertPage && window.advertPage.state === 'title');
  await page.click('canvas');
  await page.waitForFunction(() => window.advertFigures.firstFrameTime > 0);
  await new Promise((resolve) => setTimeout(resolve, 3000));
  await page.keyboard.press('Space');
  await page.waitForFunction(() => window.advertFigures.fadeTime > 0, {timeout: 20000});
  const f = await page.evaluate(() => window.advertFigures);
  let raw = 0, gz = 0;
  console.log('file                      bytes    gzip');
  // The worklet's script is fetched by the audio thread, out of the page's sight.
  loaded.push('/site/chip-worklet.js');
  for (const file of [...new Set(loaded)]) {
    const data = fs.readFileSync(path.join(root, file));
    const g = zlib.gzipSync(data, {level: 9}).length;
    raw += data.length;
    gz += g;
    console.log(`${file.padEnd(24)} ${String(data.length).padStart(7)} ${String(g).padStart(7)}`);
  }
  console.log(`${'intro page, total'.padEnd(24)} ${String(raw).padStart(7)} ${String(gz).padStart(7)}`);
  // The service worker fetches every file of the site on the first visit.
  let siteRaw = 0, siteGz = 0;
  for (const file of fs.readdirSync(path.join(root, 'site'))) {
    const data = fs.readFileSync(path.join(root, 'site', file));
    siteRaw += data.length;
    siteGz += zlib.gzipSync(data, {level: 9}).length;
  }
  console.log(`${'whole site, kept offline'.padEnd(24)} ${String(siteRaw).padStart(7)} ${String(siteGz).padStart(7)}`);
  console.log(`start click to first intro frame: ${(f.firstFrameTime - f.clickTime).toFixed(0)} ms`);
  console.log(`key to the fade's first frame:    ${(f.fadeTime - f.keyTime).toFixed(0)} ms`);

  const {page: bench} = await open(browser, `${server.url}bench/bench.html`, () => window.benchFigures,
                                   300000);
  const b = await bench.evaluate(() => window.benchFigures);
  console.log(`intro loop frame, wasm:   ${b.frameMicroseconds.toFixed(1)} us`);
  if (introBench) {
    const r = run(introBench, ['--benchmark_filter=BM_Frame$', '--benchmark_format=json',
                               '--benchmark_min_time=1']);
    const native = JSON.parse(r.stdout).benchmarks[0];
    const us = native.real_time * {ns: 1e-3, us: 1, ms: 1e3}[native.time_unit];
    console.log(`intro loop frame, native: ${us.toFixed(1)} us (wasm / native ${(b.frameMicroseconds / us).toFixed(2)})`);
  }
  console.log(`chip real-time factor, wasm: ${b.chipRealTimeFactor.toFixed(0)}x`);
} finally {
  await browser.close();
  server.server.close();
}
