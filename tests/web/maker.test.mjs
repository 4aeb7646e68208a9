// The advert maker's page against makeadvert: the same content gives the
// same ADVERT.EXE and page files, broken content the same problems, an edit
// of the text restarts the preview once it builds; a built page shows the
// frames of `makeadvert preview --headless`, or says its content.bin is not
// one.
//
//   node tests/web/maker.test.mjs SITE_DIR MAKEADVERT ADVERT.EXE CONTENT_DIR SONG.rad
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';
import {after, before, test} from 'node:test';

import {launch, open, pageBytes, readIndexedPng, run, serve} from './harness.mjs';

const [site, makeadvert, advertExe, content, songRad] =
    process.argv.slice(2).map((p) => path.resolve(p));
const kSnaps = [1, 14, 125, 624, 700];
const kKeyFrame = 760;

let server, browser, work;

// A page in a browser context of its own: the maker's kept work (IndexedDB)
// of one test does not reach another.
async function openFresh(url, ready) {
  return open(await browser.createBrowserContext(), url, ready);
}

before(async () => {
  work = fs.mkdtempSync(path.join(os.tmpdir(), 'maker-web-'));
  server = await serve(site);
  browser = await launch();
});

after(async () => {
  if (browser) await browser.close();
  if (server) server.server.close();
  if (work) fs.rmSync(work, {recursive: true, force: true});
});

function filesOf(dir) {
  return fs.readdirSync(dir).filter((n) => fs.statSync(path.join(dir, n)).isFile())
      .map((n) => path.join(dir, n));
}

// The maker page with the files of `dir` uploaded (picked at once as
// "Other files"), once it has checked them.
async function makerWith(dir) {
  const {page} = await openFresh(`${server.url}maker.html`, () => window.makerPage?.ready);
  const before = await page.evaluate(() => window.makerPage.previews);
  const input = await page.$('#others');
  await input.uploadFile(...filesOf(dir));
  await page.waitForFunction((n) => window.makerPage.previews > n ||
                                     window.makerPage.problems.length > 0, {polling: 100}, before);
  return page;
}

// The CRC-32 of ZIP and PNG files (Node's zlib has none before Node 20.15).
function crc32(bytes) {
  let c = 0xFFFFFFFF;
  for (const b of bytes) {
    c ^= b;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xEDB88320 ^ (c >>> 1) : c >>> 1;
  }
  return (c ^ 0xFFFFFFFF) >>> 0;
}

// The entries of a ZIP archive whose files are stored (not compressed).
function unzipStored(bytes) {
  const files = new Map();
  let at = 0;
  while (bytes.readUInt32LE(at) === 0x04034B50) {
    assert.equal(bytes.readUInt16LE(at + 8), 0, 'a compressed entry');
    const size = bytes.readUInt32LE(at + 18), nameLength = bytes.readUInt16LE(at + 26);
    const extra = bytes.readUInt16LE(at + 28);
    const name = bytes.toString('utf8', at + 30, at + 30 + nameLength);
    const data = bytes.subarray(at + 30 + nameLength + extra, at + 30 + nameLength + extra + size);
    assert.equal(crc32(data), bytes.readUInt32LE(at + 14), `${name}: CRC`);
    files.set(name, data);
    at += 30 + nameLength + extra + size;
  }
  return files;
}

function treeOf(dir, prefix = '') {
  const files = new Map();
  for (const name of fs.readdirSync(dir)) {
    const file = path.join(dir, name);
    if (fs.statSync(file).isDirectory()) {
      for (const [k, v] of treeOf(file, `${prefix}${name}/`)) files.set(k, v);
    } else {
      files.set(prefix + name, fs.readFileSync(file));
    }
  }
  return files;
}

test('the downloads are the files makeadvert build writes for the same content', async () => {
  const out = path.join(work, 'out');
  const r = run(makeadvert, ['build', content, '--out', out, '--site', site, '--exe', advertExe]);
  assert.equal(r.status, 0, r.stderr);
  const page = await makerWith(content);
  assert.deepEqual(await page.evaluate(() => window.makerPage.problems), []);
  await page.click('#exe');
  await page.waitForFunction(() => window.makerPage.saved['ADVERT.EXE']);
  const exe = await pageBytes(page, 'window.makerPage.saved["ADVERT.EXE"]');
  assert.ok(exe.equals(fs.readFileSync(path.join(out, 'ADVERT.EXE'))), 'ADVERT.EXE differs');
  await page.click('#zip');
  await page.waitForFunction(() => window.makerPage.saved['advert.zip']);
  const zipped = unzipStored(await pageBytes(page, 'window.makerPage.saved["advert.zip"]'));
  const expected = treeOf(out);
  assert.deepEqual([...zipped.keys()].sort(), [...expected.keys()].sort());
  for (const [name, data] of expected) assert.ok(zipped.get(name).equals(data), `${name} differs`);
  await page.close();
});

// A small 8-bit indexed PNG: `pixels` one index a byte, the colour table
// `plte` (red, green, blue bytes); or an RGB one when `plte` is null. Its
// image data is the zlib stream cut to `cut` bytes when given.
function writePng(file, width, height, pixels, plte, cut) {
  const chunk = (type, body) => {
    const head = Buffer.alloc(8);
    head.writeUInt32BE(body.length);
    head.write(type, 4, 'latin1');
    const crc = Buffer.alloc(4);
    crc.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), body])));
    return Buffer.concat([head, body, crc]);
  };
  const bpp = plte ? 1 : 3;
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(width);
  ihdr.writeUInt32BE(height, 4);
  ihdr[8] = 8;
  ihdr[9] = plte ? 3 : 2;
  const raw = Buffer.alloc(height * (width * bpp + 1));
  for (let y = 0; y < height; y++) {
    pixels.copy(raw, y * (width * bpp + 1) + 1, y * width * bpp, (y + 1) * width * bpp);
  }
  fs.writeFileSync(file, Buffer.concat([
    Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]), chunk('IHDR', ihdr),
    ...(plte ? [chunk('PLTE', plte)] : []), chunk('IDAT', zlib.deflateSync(raw).subarray(0, cut)),
    chunk('IEND', Buffer.alloc(0))]));
}

// The colour table of a PNG file.
function plteOf(file) {
  const data = fs.readFileSync(file);
  for (let at = 8; at < data.length; at += 12 + data.readUInt32BE(at)) {
    if (data.toString('latin1', at + 4, at + 8) === 'PLTE') {
      return data.subarray(at + 8, at + 8 + data.readUInt32BE(at));
    }
  }
  throw new Error(`${file}: no colour table`);
}

test('broken content shows the problems of makeadvert check, in its words', async () => {
  const builtIn = path.join(work, 'built-in');
  assert.equal(run(makeadvert, ['init', builtIn]).status, 0);
  const plte = plteOf(path.join(builtIn, 'top.png'));
  const song = fs.readFileSync(songRad);
  // Each folder holds a few broken files at once; every problem is listed.
  const cases = {
    'lines-glyphs-palette-pictures-module': (dir) => {
      const text = fs.readFileSync(path.join(builtIn, 'text.txt'), 'latin1')
          .replace('+6|        THiS FiLE PASSED THROUGH', `+6|${' '.repeat(30)}PAST THE EDGE`)
          .replace('SHOW US YOUR STUFF!', 'SHOW US YOUR STUFF 100%');
      fs.writeFileSync(path.join(dir, 'text.txt'), text, 'latin1');
      const palette = fs.readFileSync(path.join(builtIn, 'palette.txt'), 'latin1').split('\n');
      const entry = palette.findIndex((l) => /^\s*(\d+:\s*)?\d+\s+\d+\s+\d+/.test(l));
      palette[entry + 200] = palette[entry + 200].replace(/\d+(\s*)$/, '64$1');
      fs.writeFileSync(path.join(dir, 'palette.txt'), palette.join('\n'), 'latin1');
      writePng(path.join(dir, 'top.png'), 320, 35, Buffer.alloc(320 * 35), plte);
      const corner = Buffer.alloc(320 * 55);
      corner[320 * 10 + 250] = 7;  // not one of the corner's colours
      writePng(path.join(dir, 'corner.png'), 320, 55, corner, plte);
      fs.writeFileSync(path.join(dir, 'song.rad'), song.subarray(0, 600));
    },
    'rgb-picture-cut-picture-large-module': (dir) => {
      writePng(path.join(dir, 'top.png'), 320, 36, Buffer.alloc(320 * 36 * 3), null);
      writePng(path.join(dir, 'corner.png'), 320, 55, Buffer.alloc(320 * 55), plte, 12);
      fs.writeFileSync(path.join(dir, 'song.rad'), Buffer.concat([song, Buffer.alloc(40000)]));
    },
    // The song and end screen compilers' faults, which they report by
    // throwing inside the library (compiled with exceptions for the page).
    'song-source-end-screen': (dir) => {
      const songSource = fs.readFileSync(path.join(builtIn, 'song.txt'), 'latin1');
      fs.writeFileSync(path.join(dir, 'song.txt'),
                       songSource.replace(/^flags 42$/m, 'flags 42\ninstrument 99 bogus 20=zz'), 'latin1');
      const screen = fs.readFileSync(path.join(content, 'end.screen'), 'latin1');
      fs.writeFileSync(path.join(dir, 'end.screen'), screen.replace(/^key 3 03/m, 'key 3 0G'), 'latin1');
    },
    // ANSI art as the end screen: the same reader in the page.
    'ansi-end-screen': (dir) => {
      fs.writeFileSync(path.join(dir, 'end.ans'),
                       Buffer.from('ok\x1b[2t\r\n' + '\r\n'.repeat(25) + 'x', 'latin1'));
    },
  };
  for (const [name, make] of Object.entries(cases)) {
    const dir = path.join(work, name);
    fs.mkdirSync(dir);
    make(dir);
    const cli = run(makeadvert, ['check', dir]);
    assert.equal(cli.status, 1, `${name}: ${cli.stderr}`);
    // Every problem, then makeadvert's count of them.
    const expected = cli.stderr.split('\n').filter((l) => l && !l.startsWith('makeadvert: '));
    assert.ok(expected.length >= 2, `${name}: ${cli.stderr}`);
    const page = await makerWith(dir);
    const shown = await page.$$eval('#problems td:not(.note)', (cells) => cells.map((c) => c.textContent));
    assert.deepEqual(shown, expected, name);
    await page.close();
  }
});

test('hostile PNG files get the words of makeadvert check, and the page stays usable', async () => {
  // The same files (tests/maker/hostile_png.py) as top.png, one after
  // another in one page: a bomb among them must not take the page down.
  const hostile = path.join(work, 'hostile');
  const made = run('python3', [path.join(content, '..', 'hostile_png.py'), hostile]);
  assert.equal(made.status, 0, made.stderr);
  const {page} = await open(browser, `${server.url}maker.html`, () => window.makerPage?.ready);
  const input = await page.$('input[data-name="top.png"]');
  for (const name of fs.readdirSync(hostile).sort()) {
    const dir = path.join(work, `hostile-${name}`);
    fs.mkdirSync(dir);
    fs.copyFileSync(path.join(hostile, name), path.join(dir, 'top.png'));
    const cli = run(makeadvert, ['check', dir]);
    assert.equal(cli.status, 1, `${name}: ${cli.stderr}`);
    const expected = cli.stderr.split('\n').filter((l) => l && !l.startsWith('makeadvert: '));
    await input.uploadFile(path.join(dir, 'top.png'));
    await page.waitForFunction((want) => JSON.stringify(window.makerPage.problems) === want,
                               {polling: 100, timeout: 20000}, JSON.stringify(expected))
        .catch(async () => assert.deepEqual(await page.evaluate(() => window.makerPage.problems),
                                            expected, name));
  }
  // Usable still: a good picture builds and the preview starts again.
  const started = await page.evaluate(() => window.makerPage.previews);
  const good = path.join(work, 'hostile-good');
  assert.equal(run(makeadvert, ['init', good]).status, 0);
  await input.uploadFile(path.join(good, 'top.png'));
  await page.waitForFunction((n) => window.makerPage.previews > n, {polling: 100}, started);
  assert.deepEqual(await page.evaluate(() => window.makerPage.problems), []);
  await page.close();
});

test('a built page\'s loop frames and end screen equal makeadvert preview --headless', async () => {
  const out = path.join(work, 'page-out');
  const r0 = run(makeadvert, ['build', content, '--out', out, '--site', site, '--exe', advertExe]);
  assert.equal(r0.status, 0, r0.stderr);
  const snaps = path.join(work, 'snaps');
  const r = run(makeadvert, [
    'preview', content, '--headless', '--key-frame', String(kKeyFrame), '--snap', kSnaps.join(','),
    '--out', snaps, '--end-screen', path.join(snaps, 'end.bin')]);
  assert.equal(r.status, 69, r.stderr);
  const built = await serve(path.join(out, 'web'));
  try {
    const {page} = await open(browser, `${built.url}index.html?test=1&key=${kKeyFrame}&snap=${kSnaps.join(',')}`,
                              () => window.advertTest && window.advertTest.done);
    assert.equal(await page.evaluate(() => window.advertTest.exitCode), 69);
    for (const frame of kSnaps) {
      const png = readIndexedPng(path.join(snaps, `frame-${String(frame).padStart(5, '0')}.png`));
      const rgba = await pageBytes(page, `window.advertTest.snapshots[${frame}].pixels`);
      assert.equal(rgba.length, png.width * png.height * 4, `loop frame ${frame}`);
      let differing = 0;
      for (let i = 0; i < png.width * png.height; i++) {
        if (rgba[4 * i] !== png.rgb[3 * i] || rgba[4 * i + 1] !== png.rgb[3 * i + 1] ||
            rgba[4 * i + 2] !== png.rgb[3 * i + 2]) {
          differing++;
        }
      }
      assert.equal(differing, 0, `loop frame ${frame}: ${differing} pixels differ`);
    }
    const cells = await pageBytes(page, 'window.advertTest.endScreen');
    assert.ok(cells.equals(fs.readFileSync(path.join(snaps, 'end.bin'))), 'the end screen differs');
    await page.close();
  } finally {
    built.server.close();
  }
});

test('an edit of the text pages is checked, and once it builds the preview starts again', async () => {
  const {page} = await openFresh(`${server.url}maker.html`, () => window.makerPage?.preview?.shown);
  const edit = (from, to) => page.evaluate((f, t) => {
    const box = document.getElementById('text');
    box.value = box.value.replace(f, t);
    box.dispatchEvent(new Event('input'));
    return box.value.split('\n').findIndex((l) => l.includes(t)) + 1;
  }, from, to);
  const started = await page.evaluate(() => window.makerPage.previews);
  await edit('THROUGH', 'THRU!!!');
  await page.waitForFunction((n) => window.makerPage.previews > n, {polling: 100}, started);
  assert.deepEqual(await page.evaluate(() => window.makerPage.problems), []);
  const line = await edit('THRU!!!', 'THRU\u00e9\u00e9\u00e9');
  await page.waitForFunction(() => window.makerPage.problems.length > 0, {polling: 100});
  assert.deepEqual(await page.evaluate(() => window.makerPage.problems),
                   [`text.txt:${line}: '\u00e9' (U+00E9) is not in the font (it has ` +
                    '! " # $ % & \' ( ) * + , - . / 0-9 : ; < = > ? @ A-Z [ \\ ] ^ _ ` a-z { | } ~)']);
  assert.equal(await page.evaluate(() => window.makerPage.previews), started + 1,
               'a preview started on content that does not build');
  await page.close();
});

test('a page whose content.bin is not a content file says so in place of running', async () => {
  const out = path.join(work, 'cut-out');
  const r = run(makeadvert, ['build', content, '--out', out, '--site', site, '--exe', advertExe]);
  assert.equal(r.status, 0, r.stderr);
  const file = path.join(out, 'web', 'content.bin');
  fs.writeFileSync(file, fs.readFileSync(file).subarray(0, 1000));
  const built = await serve(path.join(out, 'web'));
  try {
    const {page} = await open(browser, `${built.url}index.html`, () => document.getElementById('problem'));
    assert.match(await page.$eval('#problem', (p) => p.textContent),
                 /^content\.bin is not a content file for this intro \(1000 bytes/);
    assert.equal(await page.evaluate(() => window.advertPage.state), 'loading');
    await page.close();
  } finally {
    built.server.close();
  }
});

// The text of page 1's first line of `dir`'s text.txt, spaces made one: the
// built page's title.
function firstLineOf(dir) {
  const line = fs.readFileSync(path.join(dir, 'text.txt'), 'latin1').split('\n')
      .map((l) => /^(?:\+\d+)?\|(.*)$/.exec(l)).find((m) => m && m[1].trim());
  return line[1].trim().replace(/ +/g, ' ');
}

test('a built page is titled by its content and links only to what it holds', async () => {
  const out = path.join(work, 'titled-out');
  const r = run(makeadvert, ['build', content, '--out', out, '--site', site, '--exe', advertExe]);
  assert.equal(r.status, 0, r.stderr);
  const title = firstLineOf(content);
  const manifest = JSON.parse(fs.readFileSync(path.join(out, 'web', 'manifest.webmanifest'), 'utf8'));
  assert.equal(manifest.name, title);
  assert.ok(manifest.description.startsWith(`${title} \u00b7 `), manifest.description);
  const worker = fs.readFileSync(path.join(out, 'web', 'sw.js'), 'utf8');
  assert.deepEqual(JSON.parse(/const kFiles = (.*);/.exec(worker)[1]),
                   fs.readdirSync(path.join(out, 'web')).filter((f) => f !== 'sw.js').sort());
  const built = await serve(path.join(out, 'web'));
  try {
    // The end screen with what is offered below it.
    const {page, errors} = await open(browser, `${built.url}index.html?test=1&key=30`,
                                      () => window.advertTest?.done && !document.getElementById('after').hidden);
    const shown = await page.evaluate(() => ({
      title: document.title,
      description: document.querySelector('meta[name=description]').content,
      visible: [...document.querySelectorAll('#after > *')].filter((e) => e.getClientRects().length > 0)
                   .map((e) => e.textContent),
      links: [...document.querySelectorAll('a[href]')].map((a) => a.getAttribute('href')),
    }));
    assert.equal(shown.title, title);
    assert.equal(shown.description, manifest.description);
    assert.deepEqual(shown.visible, ['Run it again']);
    assert.deepEqual(shown.links, []);
    assert.deepEqual(errors, []);
    await page.close();
  } finally {
    built.server.close();
  }
});

// The content folder zip's entries written out under `dir`.
function unzipTo(bytes, dir) {
  for (const [name, data] of unzipStored(bytes)) {
    fs.mkdirSync(path.dirname(path.join(dir, name)), {recursive: true});
    fs.writeFileSync(path.join(dir, name), data);
  }
}

test('the work stays across reloads until "Start again", and its folder passes makeadvert check', async () => {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  await page.goto(`${server.url}maker.html`);
  await page.waitForFunction(() => window.makerPage?.ready);
  const builtInText = await page.$eval('#text', (t) => t.value);
  // Each change is kept once the page has written it.
  const kept = async (change) => {
    const saves = await page.evaluate(() => window.makerPage.saves);
    await change();
    await page.waitForFunction((n) => window.makerPage.saves > n, {polling: 100}, saves);
  };
  await kept(async () => (await page.$('#others')).uploadFile(
      ...['top.png', 'palette.txt', 'song.rad'].map((f) => path.join(content, f))));
  await kept(() => page.evaluate(() => {
    const box = document.getElementById('text');
    box.value = box.value.replace('THROUGH', 'THRU!!!');
    box.dispatchEvent(new Event('input'));
  }));
  await kept(() => page.select('#page', '2'));

  const mine = () => page.evaluate(() => ({
    text: document.getElementById('text').value,
    yours: [...document.querySelectorAll('#files tr')].filter((r) => /^yours/.test(r.cells[1].textContent))
               .map((r) => r.cells[0].textContent),
    page: window.makerPage.startPage,
  }));
  await page.reload();
  await page.waitForFunction(() => window.makerPage?.ready);
  const back = await mine();
  assert.equal(back.text, builtInText.replace('THROUGH', 'THRU!!!'));
  assert.deepEqual(back.yours.sort(), ['palette.txt', 'song.rad', 'top.png']);
  assert.equal(back.page, 2);
  assert.deepEqual(await page.evaluate(() => window.makerPage.problems), []);

  // The content folder as a zip, as makeadvert takes it.
  await page.click('#folder-zip');
  await page.waitForFunction(() => window.makerPage.saved['content.zip']);
  const folder = path.join(work, 'downloaded');
  unzipTo(await pageBytes(page, 'window.makerPage.saved["content.zip"]'), folder);
  const check = run(makeadvert, ['check', path.join(folder, 'content')]);
  assert.equal(check.status, 0, check.stderr);
  for (const f of ['top.png', 'palette.txt', 'song.rad']) {
    assert.ok(fs.readFileSync(path.join(folder, 'content', f)).equals(fs.readFileSync(path.join(content, f))), f);
  }
  assert.equal(fs.readFileSync(path.join(folder, 'content', 'text.txt'), 'utf8'), back.text);
  assert.deepEqual(fs.readdirSync(path.join(folder, 'content')).sort(),
                   ['palette.txt', 'song.rad', 'text.txt', 'top.png']);

  // Start again, once asked: the built-in content, also after a reload.
  page.once('dialog', (dialog) => dialog.dismiss());
  await page.click('#again');
  assert.equal((await mine()).text, back.text);
  page.once('dialog', (dialog) => dialog.accept());
  await page.click('#again');
  await page.waitForFunction((t) => document.getElementById('text').value === t, {}, builtInText);
  await page.reload();
  await page.waitForFunction(() => window.makerPage?.ready);
  assert.deepEqual(await mine(), {text: builtInText, yours: [], page: 0});
  assert.deepEqual(errors, []);
  await context.close();
});

test('the built-in files are offered to start from, as makeadvert init writes them', async () => {
  const builtIn = path.join(work, 'starters');
  assert.equal(run(makeadvert, ['init', builtIn]).status, 0);
  const {page} = await openFresh(`${server.url}maker.html`, () => window.makerPage?.ready);
  const offered = await page.$$eval('#starters button', (b) => b.map((e) => e.textContent));
  for (const name of ['top.png', 'corner.png', 'palette.txt', 'end.screen']) assert.ok(offered.includes(name), name);
  // init writes the end screen as ANSI art; its screen source is the kit's.
  const kitAssets = new URL('../../advert/assets/', import.meta.url);
  for (const name of offered) {
    await page.evaluate((n) => [...document.querySelectorAll('#starters button')].find((b) => b.textContent === n).click(), name);
    const bytes = await pageBytes(page, `window.makerPage.saved[${JSON.stringify(name)}]`);
    const expected = fs.existsSync(path.join(builtIn, name)) ? path.join(builtIn, name) : new URL(name, kitAssets);
    assert.ok(bytes.equals(fs.readFileSync(expected)), `${name} differs from init's`);
  }
  await page.close();
});

test('the preview starts at the page chosen, and sound goes off and on again', async () => {
  const {page, errors} = await openFresh(`${server.url}maker.html`, () => window.makerPage?.preview?.shown);
  const pages = await page.$$eval('#page option', (o) => o.length);
  assert.equal(pages, 6);
  // The run goes in virtual time to the page's first frame, then in real
  // time from there: a later page, a later start.
  const from = [];
  for (const chosen of ['1', '3']) {
    const before = await page.evaluate(() => window.makerPage.previews);
    await page.select('#page', chosen);
    await page.waitForFunction((n) => window.makerPage.previews > n && window.makerPage.preview.from > 0 &&
                                       window.makerPage.preview.shown, {polling: 100, timeout: 60000}, before);
    from.push(await page.evaluate(() => window.makerPage.preview.from));
  }
  assert.ok(from[0] > 0 && from[1] > from[0], `real time begins at samples ${from}`);
  for (const [label, sound] of [['Sound off', true], ['Sound on', false], ['Sound off', true]]) {
    const before = await page.evaluate(() => window.makerPage.previews);
    await page.click('#sound');
    await page.waitForFunction((n) => window.makerPage.previews > n && window.makerPage.preview.shown,
                               {polling: 100, timeout: 60000}, before);
    assert.equal(await page.$eval('#sound', (b) => b.textContent), label);
    assert.equal(await page.evaluate(() => window.makerPage.sound), sound);
  }
  assert.deepEqual(errors, []);
  await page.close();
});

test('a content folder is read at its top level only, as makeadvert reads it', async () => {
  const dir = path.join(work, 'nested');
  fs.mkdirSync(path.join(dir, 'old'), {recursive: true});
  const text = fs.readFileSync(path.join(content, 'text.txt'), 'latin1');
  fs.writeFileSync(path.join(dir, 'text.txt'), text, 'latin1');
  fs.writeFileSync(path.join(dir, 'old', 'text.txt'), 'not a text page\n', 'latin1');
  assert.equal(run(makeadvert, ['check', dir]).status, 0);
  const {page} = await openFresh(`${server.url}maker.html`, () => window.makerPage?.ready);
  const before = await page.evaluate(() => window.makerPage.previews);
  await (await page.$('#folder')).uploadFile(dir);
  await page.waitForFunction((n) => window.makerPage.previews > n || window.makerPage.problems.length > 0,
                             {polling: 100}, before);
  assert.deepEqual(await page.evaluate(() => window.makerPage.problems), []);
  assert.equal(await page.$eval('#text', (t) => t.value), text);
  await page.close();
});
