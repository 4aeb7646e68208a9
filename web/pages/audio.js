// The sound card: an AudioWorklet that plays the chip's samples (see
// chip-worklet.js) and whose progress is the clock the PC runs on.
'use strict';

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
