// A maker's form on its own web page: makeform build's web/ (the site's form
// page with the compiled form beside it) runs the maker's questions, and the
// keys that gave a file in DOSBox and over telnet give the same file here,
// name and bytes; the page shows the form's last page for the web.
//
//   node tests/web/makeform.test.mjs SITE_DIR MAKEFORM CONTENT DOS_DIR FORM_EXPECTED
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {after, before, test} from 'node:test';

import {launch, open, pageBytes, run, serve, typeKeys} from './harness.mjs';

const [site, makeform, content, dosDir, expected] = process.argv.slice(2).map((p) => path.resolve(p));

let server, browser, work;

before(async () => {
  work = fs.mkdtempSync(path.join(os.tmpdir(), 'makeform-web-'));
  const r = run(makeform, ['build', content, '--out', path.join(work, 'out'), '--dos', dosDir,
                           '--site', site]);
  assert.equal(r.status, 0, r.stderr);
  server = await serve(path.join(work, 'out', 'web'));
  browser = await launch();
});

after(async () => {
  if (browser) await browser.close();
  if (server) server.server.close();
  if (work) fs.rmSync(work, {recursive: true, force: true});
});

test('the maker\'s form page writes the file the form engine writes', async () => {
  const keys = ' Vex\rTurku\ry\rRenoise\r12\rvex@nova.example\rnv\r ';
  const {page, errors} = await open(browser, server.url,
                                    () => window.formPage && window.formPage.state === 'running');
  await typeKeys(page, keys);
  await page.waitForFunction(() => window.formPage.state === 'ended', {timeout: 60000});
  const name = await page.evaluate(() => window.formPage.result.file && window.formPage.result.file.name);
  assert.equal(name, 'NV-NOVA.APP');
  const bytes = await pageBytes(page, 'window.formPage.result.file.bytes');
  const folder = path.join(work, 'expected');
  fs.mkdirSync(folder);
  const r = run(expected, ['--form', path.join(work, 'out', 'FORM.BIN'), folder, keys]);
  assert.equal(r.status, 0, r.stderr);
  assert.deepEqual(bytes, fs.readFileSync(path.join(folder, 'NV-NOVA.APP')));
  assert.deepEqual(errors, []);
  await page.close();
});
