// radplay's page against the command line: a broken module is refused with
// the checker's reason, the built-in song plays with its pattern view, one
// player at a time, and the WAV and VGM downloads are radplay's files, made
// under radplay's limits without holding up the page.
//
//   node tests/web/player.test.mjs SITE_DIR RADPLAY SONG.rad
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {after, before, test} from 'node:test';

import {launch, open, pageBytes, run, serve} from './harness.mjs';

const [site, radplay, song] = process.argv.slice(2).map((p) => path.resolve(p));

let server, browser, page, work;

before(async () => {
  work = fs.mkdtempSync(path.join(os.tmpdir(), 'player-web-'));
  server = await serve(site);
  browser = await launch();
  ({page} = await open(browser, `${server.url}player.html`, () => window.playerPage !== undefined));
});

after(async () => {
  if (browser) await browser.close();
  if (server) server.server.close();
  if (work) fs.rmSync(work, {recursive: true, force: true});
});

// A module whose one pass lasts 255 orders of 64 empty lines at `speed`
// ticks a line (0: 256).
function emptyModule(speed) {
  return Buffer.concat([Buffer.from('RAD by REALiTY!!'), Buffer.from([0x10, speed, 0, 255]),
                        Buffer.alloc(255), Buffer.alloc(64)]);
}

async function upload(name, bytes) {
  const file = path.join(work, name);
  fs.writeFileSync(file, bytes);
  await page.reload();
  await page.waitForFunction(() => window.playerPage !== undefined);
  await (await page.$('#file')).uploadFile(file);
  await page.waitForFunction((n) => document.getElementById('message').textContent.startsWith(n), {}, name);
}

const message = () => page.$eval('#message', (e) => e.textContent);

test('a module that cannot be played is refused with radplay\'s message', async () => {
  const big = Buffer.alloc(1 << 20);
  emptyModule(6).copy(big);
  for (const [name, bytes] of [
    ['truncated.rad', fs.readFileSync(song).subarray(0, 1000)],
    // Read in part; reported with its own size.
    ['big.rad', big],
  ]) {
    await upload(name, bytes);
    const shown = await message();
    const cli = run(radplay, [name, '--log', '-'], {cwd: work});
    assert.notEqual(cli.status, 0);
    assert.equal(`radplay: ${shown}\n`, cli.stderr);
  }
  assert.ok((await message()).endsWith(': 1048576 bytes; a RAD 1.0 module is at most 65536 bytes'));
});

test('a song longer than a WAV or VGM file holds is refused with radplay\'s message', async () => {
  // One pass of 4,177,920 ticks: 64 hours.
  await upload('long.rad', emptyModule(0));
  for (const [kind, button] of [['wav', '#wav'], ['vgm', '#vgm']]) {
    const cli = run(radplay, ['long.rad', `--${kind}`, `long.${kind}`], {cwd: work});
    assert.notEqual(cli.status, 0);
    await page.click(button);
    await page.waitForFunction((k) => document.getElementById('message').textContent.startsWith(`cannot write long.${k}`),
                               {timeout: 60000}, kind);
    assert.equal(`radplay: ${await message()}\n`, cli.stderr);
    assert.equal(await page.evaluate(() => window.playerPage.rendering), false);
  }
  assert.ok(!fs.existsSync(path.join(work, 'long.wav')) && !fs.existsSync(path.join(work, 'long.vgm')));
});

test('a long render shows its progress while the page runs on, and Stop cancels it', async () => {
  // One pass of 505,920 ticks: a WAV file of 2.76 GB.
  await upload('slow.rad', emptyModule(31));
  await page.click('#wav');
  await page.waitForFunction(() => /^Making slow\.wav: ([5-9]|\d\d)%/.test(document.getElementById('message').textContent),
                             {timeout: 60000, polling: 'raf'});
  // 5% made is 138 MB: the page has it already, and the worker does not
  // keep it.
  const [heap, received] = await page.evaluate(() => [window.playerPage.renderHeapBytes,
                                                      window.playerPage.renderedBytes]);
  assert.ok(received >= 100e6, `only ${received} bytes reached the page`);
  assert.ok(heap <= 64 << 20, `the render worker holds ${heap} bytes`);
  // The page still answers and draws frames while the worker renders.
  const frames = await page.evaluate(() => new Promise((resolve) => {
    let n = 0;
    const frame = () => (++n === 10 ? resolve(n) : requestAnimationFrame(frame));
    requestAnimationFrame(frame);
  }));
  assert.equal(frames, 10);
  assert.equal(await page.evaluate(() => window.playerPage.rendering), true);
  await page.click('#stop');
  assert.equal(await message(), 'Stopped: slow.wav was not made');
  assert.deepEqual(await page.evaluate(() => [window.playerPage.rendering, 'wav' in window.playerPage.rendered]),
                   [false, false]);
});

// The samples handed to the sound card ahead of what it has played: one
// player stays within its lead (6,000 samples and a chunk of 4,096); two
// feed it twice as fast as it plays.
const aheadOfCard = () => page.evaluate(() => audio.posted - audio.played());
const playedUpTo = (samples) => page.waitForFunction((n) => audio && audio.played() > n, {timeout: 30000}, samples);

const oneAhead = async (what) => {
  const ahead = await aheadOfCard();
  assert.ok(ahead < 20000, `${ahead} samples ahead of the sound card: ${what}`);
  assert.equal(await page.evaluate(() => window.playerPage.running), 1);
};

test('a double click on Play starts one player', async () => {
  await page.reload();
  await page.waitForFunction(() => window.playerPage !== undefined);
  await page.click('#play', {count: 2});
  await playedUpTo(60000);
  await oneAhead('two players');
});

test('Stop stops the player: played again, only the new one sounds', async () => {
  await page.reload();
  await page.waitForFunction(() => window.playerPage !== undefined);
  await page.click('#play');
  await playedUpTo(60000);
  await page.click('#stop');
  await page.waitForFunction(() => !window.playerPage.playing);
  // Played again, it passes the place where the first run stopped.
  await page.click('#play');
  await playedUpTo(150000);
  await oneAhead('the stopped player plays on');
});

test('the built-in song plays with its position and pattern view', async () => {
  await page.reload();
  await page.waitForFunction(() => window.playerPage !== undefined);
  await page.click('#play');
  await page.waitForFunction(() => /Line (0[4-9]|[1-5][0-9])/.test(document.getElementById('position').textContent),
                             {timeout: 20000});
  // One moment of the page: the pattern view and the position above it.
  const [view, current, position] = await page.evaluate(() => [
    document.getElementById('pattern').textContent.split('\n'),
    document.querySelector('#pattern b').textContent,
    document.getElementById('position').textContent,
  ]);
  assert.equal(view.length, 17);
  // The line heard, with its number and nine cells of note, instrument
  // and effect, and notes with instruments around it.
  assert.match(current, /^\d\d( \S{7}){9}$/);
  assert.match(view.join('\n'), /[A-G][-#]\d[1-9A-V]/);
  assert.match(position, /^Order 00 {2}Pattern 00 {2}Line \d\d {2}Time 0:0\d\.\d$/);
  const line = Number(position.match(/Line (\d\d)/)[1]);
  assert.equal(Number(current.slice(0, 2)), line);
  const lit = await page.$$eval('#levels span', (spans) => spans.filter((s) => parseFloat(s.style.height) > 0).length);
  assert.ok(lit > 0, 'no channel level bar moves');
});

test('the WAV and VGM downloads equal radplay --wav and --vgm', async () => {
  for (const [kind, button] of [['wav', '#wav'], ['vgm', '#vgm']]) {
    const file = path.join(work, `song.${kind}`);
    const cli = run(radplay, [`--${kind}`, file]);
    assert.equal(cli.status, 0, cli.stderr);
    await page.click(button);
    await page.waitForFunction((k) => window.playerPage.rendered[k], {timeout: 60000}, kind);
    await page.evaluate(async (k) => {
      window.downloaded = new Uint8Array(await window.playerPage.rendered[k].blob.arrayBuffer());
    }, kind);
    const bytes = await pageBytes(page, 'window.downloaded');
    assert.ok(bytes.equals(fs.readFileSync(file)), `the ${kind} files differ`);
  }
});
