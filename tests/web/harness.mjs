// Shared pieces of the browser tests: a static file server for the built
// site, headless Chromium from the system driven by puppeteer-core, and the
// readers for the native programs' reference outputs.
import {spawnSync} from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import zlib from 'node:zlib';

import puppeteer from 'puppeteer-core';

const kTypes = {
  '.html': 'text/html',
  '.js': 'text/javascript',
  '.css': 'text/css',
  '.wasm': 'application/wasm',
  '.png': 'image/png',
  '.svg': 'image/svg+xml',
  '.webmanifest': 'application/manifest+json',
};

// Serves `root` on a free local port, as a plain static host does (no
// special headers).
export async function serve(root) {
  const server = http.createServer((req, res) => {
    const name = decodeURIComponent(new URL(req.url, 'http://x').pathname);
    const file = path.join(root, name === '/' ? 'index.html' : name);
    if (!file.startsWith(root) || !fs.existsSync(file) || fs.statSync(file).isDirectory()) {
      res.writeHead(404);
      res.end();
      return;
    }
    res.writeHead(200, {'Content-Type': kTypes[path.extname(file)] || 'application/octet-stream'});
    fs.createReadStream(file).pipe(res);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {server, url: `http://127.0.0.1:${server.address().port}/`};
}

export async function launch() {
  return puppeteer.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--autoplay-policy=no-user-gesture-required',
           '--mute-audio'],
  });
}

// A phone (an iPhone 13's screen, touch), upright and turned.
export const kPhonePortrait = {width: 390, height: 844, deviceScaleFactor: 3, isMobile: true,
                               hasTouch: true, isLandscape: false};
export const kPhoneLandscape = {...kPhonePortrait, width: 844, height: 390, isLandscape: true};

// Opens `url`, forwarding the page's errors, and waits until `ready` (a
// function evaluated in the page) is true; `viewport` emulates a screen
// (a phone) from the start.
export async function open(browser, url, ready, timeoutMs = 120000, viewport = null) {
  const page = await browser.newPage();
  if (viewport) await page.setViewport(viewport);
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  page.on('console', (m) => {
    if (m.type() === 'error') errors.push(m.text());
  });
  await page.goto(url);
  try {
    await page.waitForFunction(ready, {timeout: timeoutMs, polling: 200});
  } catch (e) {
    throw new Error(`${url}: ${e.message}; page errors: ${errors.join(' | ') || 'none'}`);
  }
  return {page, errors};
}

// Waits until the page's screen (the canvas) lies within the viewport, at
// 4:3, centred across, as large as the room above the visible bars allows;
// and every visible button lies within the viewport below it, at least
// 44 CSS pixels high (a finger's tap). Fails with the layout otherwise.
export async function screenFits(page, timeoutMs = 10000) {
  const check = () => {
    const box = (e) => {
      const r = e.getBoundingClientRect();
      return {left: r.left, top: r.top, right: r.right, bottom: r.bottom};
    };
    const w = innerWidth, h = innerHeight;
    const canvas = box(document.querySelector('canvas'));
    const stage = box(document.getElementById('stage'));
    const buttons = [...document.querySelectorAll('button, a.button')]
                        .filter((b) => b.getClientRects().length > 0).map(box);
    const cw = canvas.right - canvas.left, ch = canvas.bottom - canvas.top;
    const inside = (r) => r.left >= -0.5 && r.top >= -0.5 && r.right <= w + 0.5 && r.bottom <= h + 0.5;
    const problems = [];
    if (!inside(canvas)) problems.push('the screen leaves the viewport');
    if (Math.abs(cw * 3 - ch * 4) > 4) problems.push('the screen is not 4:3');
    if (Math.abs(canvas.left - (w - canvas.right)) > 1) problems.push('the screen is not centred');
    if (cw < stage.right - stage.left - 2 && ch < stage.bottom - stage.top - 2) {
      problems.push('the screen could be larger');
    }
    for (const b of buttons) {
      if (!inside(b)) problems.push('a button leaves the viewport');
      if (b.bottom - b.top < 44) problems.push('a button is too small');
      if (b.top < canvas.bottom - 0.5) problems.push('a button covers the screen');
    }
    return {problems, viewport: [w, h], canvas, buttons: buttons.length};
  };
  let last = null;
  const deadline = Date.now() + timeoutMs;
  while (Date.now() < deadline) {
    last = await page.evaluate(check);
    if (last.problems.length === 0) return last;
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  throw new Error(`the screen does not fit: ${JSON.stringify(last)}`);
}

// Types `keys` into the page ("\r" is Enter), a little apart, as a person
// types into the form.
export async function typeKeys(page, keys) {
  for (const ch of keys) {
    if (ch === '\r') {
      await page.keyboard.press('Enter');
    } else {
      await page.keyboard.type(ch);
    }
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
}

// Bytes of a typed array in the page, by an expression evaluated there.
export async function pageBytes(page, expression) {
  const b64 = await page.evaluate((expr) => {
    const a = eval(expr);
    const bytes = new Uint8Array(a.buffer, a.byteOffset, a.byteLength);
    let s = '';
    for (let i = 0; i < bytes.length; i += 0x8000) {
      s += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    }
    return btoa(s);
  }, expression);
  return Buffer.from(b64, 'base64');
}

export function run(program, args, options = {}) {
  const r = spawnSync(program, args, {encoding: 'utf8', maxBuffer: 1 << 26, ...options});
  if (r.error) throw r.error;
  return r;
}

// An 8-bit indexed, non-interlaced PNG as {width, height, rgb}: 3 bytes a
// pixel through its colour table.
export function readIndexedPng(file) {
  const data = fs.readFileSync(file);
  let offset = 8, width = 0, height = 0, palette = null;
  const idat = [];
  while (offset < data.length) {
    const length = data.readUInt32BE(offset);
    const type = data.toString('latin1', offset + 4, offset + 8);
    const body = data.subarray(offset + 8, offset + 8 + length);
    if (type === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      if (body[8] !== 8 || body[9] !== 3 || body[12] !== 0) throw new Error(`${file}: not 8-bit indexed`);
    } else if (type === 'PLTE') {
      palette = body;
    } else if (type === 'IDAT') {
      idat.push(body);
    }
    offset += 12 + length;
  }
  const raw = zlib.inflateSync(Buffer.concat(idat));
  const index = Buffer.alloc(width * height);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (width + 1)];
    const line = raw.subarray(y * (width + 1) + 1, (y + 1) * (width + 1));
    for (let x = 0; x < width; x++) {
      const a = x > 0 ? index[y * width + x - 1] : 0;
      const b = y > 0 ? index[(y - 1) * width + x] : 0;
      const c = x > 0 && y > 0 ? index[(y - 1) * width + x - 1] : 0;
      let v = line[x];
      if (filter === 1) v += a;
      else if (filter === 2) v += b;
      else if (filter === 3) v += (a + b) >> 1;
      else if (filter === 4) {
        const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
        v += pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      index[y * width + x] = v & 0xFF;
    }
  }
  const rgb = Buffer.alloc(width * height * 3);
  for (let i = 0; i < width * height; i++) palette.copy(rgb, i * 3, index[i] * 3, index[i] * 3 + 3);
  return {width, height, rgb};
}

// The samples of a 16-bit mono PCM WAV file.
export function readWav(file) {
  const data = fs.readFileSync(file);
  let offset = 12;
  while (offset < data.length) {
    const id = data.toString('latin1', offset, offset + 4), size = data.readUInt32LE(offset + 4);
    if (id === 'data') {
      const body = data.subarray(offset + 8, offset + 8 + size);
      return new Int16Array(body.buffer.slice(body.byteOffset, body.byteOffset + body.length));
    }
    offset += 8 + size;
  }
  throw new Error(`${file}: no data chunk`);
}
