// appform's page against the Linux program: the same keys typed into both
// give the same application file (name and bytes), and a name the system
// refuses gives the same run-time error. On a phone, the text a touch
// keyboard puts into the page's input gives that file too.
//
//   node tests/web/form.test.mjs SITE_DIR APPFORM
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {fileURLToPath} from 'node:url';
import {after, before, test} from 'node:test';

import {kPhoneLandscape, kPhonePortrait, launch, open, pageBytes, run, screenFits, serve,
        typeKeys} from './harness.mjs';

const [site, appform] = process.argv.slice(2).map((p) => path.resolve(p));
const ptyRunner = path.join(path.dirname(fileURLToPath(import.meta.url)), 'appform_pty.py');

let server, browser, work;

before(async () => {
  work = fs.mkdtempSync(path.join(os.tmpdir(), 'form-web-'));
  server = await serve(site);
  browser = await launch();
});

after(async () => {
  if (browser) await browser.close();
  if (server) server.server.close();
  if (work) fs.rmSync(work, {recursive: true, force: true});
});

// Types `keys` ("\r" is Enter) into the page's form, a little apart, as
// into the terminal; resolves with the page's result once the form ends.
async function typeIntoPage(keys) {
  const {page, errors} = await open(browser, `${server.url}form.html`,
                                    () => window.formPage && window.formPage.state === 'running');
  await typeKeys(page, keys);
  await page.waitForFunction(() => window.formPage.state === 'ended', {timeout: 60000});
  const result = await page.evaluate(() => {
    const r = window.formPage.result;
    return {name: r.file && r.file.name, report: r.report, exitCode: r.exitCode,
            download: document.getElementById('download').download};
  });
  if (result.name) result.bytes = await pageBytes(page, 'window.formPage.result.file.bytes');
  assert.deepEqual(errors, []);
  await page.close();
  return result;
}

// The Linux program in a terminal, in a fresh folder: its exit code and
// the files it left.
function typeIntoTerminal(keys) {
  const folder = fs.mkdtempSync(path.join(work, 'linux-'));
  const r = run('python3', [ptyRunner, appform, folder, keys]);
  const files = Object.fromEntries(
      fs.readdirSync(folder).map((name) => [name, fs.readFileSync(path.join(folder, name))]));
  return {status: r.status, files};
}

const kPageOne = 'xFlux\rJo Smith\r555-0123\rDelft\rjo@example.org\rFT2\r6 years\r4\r';
const kCases = [
  {path: 'Y', keys: kPageOne + 'TRB\rNone\ry\rThe Board\r+31-20-555\rjs\rq'},
  {path: 'N', keys: kPageOne + 'None\rOld Crew\rN\rAB\r '},
];

for (const {path: answer, keys} of kCases) {
  test(`the "${answer}" path downloads the Linux program's file`, async () => {
    const linux = typeIntoTerminal(keys);
    assert.equal(linux.status, 0);
    const names = Object.keys(linux.files);
    assert.equal(names.length, 1);
    const web = await typeIntoPage(keys);
    assert.equal(web.exitCode, 0);
    assert.equal(web.name, names[0]);
    assert.equal(web.download, names[0]);
    assert.ok(web.bytes.equals(linux.files[names[0]]), 'the files differ');
    assert.equal(web.bytes.toString('latin1').split('\r\n').length, 43);
  });
}

test('a name the system refuses ends with the Linux program\'s run-time error', async () => {
  const keys = kPageOne + 'None\rNone\rn\ra/\r';
  const linux = typeIntoTerminal(keys);
  assert.deepEqual(Object.keys(linux.files), []);
  const web = await typeIntoPage(keys);
  assert.equal(web.report, `Runtime error ${linux.status}`);
  assert.equal(web.exitCode, linux.status);
  assert.equal(web.name, null);
});

// What a touch keyboard does, as Chromium's input method interface gives it
// to the focused input: letters one by one, a whole word at once, an
// accent composed on a letter, a correction of the last letters, a
// deletion; Enter from the keyboard or from the page's bar.
test('on a phone, a tap opens the keyboard and its text gives the Linux program\'s file', async () => {
  const linuxKeys = 'xFlux\rJo Smith\r555-0123\rZürich\rjo@example.org\rFT2\r6 years\r4\r' +
                    'TRB\rNone\ry\rThe Board\r+31-20-555\rjs\rq';
  const linux = typeIntoTerminal(linuxKeys);
  assert.equal(linux.status, 0);
  const [name] = Object.keys(linux.files);

  const {page, errors} = await open(browser, `${server.url}form.html`,
                                    () => window.formPage && window.formPage.state === 'running',
                                    120000, kPhonePortrait);
  await screenFits(page);
  await page.tap('canvas');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'typing');
  assert.equal(await page.evaluate(() => document.getElementById('keys').hidden), false);
  await screenFits(page);

  const ime = await page.createCDPSession();
  const pause = () => new Promise((resolve) => setTimeout(resolve, 20));
  const insert = async (text) => {
    await ime.send('Input.insertText', {text});
    await pause();
  };
  const letters = async (text) => {
    for (const ch of text) await insert(ch);
  };
  const compose = async (steps) => {
    for (const text of steps) {
      await ime.send('Input.imeSetComposition', {text, selectionStart: text.length, selectionEnd: text.length});
      await pause();
    }
    await insert(steps[steps.length - 1]);
  };
  // The keyboard's suggestion replaces the last `count` characters.
  const correct = async (count, text) => {
    await page.evaluate((n) => {
      const input = document.getElementById('typing');
      input.setSelectionRange(input.value.length - n, input.value.length);
    }, count);
    await insert(text);
  };
  const barEnter = async () => {
    await page.tap('#keys [data-key=Enter]');
    await pause();
  };
  const keyEnter = async () => {
    await page.keyboard.press('Enter');
    await pause();
  };

  await letters('x');
  await letters('Flux');
  await barEnter();
  await insert('Jo Smith');
  await keyEnter();
  await letters('555-0123');
  await barEnter();
  // U+00A8, the diaeresis alone, has no code on the PC: nothing to take back.
  await letters('Z');
  await compose(['\u00a8', 'ü']);
  await letters('rich');
  await keyEnter();
  await insert('jo@example.org');
  await barEnter();
  await letters('FT3');
  await correct(1, '2');
  await keyEnter();
  // The keyboard now turned: the screen fits again, the typing goes on.
  await page.setViewport(kPhoneLandscape);
  await screenFits(page);
  await insert('6 years');
  await barEnter();
  // The euro sign never reached the PC: its deletion takes nothing back.
  await letters('4€');
  await page.evaluate(() => document.execCommand('delete'));
  await pause();
  await barEnter();
  for (const answer of ['TRB', 'None', 'y', 'The Board', '+31-20-555', 'js']) {
    await insert(answer);
    await barEnter();
  }
  await letters('q');
  await page.waitForFunction(() => window.formPage.state === 'ended', {timeout: 60000});
  const result = await page.evaluate(() => window.formPage.result.file.name);
  assert.equal(result, name);
  const bytes = await pageBytes(page, 'window.formPage.result.file.bytes');
  assert.ok(bytes.equals(linux.files[name]), 'the files differ');
  // The end: the download and the buttons under the screen, the keyboard closed.
  assert.equal(await page.evaluate(() => document.getElementById('keys').hidden), true);
  assert.notEqual(await page.evaluate(() => document.activeElement.id), 'typing');
  const layout = await screenFits(page);
  assert.equal(layout.buttons, 3);
  await page.setViewport(kPhonePortrait);
  await screenFits(page);
  assert.deepEqual(errors, []);
  await page.close();
});
