// The sound card: plays the OPL2's samples, which arrive from the page in
// chunks at the chip's own rate (3,579,545 / 72 Hz), resampled linearly to
// the device's rate. It reports how many chip samples it has taken, and at
// which device frame, so that the page can run the PC on this clock.
class ChipPlayer extends AudioWorkletProcessor {
  constructor(options) {
    super();
    this.step = options.processorOptions.chipRate / sampleRate;  // chip samples per device sample
    this.reset();
    this.port.onmessage = (e) => {
      const m = e.data;
      if (m instanceof Float32Array) {
        this.queue.push(m);
        this.started = true;
      } else if (m.ended) {
        this.ended = true;
      } else if (m.reset) {
        this.reset();
      }
    };
  }

  reset() {
    this.queue = [];
    this.chunk = null;
    this.index = 0;
    this.phase = 0;
    this.previous = 0;
    this.current = 0;
    this.consumed = 0;  // chip samples taken from the queue
    this.underruns = 0;  // render quanta that ran out of samples while playing
    this.started = false;
    this.ended = false;
    this.quanta = 0;
  }

  next() {
    while (!this.chunk || this.index >= this.chunk.length) {
      if (this.queue.length === 0) return false;
      this.chunk = this.queue.shift();
      this.index = 0;
    }
    this.previous = this.current;
    this.current = this.chunk[this.index++];
    this.consumed++;
    return true;
  }

  process(inputs, outputs) {
    const out = outputs[0][0];
    const consumedAtStart = this.consumed;
    let starved = false;
    for (let i = 0; i < out.length; i++) {
      this.phase += this.step;
      while (this.phase >= 1) {
        if (!this.next()) {
          starved = true;
          break;
        }
        this.phase -= 1;
      }
      if (starved) {
        this.phase -= this.step;  // this output sample is taken again next time
        out.fill(0, i);
        break;
      }
      out[i] = this.previous + (this.current - this.previous) * this.phase;
    }
    if (starved && this.started && !this.ended) this.underruns++;
    // Reports come every few quanta, and at once when the first samples play.
    if (++this.quanta % 8 === 0 || starved || consumedAtStart === 0 && this.consumed > 0) {
      this.port.postMessage({consumed: consumedAtStart, frame: currentFrame, underruns: this.underruns});
    }
    return true;
  }
}

registerProcessor('chip-player', ChipPlayer);
