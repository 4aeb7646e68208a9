// The advert maker: a content folder edited in the page (the text pages in
// a text box, the other files uploaded), checked by makeadvert's own
// library (maker.js), with the intro running beside it on that content and
// starting again shortly after every change. The downloads are the files
// `makeadvert build` writes: ADVERT.EXE alone, or ADVERT.EXE, ADVERT.ANS and
// the page's web/ folder in a zip.
'use strict';

const kRestartDelayMs = 300;  // typing settles before the preview restarts

const textBox = document.getElementById('text');
const problemTable = document.getElementById('problems');
const fileTable = document.getElementById('files');
const status = document.getElementById('status');
const screen = new (class extends KitScreen {
  // The preview's size is its column's (maker.css, 4:3), not the window's.
  layout() {
    const ratio = devicePixelRatio || 1;
    this.canvas.width = Math.max(1, Math.round(this.canvas.clientWidth * ratio));
    this.canvas.height = Math.max(1, Math.round(this.canvas.clientHeight * ratio));
    this.draw();
  }
})(document.getElementById('screen'));

let maker = null;  // the maker library's module instance
let names = [];  // the file names a content folder may hold
const files = new Map();  // name -> bytes: the user's files (text.txt from the box)
const inflated = new Map();  // picture name -> its inflated image data
let problems = [];
let block = null;  // the content block of the last content that built
let preview = null;  // the running preview: {module, stopped, started, ended}
let previews = 0;  // previews started, for the browser tests
let audio = null;  // KitAudio once sound is switched on
let timer = 0;

// ---- The maker library ----------------------------------------------------

function withBytes(bytes, f) {
  const at = maker._malloc(Math.max(1, bytes.length));
  maker.HEAPU8.set(bytes, at);
  try {
    return f(at, bytes.length);
  } finally {
    maker._free(at);
  }
}

function result(which) {
  const at = maker._maker_result(which);
  return maker.HEAPU8.slice(at, at + maker._maker_result_size(which));
}

function lines(text) {
  return text.split('\n').filter((s) => s);
}

function builtIn(name) {
  return maker.ccall('maker_built_in', 'number', ['string', 'number'], [name, 0]) ? result(0) : null;
}

// The image data of a PNG file inflated by the browser, as zlib would
// inflate it for the command line; null when there is none to be had (the
// library then reports the picture).
async function inflatePicture(png) {
  if (!withBytes(png, (at, n) => maker._maker_png_image_data(at, n))) return null;
  const stream = new Blob([result(0)]).stream().pipeThrough(new DecompressionStream('deflate'));
  try {
    return new Uint8Array(await new Response(stream).arrayBuffer());
  } catch (e) {
    return null;
  }
}

// Builds the content as it stands: the block and, given the built
// ADVERT.EXE, that program carrying it; or the problems.
function build(templateExe) {
  maker._maker_clear();
  files.set('text.txt', new TextEncoder().encode(textBox.value));
  for (const [name, bytes] of files) {
    withBytes(bytes, (at, n) => maker.ccall('maker_put', null, ['string', 'number', 'number', 'number'],
                                            [name, 0, at, n]));
  }
  for (const [name, bytes] of inflated) {
    withBytes(bytes, (at, n) => maker.ccall('maker_put', null, ['string', 'number', 'number', 'number'],
                                            [name, 1, at, n]));
  }
  const exe = templateExe || new Uint8Array(0);
  if (!withBytes(exe, (at, n) => maker._maker_build(at, n))) {
    return {problems: lines(maker.UTF8ToString(maker._maker_text()))};
  }
  return {problems: [], block: result(0), exe: templateExe ? result(1) : null, ansi: result(2)};
}

// ---- The page -------------------------------------------------------------

function showFiles() {
  fileTable.replaceChildren();
  for (const name of names) {
    const row = fileTable.insertRow();
    row.insertCell().textContent = name;
    const mine = files.has(name) && name !== 'text.txt';
    let source = 'built-in';
    if (name === 'text.txt') {
      source = 'the text box';
    } else if (mine) {
      source = `yours, ${files.get(name).length} bytes`;
    } else if (name === 'song.txt' && files.has('song.rad')) {
      source = 'not used: song.rad is the song';
    } else if (!builtIn(name)) {
      source = 'none';
    }
    row.insertCell().textContent = source;
    const cell = row.insertCell();
    if (mine) {
      const button = document.createElement('button');
      button.type = 'button';
      button.textContent = 'Use the built-in one';
      button.addEventListener('click', () => {
        files.delete(name);
        inflated.delete(name);
        changed();
      });
      cell.append(button);
    }
  }
}

function showProblems() {
  problemTable.replaceChildren();
  for (const p of problems) {
    const cell = problemTable.insertRow().insertCell();
    cell.textContent = p;
    const at = /^text\.txt:(\d+): /.exec(p);
    if (at) cell.addEventListener('click', () => selectLine(Number(at[1])));
  }
  status.textContent = problems.length === 0
      ? 'No problems: the advert builds.'
      : `${problems.length} problem${problems.length === 1 ? '' : 's'}; ` +
            'the preview shows the last content that built.';
}

// Puts the text box's caret on line `n` (from 1).
function selectLine(n) {
  const text = textBox.value;
  let start = 0;
  for (let i = 1; i < n && start >= 0; i++) start = text.indexOf('\n', start) + 1;
  const end = text.indexOf('\n', start);
  textBox.focus();
  textBox.setSelectionRange(start, end < 0 ? text.length : end);
}

// Checks the content and, when it builds, restarts the preview on it.
function update() {
  timer = 0;
  const built = build(null);
  problems = built.problems;
  showFiles();
  showProblems();
  if (built.block) {
    block = built.block;
    startPreview();
  }
}

function changed() {
  clearTimeout(timer);
  timer = setTimeout(update, kRestartDelayMs);
}

// A file the user gives, a content file by its name.
async function addFile(name, file) {
  const bytes = new Uint8Array(await file.arrayBuffer());
  if (name === 'text.txt') {
    textBox.value = new TextDecoder().decode(bytes);
    return;
  }
  files.set(name, bytes);
  inflated.delete(name);
  if (name.endsWith('.png')) {
    const data = await inflatePicture(bytes);
    if (data) inflated.set(name, data);
  }
}

// Files the user gives; names that are no content file's are left out, as
// makeadvert leaves them out of a folder (`tell` says so on the page).
async function addFiles(list, nameOf, tell) {
  const left = [];
  for (const file of list) {
    if (names.includes(nameOf(file))) {
      await addFile(nameOf(file), file);
    } else {
      left.push(file.name);
    }
  }
  update();
  if (tell && left.length) status.textContent += ` Not content files, left out: ${left.join(', ')}.`;
}

// One file by its button: a module replaces the song source.
for (const input of document.querySelectorAll('input[data-name]')) {
  input.addEventListener('change', () => {
    if (input.dataset.name === 'song.rad') files.delete('song.txt');
    let nameOf = () => input.dataset.name;
    if (input.dataset.name === 'end.screen') {
      // The end screen as ANSI art (.ans) or as a screen source: one of the two.
      files.delete('end.ans');
      files.delete('end.screen');
      nameOf = (f) => (/\.ans$/i.test(f.name) ? 'end.ans' : 'end.screen');
    }
    addFiles([...input.files], nameOf, false);
    input.value = '';
  });
}
// Files by their names, added to the content.
document.getElementById('others').addEventListener('change', (event) => {
  addFiles([...event.target.files], (f) => f.name, true);
  event.target.value = '';
});
// A content folder in place of the content: what it lacks is built-in.
document.getElementById('folder').addEventListener('change', (event) => {
  files.clear();
  inflated.clear();
  textBox.value = new TextDecoder().decode(builtIn('text.txt'));
  addFiles([...event.target.files], (f) => f.name, false);
  event.target.value = '';
});
textBox.addEventListener('input', changed);

// ---- The preview ----------------------------------------------------------

// A fresh instance of the intro on the content block, in real time: on
// the sound card's clock when sound is on, else on the page's clock. The
// instance before is stopped at its next wait: its clock throws Emscripten's
// 'unwind', which ends the asynchronous call (its promise rejects with it).
async function startPreview() {
  if (preview) preview.stopped = true;
  const run = {module: null, stopped: false, started: 0, ended: false, shown: 0};
  preview = run;
  previews++;
  const module = await createAdvert({
    clockSamples: () => {
      if (run.stopped) throw 'unwind';
      return audio ? audio.played() : (performance.now() - run.started) * KitAudio.chipRate / 1000;
    },
    onAudio: (samples) => {
      if (audio && !run.stopped) audio.post(samples);
    },
    onProgramEnd: () => {
      run.ended = performance.now();
      if (audio) audio.end();
    },
  });
  if (run.stopped) return;
  module.HEAPU8.set(block, module._advert_content());
  module._advert_title();
  run.module = module;
  run.started = performance.now();
  if (audio) audio.reset();
  module.ccall('advert_run', null, ['number', 'number'], [0, -1], {async: true}).catch((e) => {
    if (e !== 'unwind') throw e;
  });
}

function animate() {
  requestAnimationFrame(animate);
  const run = preview;
  if (!run || !run.module) return;
  const m = run.module;
  let pixels;
  if (run.ended && !(audio && audio.played() < audio.posted - 1)) {
    pixels = m._web_show(Infinity, (performance.now() - run.ended) * 0.070086);
  } else {
    pixels = m._web_show(audio ? audio.heard() : (performance.now() - run.started) * KitAudio.chipRate / 1000, -1);
  }
  if (pixels) {
    if (!run.shown) run.shown = performance.now();
    const w = m._web_width(), h = m._web_height();
    screen.show(m.HEAPU8.subarray(pixels, pixels + w * h * 4), w, h);
  }
}

document.getElementById('screen').addEventListener('pointerdown', () => {
  if (preview && preview.module && !preview.ended) preview.module._web_key(32, 0x39);
});

document.getElementById('sound').addEventListener('click', async (event) => {
  event.target.disabled = true;
  audio = await KitAudio.open();
  await audio.context.resume();
  if (block) startPreview();
});

// ---- Downloads ------------------------------------------------------------

let templateExe = null;

async function fetchBytes(name) {
  const response = await fetch(name);
  if (!response.ok) throw new Error(`${name}: ${response.status} ${response.statusText}`);
  return new Uint8Array(await response.arrayBuffer());
}

// Offers `bytes` as the file `name` (the last of each name stays in
// window.makerPage.saved for the browser tests).
function save(name, bytes, type) {
  window.makerPage.saved[name] = bytes;
  const link = document.createElement('a');
  link.href = URL.createObjectURL(new Blob([bytes], {type}));
  link.download = name;
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(link.href), 60000);
}

// The files `makeadvert build` writes, by their paths under its output
// folder; null (with the problems shown) when the content does not build.
async function builtFiles() {
  templateExe = templateExe || await fetchBytes('ADVERT.EXE');
  const built = build(templateExe);
  problems = built.problems;
  showProblems();
  if (!built.exe) return null;
  const out = [{name: 'ADVERT.EXE', data: built.exe}, {name: 'ADVERT.ANS', data: built.ansi}];
  for (const name of lines(maker.UTF8ToString(maker._maker_page_files()))) {
    const data = name === 'content.bin' ? built.block : await fetchBytes(name);
    out.push({name: `web/${name}`, data});
  }
  return out;
}

async function download(zip) {
  try {
    const out = await builtFiles();
    if (!out) return;
    if (zip) {
      save('advert.zip', KitZip.store(out), 'application/zip');
    } else {
      save('ADVERT.EXE', out[0].data, 'application/octet-stream');
    }
  } catch (e) {
    status.textContent = `The download failed: ${e.message}`;
  }
}
document.getElementById('exe').addEventListener('click', () => download(false));
document.getElementById('zip').addEventListener('click', () => download(true));

// ---- Start ----------------------------------------------------------------

window.makerPage = {
  ready: false,
  saved: {},
  get problems() { return problems.slice(); },
  get previews() { return previews; },
  get preview() { return preview; },
  get status() { return status.textContent; },
};

createMaker().then((m) => {
  maker = m;
  names = lines(maker.UTF8ToString(maker._maker_file_names()));
  textBox.value = new TextDecoder().decode(builtIn('text.txt'));
  update();
  requestAnimationFrame(animate);
  window.makerPage.ready = true;
});
