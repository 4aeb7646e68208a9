// The advert maker: a content folder edited in the page (the text pages in
// a text box, the other files uploaded), checked by makeadvert's own
// library (maker.js), with the intro running beside it on that content and
// starting again shortly after every change (at the page chosen, with or
// without sound). The work is kept in the browser (IndexedDB) across
// reloads until "Start again". The downloads are the files `makeadvert
// build` writes (ADVERT.EXE alone, or ADVERT.EXE, ADVERT.ANS and the page's
// web/ folder in a zip), the content folder as it stands, and the built-in
// files as starting points.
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
let problems = [];
let notes = [];  // what the maker did to the pictures
let block = null;  // the content block of the last content that built
let preview = null;  // the running preview: {module, stopped, started, ended}
let previews = 0;  // previews started, for the browser tests
let audio = null;  // KitAudio while sound is on
let kitAudio = null;  // KitAudio once sound was first switched on
let startPage = 0;  // the text page the preview starts at (from 0)
let timer = 0;

// ---- The maker library ----------------------------------------------------

function builtIn(name) {
  return maker.builtIn(name);
}

// Builds the content as it stands: the block and, given the built
// ADVERT.EXE, that program carrying it; or the problems.
function build(templateExe) {
  maker.clear();
  files.set('text.txt', new TextEncoder().encode(textBox.value));
  for (const [name, bytes] of files) maker.put(name, bytes);
  const built = maker.build(templateExe || null);
  notes = built.notes;
  return built;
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
  for (const note of notes) {
    const cell = problemTable.insertRow().insertCell();
    cell.className = 'note';
    cell.textContent = note;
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
  saveWork();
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
  await addBytes(name, new Uint8Array(await file.arrayBuffer()));
}
async function addBytes(name, bytes) {
  if (name === 'text.txt') {
    textBox.value = new TextDecoder().decode(bytes);
    return;
  }
  files.set(name, bytes);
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
// Only its own files count, not those of folders inside it (as makeadvert
// reads a folder).
document.getElementById('folder').addEventListener('change', (event) => {
  files.clear();
  textBox.value = new TextDecoder().decode(builtIn('text.txt'));
  const topLevel = [...event.target.files].filter((f) => f.webkitRelativePath.split('/').length <= 2);
  addFiles(topLevel, (f) => f.name, false);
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
  // `from`: the chip sample at which real time began (a later page's run
  // goes up to it in virtual time, silent and unseen).
  const run = {module: null, stopped: false, started: 0, ended: false, shown: 0, from: -1};
  preview = run;
  previews++;
  const module = await createAdvert({
    clockSamples: () => {
      if (run.stopped) throw 'unwind';
      return run.from + (audio ? audio.played() : (performance.now() - run.started) * KitAudio.chipRate / 1000);
    },
    onRealTime: (sample) => {
      run.from = sample;
      run.started = performance.now();
      if (audio) audio.reset();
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
  showPages(module._advert_pages());
  module.ccall('advert_run_from_page', null, ['number'], [Math.min(startPage, module._advert_pages() - 1)],
               {async: true}).catch((e) => {
    if (e !== 'unwind') throw e;
  });
}

// The page choice, for as many pages as the content has.
const pageChoice = document.getElementById('page');
function showPages(count) {
  if (pageChoice.options.length === count) return;
  pageChoice.replaceChildren(...Array.from({length: count}, (_, i) => new Option(`Page ${i + 1}`, i)));
  pageChoice.value = Math.min(startPage, count - 1);
}
pageChoice.addEventListener('change', () => {
  startPage = Number(pageChoice.value);
  saveWork();
  if (block) startPreview();
});

function animate() {
  requestAnimationFrame(animate);
  const run = preview;
  if (!run || !run.module || run.from < 0) return;
  const m = run.module;
  let shown;
  if (run.ended && !(audio && audio.played() < audio.posted - 1)) {
    shown = screen.showFrame(m, Infinity, (performance.now() - run.ended) * KitScreen.framesPerMs);
  } else {
    shown = screen.showFrame(m, run.from + (audio ? audio.heard() : (performance.now() - run.started) * KitAudio.chipRate / 1000), -1);
  }
  if (shown && !run.shown) run.shown = performance.now();
}

document.getElementById('screen').addEventListener('pointerdown', () => {
  if (preview && preview.module && !preview.ended) sendPcSpace(preview.module);
});

// Sound on and off again; the preview starts again either way (its clock
// is the sound card's or the page's).
const soundButton = document.getElementById('sound');
soundButton.addEventListener('click', async () => {
  soundButton.disabled = true;
  try {
    if (audio) {
      await audio.context.suspend();
      audio = null;
    } else {
      kitAudio = kitAudio || await KitAudio.open();
      await kitAudio.context.resume();
      audio = kitAudio;
    }
  } catch (e) {
    status.textContent = `No sound: ${e.message}`;
  }
  soundButton.textContent = audio ? 'Sound off' : 'Sound on';
  soundButton.disabled = false;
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
  for (const name of maker.pageFiles()) maker.sitePut(name, await fetchBytes(name));
  const page = maker.webPage(built.block);
  if (!page.files) throw new Error(page.problem);
  for (const file of page.files) out.push({name: `web/${file.name}`, data: file.data});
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
// The content's palette for a paint program (GIMP's .gpl).
document.getElementById('gpl').addEventListener('click', () => {
  build(null);
  const palette = maker.paletteFile(0);
  if (palette.bytes) save('palette.gpl', palette.bytes, 'text/plain');
});
document.getElementById('zip').addEventListener('click', () => download(true));

// The content folder as it stands: the text and your files (what is not
// there is the built-in file, for makeadvert as for this page), in a folder
// `content/` of a zip: `makeadvert check content` takes it as it is.
function contentFolder() {
  files.set('text.txt', new TextEncoder().encode(textBox.value));
  return names.filter((name) => files.has(name)).map((name) => ({name: `content/${name}`, data: files.get(name)}));
}
document.getElementById('folder-zip').addEventListener('click', () => {
  save('content.zip', KitZip.store(contentFolder()), 'application/zip');
});

// The built-in files to start from, each a download. A further starting
// point (a palette for paint programs, once the library exports one) joins
// the list in starters().
function starters() {
  return names.map((name) => ({name, data: builtIn(name)})).filter((f) => f.data);
}
function showStarters() {
  const list = document.getElementById('starters');
  list.replaceChildren();
  for (const file of starters()) {
    const button = document.createElement('button');
    button.type = 'button';
    button.textContent = file.name;
    button.addEventListener('click', () => save(file.name, file.data, 'application/octet-stream'));
    list.append(button);
  }
}

// ---- The work kept in the browser ----------------------------------------

// One record in IndexedDB: the text, your files and the page chosen;
// written at every check, read at load, removed by "Start again".
const kWorkStore = 'work';
const workBase = new Promise((resolve) => {
  const request = indexedDB.open('trb-maker', 1);
  request.onupgradeneeded = () => request.result.createObjectStore(kWorkStore);
  request.onsuccess = () => resolve(request.result);
  request.onerror = () => resolve(null);  // private windows may have none: nothing is kept
});
async function workRequest(mode, f) {
  const base = await workBase;
  if (!base) return null;
  return new Promise((resolve) => {
    const request = f(base.transaction(kWorkStore, mode).objectStore(kWorkStore));
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => resolve(null);
  });
}
let restoring = true;  // nothing is saved before the kept work is back
let saves = 0;  // records written, for the browser tests
function saveWork() {
  if (restoring) return;
  const mine = [...files].filter(([name]) => name !== 'text.txt');
  workRequest('readwrite', (store) => store.put({text: textBox.value, files: mine, page: startPage}, 'current'))
      .then(() => saves++);
}
// Typing not yet checked is kept too when the page goes.
addEventListener('pagehide', saveWork);
async function restoreWork() {
  const work = await workRequest('readonly', (store) => store.get('current'));
  if (work) {
    for (const [name, bytes] of work.files) await addBytes(name, bytes);
    textBox.value = work.text;
    startPage = work.page || 0;
  }
  restoring = false;
}
document.getElementById('again').addEventListener('click', async () => {
  if (!confirm('Start again with the built-in content? Your text and files are forgotten.')) return;
  await workRequest('readwrite', (store) => store.delete('current'));
  files.clear();
  startPage = 0;
  pageChoice.value = 0;
  textBox.value = new TextDecoder().decode(builtIn('text.txt'));
  update();
});

// ---- Start ----------------------------------------------------------------

window.makerPage = {
  ready: false,
  saved: {},
  get problems() { return problems.slice(); },
  get notes() { return notes.slice(); },
  get previews() { return previews; },
  get preview() { return preview; },
  get status() { return status.textContent; },
  get startPage() { return startPage; },
  get sound() { return audio !== null; },
  get saves() { return saves; },
};

createMaker().then(async (m) => {
  maker = m;
  names = maker.fileNames();
  textBox.value = new TextDecoder().decode(builtIn('text.txt'));
  showStarters();
  await restoreWork();
  update();
  requestAnimationFrame(animate);
  window.makerPage.ready = true;
});
