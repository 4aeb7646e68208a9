// The PC's display on a canvas, shown as a VGA monitor shows it: a 4:3
// picture as large as the canvas's box (its parent) allows, centred in it,
// fitted again whenever that box changes (a resized window, a rotated
// phone, a bar of buttons or an on-screen keyboard coming or going). The
// canvas has one pixel per device pixel, and the picture is scaled
// sharply: whole-number nearest-neighbour scaling to at least the final
// size, then a smooth fit, so pixels keep hard edges without uneven rows.
'use strict';

class KitScreen {
  // Frames a millisecond of the VGA's 70.086 Hz, filled in by the build from
  // the PC's clocks (platform/pc/clock.h): the text blink's clock once the
  // music is over.
  static framesPerMs = '@KIT_DOT_CLOCK_HZ@' / ('@KIT_DOTS_PER_FRAME@' * 1000);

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

  // Shows the frame of the program in `module` (a WebAssembly instance with
  // the backend's calls) that the clock `clock` (chip samples) has reached;
  // `retrace` drives the text blink (negative: the frame's own retrace).
  // False when there was nothing new to show.
  showFrame(module, clock, retrace) {
    const pixels = module._web_show(clock, retrace);
    if (!pixels) return false;
    const w = module._web_width(), h = module._web_height();
    this.show(module.HEAPU8.subarray(pixels, pixels + w * h * 4), w, h);
    return true;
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
