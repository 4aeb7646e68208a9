// advert on the page: the start screen, the intro with its music on the
// first click or key, the end screen with the DOS prompt and two buttons.
//
// Test mode (URL parameters, virtual time as `advert --headless`):
//   ?test=1&key=K&snap=1,14,125
// runs without audio or input; a key arrives at loop frame K; the listed
// loop frames, the end screen's cells and the chip's first 10 s are left in
// window.advertTest for the browser test.
'use strict';

const params = new URLSearchParams(location.search);
const testMode = params.get('test') === '1';
const screen = new KitScreen(document.getElementById('screen'));
const after = document.getElementById('after');

let machine = null;  // the running program's module instance
let audio = null;  // KitAudio, started by the first gesture
let audioReady = null;  // its opening, begun at load
let state = 'loading';  // loading, title, starting, running, ended
let endedAt = 0;
const figures = {clickTime: 0, firstFrameTime: 0, keyTime: 0, fadeTime: 0};
window.advertFigures = figures;
// For the page's own measurements (browser tests, figures).
window.advertPage = {
  get state() { return state; },
  get audio() { return audio; },
  get machine() { return machine; },
};

function show(played, retrace) {
  return screen.showFrame(machine, played, retrace);
}

function animate() {
  requestAnimationFrame(animate);
  if (!machine) return;
  if ((state === 'running' || state === 'ended') && figures.keyTime && !figures.fadeTime) {
    const fade = machine._advert_fade_sample();
    if (fade > 0 && audio.heard() >= fade) figures.fadeTime = performance.now();
  }
  if (state === 'running' && audio) {
    if (show(audio.heard(), -1) && !figures.firstFrameTime && audio.heard() > 0) {
      figures.firstFrameTime = performance.now();
    }
  } else if (state === 'ended') {
    // The end screen comes once the audio has played out the fade; from
    // then on the blink runs on the page's clock at the VGA's frame rate.
    if (audio && audio.played() < audio.posted - 1) {
      show(audio.heard(), -1);
    } else {
      if (!endedAt) endedAt = performance.now();
      show(Infinity, (performance.now() - endedAt) * KitScreen.framesPerMs);
      after.hidden = false;
      // The music is over: now the site may be fetched for offline visits.
      keepOffline();
    }
  } else {
    show(0, -1);
  }
}

// The intro's content: a content file `content.bin` beside the page (as
// `makeadvert build` writes one) in place of the built-in content, which
// stays when there is none.
const contentFile = fetch('content.bin')
  .then((r) => (r.ok ? r.arrayBuffer() : null), () => null)
  .then((b) => b && new Uint8Array(b));

// Puts a content file into the program's content block: the same layout,
// told by the block's leading magic, version and size.
function installContent(module, bytes) {
  const at = module._advert_content(), size = module._advert_content_size();
  const own = module.HEAPU8.subarray(at, at + 18);
  if (bytes.length !== size || own.some((v, i) => bytes[i] !== v)) {
    throw new Error(`content.bin is not a content file for this intro (${bytes.length} bytes, ` +
                    `the intro takes ${size} bytes of its own version)`);
  }
  module.HEAPU8.set(bytes, at);
}

async function load(callbacks) {
  const [module, content] = await Promise.all([createAdvert(callbacks), contentFile]);
  if (content) installContent(module, content);
  module._advert_title();
  return module;
}

async function run() {
  state = 'starting';
  after.hidden = true;
  endedAt = 0;
  // The sound card was made ready at load; a gesture lets it start.
  audio = await audioReady;
  await audio.context.resume();
  audio.reset();
  figures.audioTime = performance.now();
  state = 'running';
  machine.ccall('advert_run', null, ['number', 'number'], [0, -1], {async: true});
}

function realTimeCallbacks() {
  return {
    clockSamples: () => audio.played(),
    onAudio: (samples) => audio.post(samples),
    onProgramEnd: () => {
      audio.end();
      state = 'ended';
    },
  };
}

function anyKey(event) {
  if (testMode) return;
  if (state === 'title') {
    figures.clickTime = performance.now();
    event.preventDefault();
    run();
  } else if (state === 'running') {
    // Which key does not matter: the intro only asks whether one waits.
    event.preventDefault();
    if (!figures.keyTime) figures.keyTime = performance.now();
    sendPcSpace(machine);
  }
}
addEventListener('keydown', anyKey);
document.getElementById('screen').addEventListener('pointerdown', anyKey);

document.getElementById('again').addEventListener('click', async () => {
  machine = null;
  state = 'loading';
  machine = await load(realTimeCallbacks());
  figures.clickTime = performance.now();
  figures.firstFrameTime = figures.keyTime = figures.fadeTime = 0;
  run();
});

async function runTest() {
  const result = {snapshots: {}, endScreen: null, audio: null, exitCode: null, done: false};
  window.advertTest = result;
  machine = await load({
    onSnapshot: (frame, pixels, width, height) => {
      result.snapshots[frame] = {width, height, pixels};
    },
    onEndScreen: (cells) => {
      result.endScreen = cells;
    },
    onProgramEnd: (code) => {
      const at = machine._advert_audio(), n = machine._advert_audio_samples();
      result.audio = machine.HEAP16.slice(at >> 1, (at >> 1) + n);
      result.exitCode = code;
      state = 'ended';
      result.done = true;
    },
  });
  for (const f of (params.get('snap') || '').split(',').filter((s) => s)) {
    machine._advert_add_snap(Number(f));
  }
  state = 'running-test';
  machine.ccall('advert_run', null, ['number', 'number'], [1, Number(params.get('key') || -1)],
                {async: true});
}

requestAnimationFrame(animate);
if (testMode) {
  runTest();
} else {
  // Made now, it waits suspended until the first click or key starts it.
  audioReady = KitAudio.open();
  load(realTimeCallbacks()).then((m) => {
    machine = m;
    state = 'title';
  }, (e) => {
    // Shown where the buttons go, which cannot help then.
    const problem = document.createElement('p');
    problem.id = 'problem';
    problem.textContent = e.message;
    after.replaceChildren(problem);
    after.hidden = false;
    throw e;
  });
}
