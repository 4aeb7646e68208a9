// radplay on the page: a module picked or dropped is checked with the
// command line's checker; Play runs it through our chip on the sound card
// with its position, nine channel level bars and the pattern scrolling as
// in a tracker; WAV and VGM downloads are radplay's own files, made in a
// worker (player-render.js) under radplay's limits. One thing at a time:
// Play, a download or a new module ends what went before; Stop ends it.
'use strict';

const kLinesShown = 17;
const message = document.getElementById('message');
const position = document.getElementById('position');
const patternView = document.getElementById('pattern');
const levels = document.getElementById('levels');
const description = document.getElementById('description');
const playButton = document.getElementById('play');
const stopButton = document.getElementById('stop');
const download = document.getElementById('download');

const bars = [];
for (let ch = 0; ch < 9; ch++) {
  const bar = document.createElement('div');
  bar.className = 'bar';
  bar.appendChild(document.createElement('span'));
  levels.appendChild(bar);
  bars.push(bar.firstChild);
}

// The module picked: {name, bytes (its first 65,537 at most), size}; null:
// the built-in song.
let file = null;
let audio = null;
// The sound card, made ready at load; Play (a gesture) starts it.
const audioReady = KitAudio.open();
let machine = null;  // the playing instance
let playing = null;  // its run: {m, stopped}
let rendering = null;  // the render under way: {worker, name}
// Counts every start and stop: a start that another overtook while it
// waited gives up, so a double click plays once.
let serial = 0;
let shownPattern = -1;
let patternLines = [];
// For the browser tests.
window.playerPage = {
  get playing() { return machine !== null; },
  get rendering() { return rendering !== null; },
  running: 0,  // instances whose live run has not yet returned
  renderHeapBytes: 0,  // the render worker's memory at its last progress report
  renderedBytes: 0,  // of the file being made, received so far
  rendered: {},
};

// A fresh module instance holding the song: the file, checked, or the
// built-in song. Resolves to null (with the reason shown) when refused.
async function instance(callbacks) {
  const m = await createPlayer(callbacks);
  if (file) {
    m.HEAPU8.set(file.bytes, m._player_buffer());
    const problem = m.UTF8ToString(m._player_check(file.bytes.length, file.size));
    if (problem) {
      message.textContent = `${file.name}: not a playable RAD 1.0 module: ${problem}`;
      return null;
    }
  }
  return m;
}

async function choose(picked) {
  stop();
  // One byte more than the largest module tells that it is too large; the
  // file's size is reported as it is.
  const bytes = new Uint8Array(await picked.slice(0, 65537).arrayBuffer());
  file = {name: picked.name, bytes, size: picked.size};
  const m = await instance({});
  if (m) {
    message.textContent = `${file.name}: ready`;
    playButton.textContent = `Play ${file.name}`;
    playButton.disabled = false;
  } else {
    file = null;
    playButton.textContent = 'Play the built-in song';
  }
}

function loadPattern(pattern) {
  patternLines = machine.UTF8ToString(machine._player_pattern(pattern)).split('\n');
  shownPattern = pattern;
}

function animate() {
  requestAnimationFrame(animate);
  if (!machine || !audio) return;
  const at = machine._player_view(audio.heard());
  if (!at) return;
  const v = machine.HEAPF64.subarray(at >> 3, (at >> 3) + 14);
  const [, order, pattern, line] = v;
  const two = (n) => String(n).padStart(2, '0');
  position.textContent = `Order ${two(order)}  Pattern ${two(pattern)}  Line ${two(line)}  ` +
      `Time ${machine.UTF8ToString(machine._player_clock())}`;
  for (let ch = 0; ch < 9; ch++) bars[ch].style.height = `${Math.round(v[5 + ch] * 100 / 255)}%`;
  if (pattern !== shownPattern) loadPattern(pattern);
  const rows = [];
  for (let i = -(kLinesShown >> 1); i <= kLinesShown >> 1; i++) {
    const l = line + i;
    rows.push(l < 0 || l > 63 ? '' : (i === 0 ? '<b>' + patternLines[l] + '</b>' : patternLines[l]));
  }
  patternView.innerHTML = rows.join('\n');
}

async function play() {
  stop();
  const start = serial;
  audio = await audioReady;
  await audio.context.resume();
  if (start !== serial) return;
  audio.reset();
  // A stopped run's clock runs ahead of any time it waits for, so that it
  // reaches its end at once; its sound is dropped.
  const run = {m: null, stopped: false};
  const m = await instance({
    clockSamples: () => run.stopped ? Infinity : audio.played(),
    onAudio: (samples) => {
      if (!run.stopped) audio.post(samples);
    },
  });
  if (!m || start !== serial) return;
  run.m = m;
  playing = run;
  machine = m;
  shownPattern = -1;
  description.textContent = m.UTF8ToString(m._player_description());
  stopButton.disabled = false;
  message.textContent = `Playing ${file ? file.name : 'the built-in song'}`;
  window.playerPage.running++;
  m.ccall('player_run', null, [], [], {async: true}).then(() => window.playerPage.running--);
}

// Ends the live run or the render under way.
function stop() {
  serial++;
  if (rendering) {
    rendering.worker.terminate();
    message.textContent = `Stopped: ${rendering.name} was not made`;
    rendering = null;
    stopButton.disabled = true;
  }
  if (!playing) return;
  playing.stopped = true;
  playing.m._player_stop();
  playing = null;
  machine = null;
  audio.reset();
  audio.context.suspend();
  stopButton.disabled = true;
  message.textContent = 'Stopped';
}

// One pass of the song as radplay writes it, made by a worker. The file
// comes in chunks, which the browser holds (on disk when large) until the
// download is complete.
function render(kind) {
  stop();
  const ext = kind === 0 ? 'wav' : 'vgm';
  const name = (file ? file.name.replace(/\.rad$/i, '') : 'song') + '.' + ext;
  const worker = new Worker('player-render.js');
  const job = {worker, name};
  rendering = job;
  window.playerPage.renderedBytes = 0;
  const parts = [];
  const end = (text) => {
    worker.terminate();
    rendering = null;
    stopButton.disabled = true;
    message.textContent = text;
  };
  worker.onmessage = (e) => {
    if (rendering !== job) return;
    const r = e.data;
    if (r.progress !== undefined) {
      message.textContent = `Making ${name}: ${Math.floor(r.progress * 100)}%`;
      window.playerPage.renderHeapBytes = r.heapBytes;
    } else if (r.chunk) {
      parts.push(new Blob([r.chunk]));
      window.playerPage.renderedBytes += r.chunk.length;
    } else if (r.problem) {
      end(r.problem);
    } else {
      const blob = new Blob([r.head, ...parts], {type: kind === 0 ? 'audio/wav' : 'application/octet-stream'});
      end(`Made ${name} (${blob.size} bytes)`);
      window.playerPage.rendered[ext] = {name, blob};
      // The download before is let go (the browser holds a blob while a URL
      // names it).
      if (download.href) URL.revokeObjectURL(download.href);
      download.href = URL.createObjectURL(blob);
      download.download = name;
      download.click();
    }
  };
  worker.onerror = (e) => {
    e.preventDefault();
    if (rendering === job) end(`cannot write ${name}: ${e.message}`);
  };
  stopButton.disabled = false;
  message.textContent = `Making ${name}`;
  worker.postMessage({kind, name, module: file});
}

document.getElementById('file').addEventListener('change', (e) => {
  if (e.target.files.length) choose(e.target.files[0]);
});
addEventListener('dragover', (e) => e.preventDefault());
addEventListener('drop', (e) => {
  e.preventDefault();
  if (e.dataTransfer.files.length) choose(e.dataTransfer.files[0]);
});
playButton.addEventListener('click', play);
stopButton.addEventListener('click', stop);
document.getElementById('wav').addEventListener('click', () => render(0));
document.getElementById('vgm').addEventListener('click', () => render(1));
requestAnimationFrame(animate);
