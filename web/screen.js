// The PC's display on a canvas, shown as a VGA monitor shows it: a 4:3
// picture as large as the canvas's box (its parent) allows, centred in it,
// fitted again whenever that box changes (a resized window, a rotated
// phone, a bar of buttons or an on-screen keyboard coming or going). The
// canvas has one pixel per device pixel, and the picture is scaled
// sharply: whole-number nearest-neighbour scaling to at least the final
// size, then a smooth fit, so pixels keep hard edges without uneven rows.
'use strict';

class KitScreen {
  constructor(canvas) {
    this.canvas = canvas;
    this.context = canvas.getContext('2d');
    this.source = document.createElement('canvas');
    this.scaled = document.createElement('canvas');
    this.image = null;
    const box = canvas.parentElement;
    new ResizeObserver(() => this.layout()).observe(box);
    addEventListener('resize', () => this.layout());
    this.layout();
  }

  layout() {
    const box = this.canvas.parentElement;
    const ratio = devicePixelRatio || 1;
    // In device pixels, so the canvas is never resampled on the way out.
    const width = Math.floor(box.clientWidth * ratio), height = Math.floor(box.clientHeight * ratio);
    let w = width, h = Math.floor(width * 3 / 4);
    if (h > height) {
      h = height;
      w = Math.floor(height * 4 / 3);
    }
    w = Math.max(1, w);
    h = Math.max(1, h);
    if (this.canvas.width === w && this.canvas.height === h) return;
    this.canvas.style.width = w / ratio + 'px';
    this.canvas.style.height = h / ratio + 'px';
    this.canvas.width = w;
    this.canvas.height = h;
    this.draw();
  }

  // `rgba`: width x height pixels, 4 bytes each.
  show(rgba, width, height) {
    if (this.source.width !== width || this.source.height !== height || !this.image) {
      this.source.width = width;
      this.source.height = height;
      this.image = new ImageData(width, height);
    }
    this.image.data.set(rgba);
    this.source.getContext('2d').putImageData(this.image, 0, 0);
    this.draw();
  }

  draw() {
    if (!this.image) return;
    const src = this.source, out = this.canvas;
    const kx = Math.max(1, Math.min(Math.ceil(out.width / src.width), Math.floor(4096 / src.width)));
    const ky = Math.max(1, Math.min(Math.ceil(out.height / src.height), Math.floor(4096 / src.height)));
    if (this.scaled.width !== kx * src.width || this.scaled.height !== ky * src.height) {
      this.scaled.width = kx * src.width;
      this.scaled.height = ky * src.height;
    }
    const s = this.scaled.getContext('2d');
    s.imageSmoothingEnabled = false;
    s.drawImage(src, 0, 0, this.scaled.width, this.scaled.height);
    this.context.imageSmoothingEnabled = true;
    this.context.imageSmoothingQuality = 'high';
    this.context.drawImage(this.scaled, 0, 0, out.width, out.height);
  }
}

// The sound card: an AudioWorklet that plays the chip's samples (see
// chip-worklet.js) and whose progress is the clock the PC runs on.
class KitAudio {
  // The chip's clock and clocks per sample, filled in by the build from the
  // PC's clocks (platform/pc/clock.h).
  static chipRate = '@KIT_OPL_CLOCK_HZ@' / '@KIT_OPL_CLOCKS_PER_SAMPLE@';

  static async open() {
    const context = new AudioContext({latencyHint: 'interactive'});
    await context.audioWorklet.addModule('chip-worklet.js');
    const node = new AudioWorkletNode(context, 'chip-player', {
      numberOfInputs: 0,
      outputChannelCount: [1],
      processorOptions: {chipRate: KitAudio.chipRate},
    });
    node.connect(context.destination);
    return new KitAudio(context, node);
  }

  constructor(context, node) {
    this.context = context;
    this.node = node;
    this.step = KitAudio.chipRate / context.sampleRate;
    this.reset();
    node.port.onmessage = (e) => {
      this.consumed = e.data.consumed;
      this.frame = e.data.frame;
      this.underruns = e.data.underruns;
    };
    // A hidden tab pauses picture and music together: the clock stops.
    document.addEventListener('visibilitychange', () => {
      if (document.hidden) {
        this.context.suspend();
      } else {
        this.context.resume();
      }
    });
  }

  reset() {
    this.consumed = 0;
    this.frame = null;
    this.posted = 0;
    this.underruns = 0;
    this.node.port.postMessage({reset: true});
  }

  // Chip samples (Int16Array) for the device; copied.
  post(samples) {
    const chunk = new Float32Array(samples.length);
    for (let i = 0; i < samples.length; i++) chunk[i] = samples[i] / 32768;
    this.posted += chunk.length;
    this.node.port.postMessage(chunk, [chunk.buffer]);
  }

  end() {
    this.node.port.postMessage({ended: true});
  }

  // Chip samples the device has taken by now.
  played() {
    if (this.frame === null) return 0;
    const now = this.context.currentTime * this.context.sampleRate;
    const p = this.consumed + Math.max(0, now - this.frame) * this.step;
    return Math.min(p, this.posted);
  }

  // Chip samples heard by now: the device's output latency behind.
  heard() {
    const latency = this.context.outputLatency || this.context.baseLatency || 0;
    return this.played() - latency * KitAudio.chipRate;
  }
}
