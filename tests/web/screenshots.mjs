// The README's pictures of the web pages, made again by hand when the pages
// change (not a test): maker.html and a built advert's page (of the tests'
// second content folder), on a phone and on a desktop, into docs/.
//
//   cd build/web-tests    # the build's copy, beside puppeteer-core
//   node screenshots.mjs ../web-site/site ../bin/makeadvert ../dos/ADVERT.EXE \
//        ../../tests/maker/content ../../docs
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import {launch, open, run, serve} from './harness.mjs';

const [site, makeadvert, advertExe, content, docs] = process.argv.slice(2).map((p) => path.resolve(p));
const kPhone = {width: 390, height: 844, deviceScaleFactor: 1, isMobile: true, hasTouch: true};
const kDesktop = {width: 1280, height: 800, deviceScaleFactor: 1};
const kRunMs = 9000;  // into the text pages, the smoke risen

const work = fs.mkdtempSync(path.join(os.tmpdir(), 'screenshots-'));
const out = path.join(work, 'out');
const r = run(makeadvert, ['build', content, '--out', out, '--site', site, '--exe', advertExe]);
if (r.status !== 0) throw new Error(r.stderr);
const browser = await launch();
const kitSite = await serve(site);
const advert = await serve(path.join(out, 'web'));
const wait = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
try {
  for (const [name, viewport] of [['phone', kPhone], ['desktop', kDesktop]]) {
    const maker = await open(await browser.createBrowserContext(), `${kitSite.url}maker.html`,
                             () => window.makerPage?.preview?.shown, 120000, viewport);
    await wait(kRunMs);
    await maker.page.screenshot({path: path.join(docs, `web-maker-${name}.png`)});
    const page = await open(await browser.createBrowserContext(), `${advert.url}index.html`,
                            () => window.advertPage?.state === 'title', 120000, viewport);
    await page.page.click('canvas');
    await wait(kRunMs);
    await page.page.screenshot({path: path.join(docs, `web-advert-built-${name}.png`)});
  }
} finally {
  await browser.close();
  kitSite.server.close();
  advert.server.close();
  fs.rmSync(work, {recursive: true, force: true});
}
