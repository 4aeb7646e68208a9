// The site on a phone and without a network: the intro's picture and its
// end screen fit the screen upright and turned, the player works with taps;
// after one visit (the intro to its end) every page runs with the network
// gone, the browser can install the site; a new version of the site, or
// someone's advert in its place, is what the next visit shows, and kept
// whole; a page removed from the server stops answering; the maker fits a
// phone with its preview on top.
//
//   node tests/web/phone.test.mjs SITE_DIR MAKEADVERT ADVERT.EXE CONTENT_DIR
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {fileURLToPath} from 'node:url';
import {after, before, test} from 'node:test';

import {kPhoneLandscape, kPhonePortrait, launch, open, run, screenFits, serve} from './harness.mjs';

const [site, makeadvert, advertExe, content] = process.argv.slice(2).map((p) => path.resolve(p));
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

// A copy of the site at `copy`, served, and the form running from it in a
// browser context of its own.
async function formOnACopy(copy) {
  fs.cpSync(site, copy, {recursive: true});
  const s = await start(copy);
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  await page.goto(`${s.url}form.html`);
  await page.waitForFunction(() => window.formPage && window.formPage.state === 'running');
  return {s, context, page};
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
// the page's own reloads. A new worker keeps the whole site before it takes
// over, which on a busy machine takes a while.
async function until(page, ready, timeoutMs = 60000, arg = undefined) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    try {
      if (await page.evaluate(ready, arg)) return;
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

test('a new version of the site serves at once and replaces the kept one, whole', async () => {
  const copy = path.join(work, 'site');
  const {s, context, page} = await formOnACopy(copy);
  const old = await kept(page);
  await page.reload();
  await page.waitForFunction(() => navigator.serviceWorker.controller !== null);

  // The site changes: two of its files, and its worker is made again.
  for (const f of ['form-page.js', 'screen.js']) fs.appendFileSync(path.join(copy, f), '\n// version 2\n');
  const r = run(process.execPath, [path.join(webSource, 'site-cache.mjs'), copy, path.join(webSource, 'pages', 'sw.js.in')]);
  assert.equal(r.status, 0, r.stderr);
  // The next visit has the new files, and the new version is kept whole in
  // place of the old one.
  await page.reload();
  await page.waitForFunction(() => window.formPage && window.formPage.state === 'running');
  assert.match(await page.evaluate(async () => (await fetch('screen.js')).text()), /version 2/);
  await until(page, async (oldName) => {
    const names = await caches.keys();
    return names.length === 1 && names[0] !== oldName;
  }, 60000, old.names[0]);
  const now = await kept(page);
  assert.notDeepEqual(now.names, old.names);
  assert.deepEqual(now.files, old.files);
  const kept2 = await page.evaluate(async () => {
    const cache = await caches.open((await caches.keys())[0]);
    return Promise.all(['form-page.js', 'keys.js'].map(async (f) => (await cache.match(f)).text()));
  });
  assert.match(kept2[0], /version 2/);
  assert.equal(kept2[1], fs.readFileSync(path.join(copy, 'keys.js'), 'utf8'));
  await context.close();
});

// Replaces every file of the served folder `dir` by those of `from`.
function replaceSite(dir, from) {
  for (const f of fs.readdirSync(dir)) fs.rmSync(path.join(dir, f), {recursive: true});
  fs.cpSync(from, dir, {recursive: true});
}

// makeadvert build of the test content into `out`: its page's title and its
// worker's version.
function buildAdvert(out) {
  const b = run(makeadvert, ['build', content, '--out', out, '--site', site, '--exe', advertExe]);
  assert.equal(b.status, 0, b.stderr);
  const title = /<title>(.*)<\/title>/.exec(fs.readFileSync(path.join(out, 'web', 'index.html'), 'utf8'))[1];
  const version = /const kVersion = '(.*)';/.exec(fs.readFileSync(path.join(out, 'web', 'sw.js'), 'utf8'))[1];
  return {title, version};
}

test('the kit\'s site replaced by someone\'s advert: the next visit shows the advert, then offline too', async () => {
  const out = path.join(work, 'advert-out');
  const {title, version} = buildAdvert(out);
  const copy = path.join(work, 'replaced');
  const {s, context, page} = await formOnACopy(copy);
  await kept(page);
  await page.goto(`${s.url}index.html`);
  await page.waitForFunction(() => navigator.serviceWorker.controller !== null);
  assert.equal(await page.title(), 'TRB advert');

  replaceSite(copy, path.join(out, 'web'));
  await page.reload();
  assert.equal(await page.title(), title);
  const served = await page.evaluate(async () => {
    const bin = new Uint8Array(await (await fetch('content.bin')).arrayBuffer());
    return {bin: Array.from(bin.subarray(0, 4096)), form: (await fetch('form.html')).status};
  });
  assert.deepEqual(served.bin, [...fs.readFileSync(path.join(out, 'web', 'content.bin')).subarray(0, 4096)]);
  assert.equal(served.form, 404);
  // The advert's own worker takes over, with the advert's files alone.
  await until(page, async (v) => {
    const names = await caches.keys();
    return names.length === 1 && names[0] === `trb-kit-${v}`;
  }, 60000, version);
  assert.deepEqual((await kept(page)).files,
                   fs.readdirSync(copy).map((f) => '/' + f).sort());

  stop(s);
  await page.setOfflineMode(true);
  await page.goto(`${s.url}index.html?test=1&key=30`);
  await page.waitForFunction(() => window.advertTest && window.advertTest.done, {timeout: 60000});
  assert.equal(await page.title(), title);
  assert.equal(await page.evaluate(() => window.advertTest.exitCode), 69);
  await context.close();
});

// A worker of the kind an earlier kit left on visitors' browsers: it
// serves its kept files first, and never updates itself.
const kCacheFirstWorker = `
self.addEventListener('install', (e) => e.waitUntil(
    caches.open('earlier').then((c) => c.addAll(['index.html', 'content.bin']))));
self.addEventListener('fetch', (e) => e.respondWith(
    caches.match(e.request, {ignoreSearch: true}).then((r) => r || fetch(e.request))));
`;

test('a worker that served its copies first gives way to the advert\'s: the visit after shows the advert', async () => {
  const out = path.join(work, 'advert-out2');
  const {title, version} = buildAdvert(out);
  const copy = path.join(work, 'earlier');
  fs.cpSync(site, copy, {recursive: true});
  fs.writeFileSync(path.join(copy, 'sw.js'), kCacheFirstWorker);
  const s = await start(copy);
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  await page.goto(`${s.url}form.html`);
  await page.evaluate(async () => navigator.serviceWorker.ready);
  await page.goto(`${s.url}index.html`);
  await page.waitForFunction(() => navigator.serviceWorker.controller !== null);

  replaceSite(copy, path.join(out, 'web'));
  // This visit still gets the earlier copy; the browser meanwhile finds the
  // advert's worker, which takes over at once.
  await page.reload();
  assert.equal(await page.title(), 'TRB advert');
  await until(page, async (v) => {
    const registration = await navigator.serviceWorker.getRegistration();
    return (await caches.keys()).includes(`trb-kit-${v}`) && registration.active &&
           registration.active.scriptURL.endsWith('sw.js') && !registration.installing && !registration.waiting;
  }, 60000, version);
  await page.reload();
  assert.equal(await page.title(), title);
  await context.close();
});

test('a page removed from the server stops answering, and a site without its worker retires it', async () => {
  const copy = path.join(work, 'shrunk');
  const {s, context, page} = await formOnACopy(copy);
  assert.ok((await kept(page)).files.includes('/maker.html'));
  await page.reload();
  await page.waitForFunction(() => navigator.serviceWorker.controller !== null);

  fs.rmSync(path.join(copy, 'maker.html'));
  assert.equal((await page.goto(`${s.url}maker.html`)).status(), 404);
  await page.goto(`${s.url}form.html`);
  assert.ok(!(await kept(page)).files.includes('/maker.html'), 'the removed page is still kept');
  fs.rmSync(path.join(copy, 'sw.js'));
  await page.goto(`${s.url}form.html`);
  await until(page, async () => !(await navigator.serviceWorker.getRegistration()) &&
                                (await caches.keys()).length === 0);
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
  assert.equal((await screenFits(end.page)).buttons, 4);
  await end.page.setViewport(kPhonePortrait);
  assert.equal((await screenFits(end.page)).buttons, 4);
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
  const siteFiles = fs.readdirSync(site).map((f) => '/' + f).sort();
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


test('the maker on a phone: the preview on top, a 38-cell line fits the text box', async () => {
  const s = await start(site);
  const {page, errors} = await open(browser, `${s.url}maker.html`, () => window.makerPage?.preview?.shown,
                                    120000, kPhonePortrait);
  const layout = await page.evaluate(() => {
    const box = (e) => e.getBoundingClientRect();
    const text = document.getElementById('text');
    return {
      height: innerHeight,
      overflow: document.scrollingElement.scrollWidth - innerWidth,
      canvas: box(document.getElementById('screen')).toJSON(),
      textTop: box(text).top,
      // A line of 38 cells as the text source writes it, alone in the box.
      textOverflow: (() => {
        const value = text.value;
        text.value = `+6|${'W'.repeat(38)}`;
        const overflow = text.scrollWidth - text.clientWidth;
        text.value = value;
        return overflow;
      })(),
    };
  });
  const detail = JSON.stringify(layout);
  assert.ok(layout.canvas.top >= 0 && layout.canvas.bottom <= layout.height, detail);
  assert.ok(layout.canvas.width >= 300, detail);
  assert.ok(layout.textTop < layout.height, detail);
  assert.ok(layout.overflow <= 0, detail);
  assert.ok(layout.textOverflow <= 0, detail);
  assert.deepEqual(errors, []);
  await page.close();
});
