// appform on the page: the form runs at once on the PC's text screen; the
// keyboard goes to it; at its end the application file is offered as a
// download, or the run-time error report is shown.
//
// On a touch screen a tap focuses a text input over the screen, so the
// on-screen keyboard opens. Such keyboards often give no key events, only
// text: what they put into the input (a letter, a composed accent, a word
// from the suggestions, a correction) becomes key presses: a Backspace for
// each character taken back, then each new character, through the same
// code page 437 mapping as a typed key. A bar of buttons gives Enter, Tab
// and Esc, which such keyboards lack.
'use strict';

const screen = new KitScreen(document.getElementById('screen'));
const after = document.getElementById('after');
const report = document.getElementById('report');
const download = document.getElementById('download');
const typing = document.getElementById('typing');
const keyBar = document.getElementById('keys');

let machine = null;
let state = 'loading';  // loading, running, ended
let started = 0;
let touch = matchMedia('(pointer: coarse)').matches;
// The input's characters that became key presses, each with whether the
// PC had a key for it (code page 437 lacks some).
let typed = [];
const result = {file: null, report: null, exitCode: null};
// For the browser tests.
window.formPage = {
  get state() { return state; },
  result,
};

function clockSamples() {
  return (performance.now() - started) * KitAudio.chipRate / 1000;
}

function animate() {
  requestAnimationFrame(animate);
  if (!machine) return;
  screen.showFrame(machine, clockSamples(), (performance.now() - started) * KitScreen.framesPerMs);
}

function offer(nameBytes, data) {
  const name = String.fromCodePoint(...[...nameBytes].map((c) => machine._web_cp437_to_unicode(c)));
  result.file = {name, bytes: data};
  download.href = URL.createObjectURL(new Blob([data], {type: 'application/octet-stream'}));
  download.download = name;
  download.textContent = `Download ${name}`;
  download.hidden = false;
}

// A maker's form page (makeform build) names its compiled form on the
// page's root element; the kit's own page has none.
const formFile = document.documentElement.dataset.form;
let formBytes = null;

async function start() {
  state = 'loading';
  after.hidden = true;
  download.hidden = true;
  report.hidden = true;
  result.file = result.report = result.exitCode = null;
  clearTyping();
  machine = await createAppform({
    clockSamples,
    onFile: offer,
    onProgramEnd: (code, message) => {
      typing.blur();
      result.exitCode = code;
      if (message) {
        result.report = message;
        report.textContent = message;
        report.hidden = false;
      }
      state = 'ended';
      after.hidden = false;
      showKeyBar();
    },
  });
  if (formFile && !formBytes) {
    const response = await fetch(formFile);
    formBytes = response.ok ? new Uint8Array(await response.arrayBuffer()) : new Uint8Array(0);
  }
  started = performance.now();
  state = 'running';
  showKeyBar();
  if (formFile) {
    // A file of the wrong size stays out: the block is left as it is, and
    // the engine refuses it.
    if (formBytes.length === machine._form_content_size()) {
      machine.HEAPU8.set(formBytes, machine._form_content_block());
    }
    machine.ccall('appform_run_form', null, [], [], {async: true});
  } else {
    machine.ccall('appform_run', null, [], [], {async: true});
  }
}

// The input and the bar are there while the form runs.
function showKeyBar() {
  keyBar.hidden = !(touch && state === 'running');
  typing.hidden = state !== 'running';
}

// The input starts empty again: what it held has reached the PC.
function clearTyping() {
  typed = [];
  typing.value = '';
}

addEventListener('keydown', (event) => {
  // Keys that compose a character give it through the input.
  if (state !== 'running' || event.isComposing) return;
  if (sendPcKey(machine, event)) {
    event.preventDefault();
    clearTyping();
  }
});

// The input's new text against what it held: Backspace back to where they
// part, then the new characters.
typing.addEventListener('input', () => {
  if (state !== 'running') {
    clearTyping();
    return;
  }
  const now = [...typing.value];
  let same = 0;
  while (same < typed.length && same < now.length && typed[same].char === now[same]) same++;
  while (typed.length > same) {
    if (typed.pop().reached) machine._web_key(kPcControlKeys.Backspace, 0);
  }
  for (const char of now.slice(same)) {
    const code = char.codePointAt(0);
    const reached = machine._form_cp437_code(code) > 0;
    if (reached) machine._web_key_char(code);
    typed.push({char, reached});
  }
});

// A tap anywhere on the screen focuses the input (it lies over the canvas).
document.getElementById('stage').addEventListener('pointerdown', (event) => {
  if (event.pointerType !== 'mouse' && !touch) {
    touch = true;
    showKeyBar();
  }
  if (state === 'running' && event.target !== typing) typing.focus();
});

for (const button of keyBar.querySelectorAll('button')) {
  // The input keeps the focus, and the keyboard stays open.
  button.addEventListener('mousedown', (event) => event.preventDefault());
  button.addEventListener('click', () => {
    if (state !== 'running') return;
    sendPcKey(machine, new KeyboardEvent('keydown', {key: button.dataset.key}));
    clearTyping();
    typing.focus();
  });
}
document.getElementById('again').addEventListener('click', () => {
  start();
  // Now, while the tap counts as one: the keyboard opens only then.
  if (touch) {
    typing.hidden = false;
    typing.focus();
  }
});

requestAnimationFrame(animate);
start();
