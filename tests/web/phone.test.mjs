// The site on a phone and without a network: the intro's picture and its
// end screen fit the screen upright and turned, the player works with taps;
// after one visit (the intro to its end) every page runs with the network
// gone, the browser can install the site, and a new version of the site
// replaces the kept one on the next visit, whole.
//
//   node tests/web/phone.test.mjs SITE_DIR
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {fileURLToPath} from 'node:url';
import {after, before, test} from 'node:test';

import {kPhoneLandscape, kPhonePortrait, launch, open, run, screenFits, serve} from './harness.mjs';

const site = path.resolve(process.argv[2]);
const webSource = path.join(path.dirname(fileURLToPath(import.meta.url)), '..', '..', 'web');

let browser, work;
const servers = [];

before(async () => {
  work = fs.mkdtempSync(path.join(os.tmpdir(), 'phone-web-'));
  browser = await launch();
});

after(async () => {
  if (browser) await browser.close();
  for (const s of servers) stop(s);
  if (work) fs.rmSync(work, {recursive: true, force: true});
});

async function start(root) {
  const s = await serve(root);
  servers.push(s);
  return s;
}

// The network gone: the server refuses every connection.
function stop(s) {
  s.server.closeAllConnections();
  s.server.close();
}

// Some pixel of the canvas is lit.
const screenDrawn = () => {
  const c = document.querySelector('canvas');
  const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
  for (let i = 0; i < d.length; i += 4) {
    if (d[i] || d[i + 1] || d[i + 2]) return true;
  }
  return false;
};

// Polls `ready` (a function evaluated in the page) until it is true, across
// the page's own reloads.
async function until(page, ready, timeoutMs = 20000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    try {
      if (await page.evaluate(ready)) return;
    } catch (e) {
      if (!/context|navigat|detached/i.test(e.message)) throw e;
    }
    if (Date.now() > deadline) throw new Error(`not reached: ${ready}`);
    await new Promise((resolve) => setTimeout(resolve, 200));
  }
}

// Waits for the site's service worker to serve, with every file kept.
async function kept(page) {
  return page.evaluate(async () => {
    await navigator.serviceWorker.ready;
    const names = await caches.keys();
    const files = [];
    for (const name of names) {
      for (const request of await (await caches.open(name)).keys()) files.push(new URL(request.url).pathname);
    }
    return {names, files: files.sort()};
  });
}

test('a new version of the site replaces the kept one on the next visit, whole', async () => {
  const copy = path.join(work, 'site');
  fs.cpSync(site, copy, {recursive: true});
  const s = await start(copy);
  const context = await browser.createBrowserContext();
  let page = await context.newPage();
  await page.goto(`${s.url}form.html`);
  await page.waitForFunction(() => window.formPage && window.formPage.state === 'running');
  const old = await kept(page);
  await page.reload();
  await page.waitForFunction(() => navigator.serviceWorker.controller !== null);

  // The site changes: two of its files, and its worker is made again.
  for (const f of ['form-page.js', 'screen.js']) fs.appendFileSync(path.join(copy, f), '\n// version 2\n');
  const r = run(process.execPath, [path.join(webSource, 'site-cache.mjs'), copy, path.join(webSource, 'sw.js.in')]);
  assert.equal(r.status, 0, r.stderr);
  // This visit finds the new version and fetches it whole in the
  // background; the page itself still has the old files.
  await page.reload();
  await page.waitForFunction(() => window.formPage && window.formPage.state === 'running');
  await until(page, async () => (await navigator.serviceWorker.getRegistration()).waiting !== null);
  assert.doesNotMatch(await page.evaluate(async () => (await fetch('screen.js')).text()), /version 2/);
  // The next visit, after the page was closed: the new version serves,
  // every file of it, and the old one is gone.
  await page.close();
  page = await context.newPage();
  await page.goto(`${s.url}form.html`);
  await until(page, async () => (await caches.keys()).length === 1 && window.formPage &&
                                window.formPage.state === 'running');
  const now = await kept(page);
  assert.notDeepEqual(now.names, old.names);
  const served = await page.evaluate(async () => Promise.all(
      ['form-page.js', 'screen.js', 'keys.js'].map(async (f) => (await fetch(f)).text())));
  assert.match(served[0], /version 2/);
  assert.match(served[1], /version 2/);
  assert.equal(served[2], fs.readFileSync(path.join(copy, 'keys.js'), 'utf8'));
  await context.close();
});

test('the intro and its end screen fit a phone upright and turned', async () => {
  const s = await start(site);
  const {page, errors} = await open(browser, `${s.url}index.html`,
                                    () => window.advertPage && window.advertPage.state === 'title',
                                    120000, kPhonePortrait);
  await screenFits(page);
  await page.setViewport(kPhoneLandscape);
  await screenFits(page);
  await page.close();
  // The end screen with its buttons, reached in virtual time.
  const end = await open(browser, `${s.url}index.html?test=1&key=30`,
                         () => window.advertTest && window.advertTest.done &&
                               !document.getElementById('after').hidden,
                         120000, kPhoneLandscape);
  assert.equal((await screenFits(end.page)).buttons, 3);
  await end.page.setViewport(kPhonePortrait);
  assert.equal((await screenFits(end.page)).buttons, 3);
  assert.deepEqual([...errors, ...end.errors], []);
  await end.page.close();
});

test('the player fits a phone\'s width and plays on a tap', async () => {
  const s = await start(site);
  const {page, errors} = await open(browser, `${s.url}player.html`, () => window.playerPage !== undefined,
                                    120000, kPhonePortrait);
  const layout = await page.evaluate(() => ({
    overflow: document.scrollingElement.scrollWidth - innerWidth,
    smallest: Math.min(...[...document.querySelectorAll('.controls button, .controls .button')].map(
        (b) => b.getBoundingClientRect().height)),
    pattern: document.getElementById('pattern').scrollWidth - document.getElementById('pattern').clientWidth,
  }));
  assert.deepEqual(layout.overflow <= 0 && layout.pattern <= 0, true, JSON.stringify(layout));
  assert.ok(layout.smallest >= 44, JSON.stringify(layout));
  await page.tap('#play');
  await page.waitForFunction(() => /Line (0[4-9]|[1-5][0-9])/.test(document.getElementById('position').textContent),
                             {timeout: 20000});
  await page.tap('#stop');
  await page.waitForFunction(() => !window.playerPage.playing);
  assert.deepEqual(errors, []);
  await page.close();
});

test('after one visit the pages run without a network, and the site can be installed', async () => {
  const s = await start(site);
  // Not a private window: browsers offer no installation there.
  const page = await browser.newPage();
  await page.setViewport(kPhonePortrait);
  // The intro, to its end screen (it fetches the site only once its music
  // is over).
  await page.goto(`${s.url}index.html?test=1&key=30`);
  await page.waitForFunction(() => window.advertTest && window.advertTest.done, {timeout: 60000});
  const cache = await kept(page);
  assert.equal(cache.names.length, 1);
  const siteFiles = fs.readdirSync(site).filter((f) => f !== 'sw.js').map((f) => '/' + f).sort();
  assert.deepEqual(cache.files, siteFiles);
  const cdp = await page.createCDPSession();
  const {installabilityErrors} = await cdp.send('Page.getInstallabilityErrors');
  assert.deepEqual(installabilityErrors, []);

  stop(s);
  await page.setOfflineMode(true);
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  // The intro to its first frame.
  await page.goto(`${s.url}index.html`);
  await page.waitForFunction(() => window.advertPage && window.advertPage.state === 'title');
  await page.tap('canvas');
  await page.waitForFunction(() => window.advertFigures.firstFrameTime > 0, {timeout: 20000});
  // The form to its first page.
  await page.goto(`${s.url}form.html`);
  await page.waitForFunction(() => window.formPage && window.formPage.state === 'running');
  await page.waitForFunction(screenDrawn, {timeout: 20000});
  // The player, with the built-in song.
  await page.goto(`${s.url}player.html`);
  await page.waitForFunction(() => window.playerPage !== undefined);
  await page.tap('#play');
  await page.waitForFunction(() => /Line (0[4-9]|[1-5][0-9])/.test(document.getElementById('position').textContent),
                             {timeout: 20000});
  assert.deepEqual(errors, []);
  await page.setOfflineMode(false);
  await page.close();
});

