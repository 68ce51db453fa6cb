// The audio output: plays the program's 16-bit stereo mix as it arrives
// and reports how many sample frames it has taken (so the page mixes
// more), how many it had to fill with silence, and when the first played.
'use strict';

class ResultroOutput extends AudioWorkletProcessor {
  constructor() {
    super();
    this.queue = [];
    this.offset = 0; // sample frames of queue[0] already played
    this.consumed = 0;
    this.starved = 0;
    this.first = -1; // context time of the first sample frame played
    this.quanta = 0;
    this.port.onmessage = (event) => this.queue.push(event.data);
  }

  process(inputs, outputs) {
    const [left, right] = outputs[0];
    const length = left.length;
    let i = 0;
    if (this.first < 0 && this.queue.length) this.first = currentTime;
    while (i < length && this.queue.length) {
      const chunk = this.queue[0];
      const frames = chunk.length >> 1;
      const take = Math.min(length - i, frames - this.offset);
      for (let j = 0; j < take; j++) {
        const at = (this.offset + j) * 2;
        left[i + j] = chunk[at] / 32768;
        right[i + j] = chunk[at + 1] / 32768;
      }
      i += take;
      this.offset += take;
      this.consumed += take;
      if (this.offset === frames) {
        this.queue.shift();
        this.offset = 0;
      }
    }
    // Starved: silence until the page catches up.
    if (this.first >= 0) this.starved += length - i;
    left.fill(0, i);
    right.fill(0, i);
    // Every 512 sample frames, about 86 times a second.
    if ((++this.quanta & 3) === 0) {
      this.port.postMessage({ consumed: this.consumed, starved: this.starved, first: this.first });
    }
    return true;
  }
}

registerProcessor('resultro-output', ResultroOutput);
