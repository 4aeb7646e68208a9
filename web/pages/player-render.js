// The module player's renders, in a worker so that the page never waits for
// one: a message {kind (0 WAV, 1 VGM), name (the file's name), module (the
// checked bytes and the file's size, or null: the built-in song)} renders
// one pass as radplay does. The worker answers with {progress} (0..1, with
// the size of its memory) now and then, {chunk} for each piece of the file after its head as it is
// written, and at the end {head} with the file's first bytes (its header
// patched) or {problem}, the one-line reason nothing was made. The page
// cancels a render by ending the worker.
'use strict';

importScripts('player.js');

onmessage = async (e) => {
  const {kind, name, module} = e.data;
  let head = null;
  const m = await createPlayer({
    onProgress: (done) => postMessage({progress: done, heapBytes: m.HEAPU8.length}),
    onOutputChunk: (chunk) => postMessage({chunk}, [chunk.buffer]),
    onOutputCommit: (bytes) => {
      head = bytes;
    },
  });
  let problem = '';
  if (module) {
    m.HEAPU8.set(module.bytes, m._player_buffer());
    problem = m.UTF8ToString(m._player_check(module.bytes.length, module.size));
    if (problem) problem = `${module.name}: not a playable RAD 1.0 module: ${problem}`;
  }
  try {
    if (!problem) problem = m.ccall('player_render', 'string', ['number', 'string'], [kind, name]);
  } catch (error) {
    // The file outgrew the memory a page may take (Aborted(OOM)).
    problem = `cannot write ${name}: ${error.message}`;
  }
  if (problem || !head) {
    postMessage({problem: problem || `cannot write ${name}`});
  } else {
    postMessage({head}, [head.buffer]);
  }
};
