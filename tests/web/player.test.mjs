// radplay's page against the command line: a broken module is refused with
// the checker's reason, the built-in song plays with its pattern view, and
// the WAV and VGM downloads are radplay's files.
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

test('a truncated module is refused with the checker\'s reason', async () => {
  const truncated = path.join(work, 'truncated.rad');
  fs.writeFileSync(truncated, fs.readFileSync(song).subarray(0, 1000));
  const cli = run(radplay, ['truncated.rad', '--log', '-'], {cwd: work});
  assert.equal(cli.status, 3);
  const input = await page.$('#file');
  await input.uploadFile(truncated);
  await page.waitForFunction(() => /not a playable/.test(document.getElementById('message').textContent));
  const shown = await page.$eval('#message', (e) => e.textContent);
  assert.equal(`radplay: ${shown}\n`, cli.stderr);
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
    const bytes = await pageBytes(page, `window.playerPage.rendered.${kind}.bytes`);
    assert.ok(bytes.equals(fs.readFileSync(file)), `the ${kind} files differ`);
  }
});
