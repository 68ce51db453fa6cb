// The page around the presentation: the start screen, the show in a canvas
// of the window's own device pixels with the frame enlarged by a whole
// factor, keys and touch, fullscreen, the audio output fed from the
// program's mixer, the lines on screen as text, and the still mode
// (?fps=N&frame=K) with its progress. ?autostart starts without a click
// where the browser allows sound.
'use strict';

(function () {
  const WIDTH = 320;
  const HEIGHT = 240;
  const RATE = 44100;
  const AUDIO_CHUNK = 1024;
  // Mixed ahead of the output: about 0.74 s, so a main thread held up for
  // a good part of a second leaves no gap.
  const AUDIO_AHEAD = 32 * AUDIO_CHUNK;
  // Mixed at once when the show starts, then a few chunks at a time, so
  // filling the ring never holds a frame up for long.
  const AUDIO_FIRST_CHUNKS = 6;
  const AUDIO_CHUNKS_PER_TICK = 4;
  // Queued buffers start at least two render quanta ahead of the output's
  // clock, and no less than the output renders ahead of the device.
  const BUFFER_LEAD_FRAMES = 256;
  // Frames keep being computed while the tab is hidden, at about this
  // pace, so the picture is where the timeline is on return.
  const HIDDEN_FRAME_MS = 1000 / 60;
  // A frame appears with the paint after it is drawn.
  const FRAME_MS = 1000 / 60;
  // How long ?autostart waits for the browser to allow sound.
  const AUTOSTART_WAIT_MS = 500;
  const RATIO_CHECK_MS = 250;
  // How long the touch controls stay after the last touch.
  const CONTROLS_MS = 4000;
  // Keys that do nothing: modifiers alone, locks, media and system keys,
  // focus moves; function keys (reload, devtools, fullscreen) are the
  // browser's too.
  const IGNORED_KEYS = new Set([
    'Shift', 'Control', 'Alt', 'AltGraph', 'Meta', 'OS', 'Super', 'Hyper', 'Fn', 'FnLock',
    'Symbol', 'SymbolLock', 'CapsLock', 'NumLock', 'ScrollLock', 'ContextMenu',
    'AudioVolumeUp', 'AudioVolumeDown', 'AudioVolumeMute', 'MediaPlayPause', 'MediaPlay',
    'MediaPause', 'MediaStop', 'MediaTrackNext', 'MediaTrackPrevious', 'MediaFastForward',
    'MediaRewind', 'BrightnessUp', 'BrightnessDown', 'LaunchMail', 'LaunchApplication1',
    'LaunchApplication2', 'BrowserBack', 'BrowserForward', 'BrowserRefresh', 'BrowserHome',
    'BrowserSearch', 'BrowserFavorites', 'BrowserStop', 'PrintScreen', 'Unidentified',
    'Dead', 'Process', 'Tab', 'ZoomIn', 'ZoomOut',
  ]);
  const FUNCTION_KEY = /^F\d{1,2}$/;

  const canvas = document.getElementById('screen');
  const frameCanvas = document.getElementById('frame');
  const overlay = document.getElementById('overlay');
  const prompt = document.getElementById('prompt');
  const hint = document.getElementById('hint');
  const progress = document.getElementById('progress');
  const progressBar = progress.querySelector('progress');
  const cancelButton = document.getElementById('cancel');
  const startButton = document.getElementById('start');
  const textLink = document.getElementById('text-version');
  const controls = document.getElementById('controls');
  const fullscreenButton = document.getElementById('fullscreen');
  const stopButton = document.getElementById('stop');
  const region = document.getElementById('lines');
  const frame2d = frameCanvas.getContext('2d', { alpha: false });
  const screen2d = canvas.getContext('2d', { alpha: false });

  const params = new URLSearchParams(location.search);
  const still = params.has('frame') || params.has('fps')
    ? { fps: params.get('fps') || '60', frame: params.get('frame') || '0' } : null;
  const autostart = params.has('autostart') && !still;
  // A module of one function using a SIMD instruction.
  const SIMD_PROBE = new Uint8Array([0, 97, 115, 109, 1, 0, 0, 0, 1, 5, 1, 96, 0, 1, 123, 3,
    2, 1, 0, 10, 10, 1, 8, 0, 65, 0, 253, 15, 253, 98, 11]);

  // What the tests and the curious can read.
  const status = {
    state: 'loading',
    error: '',
    frames: 0,
    stillMs: 0, // how long a still took to compute, start-up included
    audioContext: null,
    output: '', // 'worklet' or 'buffers'
    mixedFrames: 0,
    starvedFrames: 0, // sample frames the output played as silence for want of the mix
    firstFrameMs: 0, // performance.now() of the first frame shown
    soundLatencyMs: null, // when sample 0 was heard, after the first frame
    audioTap: new Int16Array(RATE * 2), // the first second fed to the output
    view: { factor: 0, x: 0, y: 0, width: 0, height: 0 }, // in device pixels
  };
  window.resultro = status;

  let wasmBinary = null;
  const dataFiles = [];
  let instance = null;
  let resume = null;
  let stopRequested = false;
  let stillCancelled = false;
  let showEnded = false;
  let hiddenDue = 0; // when the next frame of a hidden tab is due
  let imageData = null;
  let audio = null;
  let stillStarted = 0;
  let controlsTimer = 0;
  let framePainted = false;
  let fitted = {}; // the pixel ratio and window size of the last fit
  let soundDue = 0; // performance.now() when sample 0 reaches the listener

  function sleep(ms) {
    return new Promise((resolve) => setTimeout(resolve, ms));
  }

  // The words for starting, by what the device has.
  function inputWords() {
    const coarse = matchMedia('(any-pointer: coarse)').matches || navigator.maxTouchPoints > 0;
    const fine = matchMedia('(any-pointer: fine)').matches;
    if (coarse && !fine) return { start: 'Tap', hint: 'While it runs, touch the screen for its controls.' };
    const keys = 'F or a double-click toggles full screen; any other key stops it.';
    if (coarse) return { start: 'Tap, click or press a key', hint: keys + ' On the touch screen, touch it for its controls.' };
    return { start: 'Click or press a key', hint: keys };
  }

  function setState(state, text, hintText = '') {
    status.state = state;
    document.body.dataset.state = state;
    if (text !== undefined) prompt.textContent = text;
    hint.textContent = hintText;
    const showing = state === 'running' || state === 'still-done';
    overlay.hidden = showing;
    canvas.hidden = !showing;
    progress.hidden = state !== 'still';
    // A real button too, for keyboards and screen readers.
    startButton.hidden = state !== 'ready' && state !== 'stopped';
    startButton.textContent = state === 'stopped' ? 'Start again' : 'Start';
    textLink.parentElement.hidden = state === 'loading' || state === 'starting';
    document.body.classList.toggle('running', state === 'running');
    if (state !== 'running') hideControls();
    if (!startButton.hidden) startButton.focus({ preventScroll: true });
    if (showing) fitCanvas();
  }

  function ready(note = '') {
    const words = inputWords();
    setState('ready', (note ? note + ' ' : '') + words.start + ' to start.', words.hint);
  }

  function fail(text) {
    status.error = text;
    setState('failed', text);
  }

  // --- the picture ---------------------------------------------------------

  // The canvas covers the window in device pixels; the frame goes in at a
  // whole factor and a whole offset, so every frame pixel is a square of
  // whole device pixels at any pixel ratio.
  function fitCanvas(deviceWidth, deviceHeight) {
    const ratio = window.devicePixelRatio || 1;
    fitted = { ratio, width: window.innerWidth, height: window.innerHeight };
    const width = deviceWidth || Math.round(window.innerWidth * ratio);
    const height = deviceHeight || Math.round(window.innerHeight * ratio);
    const factor = Math.max(1, Math.floor(Math.min(width / WIDTH, height / HEIGHT)));
    const view = { factor, x: Math.floor((width - WIDTH * factor) / 2),
      y: Math.floor((height - HEIGHT * factor) / 2), width, height };
    const old = status.view;
    if (canvas.width !== width || canvas.height !== height) {
      canvas.width = width;
      canvas.height = height;
    } else if (old.factor === view.factor && old.x === view.x && old.y === view.y) {
      return;
    }
    status.view = view;
    screen2d.imageSmoothingEnabled = false;
    screen2d.fillStyle = '#000';
    screen2d.fillRect(0, 0, width, height);
    if (framePainted) paint();
    placeControls();
  }

  function paint() {
    const { factor, x, y } = status.view;
    screen2d.drawImage(frameCanvas, x, y, WIDTH * factor, HEIGHT * factor);
  }

  function watchPixelRatio() {
    window.addEventListener('resize', () => fitCanvas());
    // The exact device pixels of the canvas where the browser tells them;
    // they also change with the pixel ratio alone (zoom, another screen).
    if (window.ResizeObserver) {
      const observer = new ResizeObserver((entries) => {
        const entry = entries[entries.length - 1];
        const box = entry.devicePixelContentBoxSize && entry.devicePixelContentBoxSize[0];
        if (box && box.inlineSize > 0) fitCanvas(box.inlineSize, box.blockSize);
        else fitCanvas();
      });
      try {
        observer.observe(canvas, { box: 'device-pixel-content-box' });
      } catch (e) {
        observer.observe(canvas);
      }
    }
    // Not every browser tells of a ratio change alone: look now and then.
    setInterval(() => {
      if (fitted.ratio !== (window.devicePixelRatio || 1) || fitted.width !== window.innerWidth ||
          fitted.height !== window.innerHeight) fitCanvas();
    }, RATIO_CHECK_MS);
  }

  // --- the lines on screen, as text -------------------------------------------

  // Lines that stay keep their element, so a screen reader reads only the
  // ones that arrive.
  function showLines(text) {
    const wanted = text.split('\n').map((line) => line.trim()).filter((line) => line);
    const left = new Map();
    for (const line of wanted) left.set(line, (left.get(line) || 0) + 1);
    for (const p of [...region.children]) {
      const n = left.get(p.textContent) || 0;
      if (n) left.set(p.textContent, n - 1);
      else p.remove();
    }
    let child = region.firstElementChild;
    for (const line of wanted) {
      if (child && child.textContent === line) {
        child = child.nextElementSibling;
        continue;
      }
      const p = document.createElement('p');
      p.textContent = line;
      region.insertBefore(p, child);
    }
    while (child) {
      const next = child.nextElementSibling;
      child.remove();
      child = next;
    }
  }

  // --- running the program -------------------------------------------------------

  function isExit(e) {
    return e && e.name === 'ExitStatus';
  }

  // Runs a call into the program; a stop arrives as its exit.
  function enter(call) {
    try {
      call();
    } catch (e) {
      if (!isExit(e)) {
        resume = null;
        instance = null;
        audioStop();
        fail('The presentation stopped with an error (' + (e && e.message || e) +
             '). Reload the page to start it again.');
        throw e;
      }
    }
    if (!resume) finished();
  }

  function finished() {
    if (status.state !== 'running' && status.state !== 'still') return;
    const damaged = 'The presentation could not start: a data file is damaged. ' +
      'Copy the folder to the server anew.';
    if (still) {
      status.stillMs = performance.now() - stillStarted;
      if (showEnded) setState('still-done');
      else if (stillCancelled) {
        setState('still-cancelled', 'The still was cancelled.');
        prompt.append(' ');
        const link = document.createElement('a');
        link.href = location.pathname;
        link.textContent = 'Watch the show';
        prompt.append(link);
      } else fail(damaged);
    } else if (showEnded) {
      region.replaceChildren();
      setState('stopped', 'Stopped. ' + inputWords().start + ' to start again.', inputWords().hint);
    } else {
      audioStop();
      fail(damaged);
    }
    instance = null;
  }

  function frame() {
    if (!resume) return;
    const next = resume;
    resume = null;
    enter(next);
  }

  function animate() {
    if (status.state !== 'running') return;
    requestAnimationFrame(animate);
    frame();
    feedAudio();
  }

  // The hooks the program's imports call (web_library.js).
  const hooks = {
    open(title) {
      document.title = title;
      return true;
    },
    show(heap, pointer) {
      status.frames++;
      if (still) showEnded = true;
      if (document.hidden && !still) return;
      if (!imageData || imageData.data.buffer !== heap.buffer) {
        imageData = new ImageData(new Uint8ClampedArray(heap.buffer, pointer, WIDTH * HEIGHT * 4),
                                  WIDTH, HEIGHT);
      }
      frame2d.putImageData(imageData, 0, 0);
      // The picture waits for the sound to reach the listener (a few
      // frames at most), so the two start together; what is painted now
      // shows a frame or two later.
      if (!still && !(soundDue && performance.now() >= soundDue - 2 * FRAME_MS)) return;
      framePainted = true;
      paint();
      // The first frame reaches the screen with the next paint.
      if (!status.firstFrameMs && !still) {
        status.firstFrameMs = -1;
        requestAnimationFrame((time) => { status.firstFrameMs = time; });
      }
    },
    close() {},
    waitFrame(wake) {
      resume = wake;
    },
    takeStop() {
      const stop = stopRequested;
      stopRequested = false;
      if (stop) showEnded = true;
      return stop;
    },
    soon(wake) {
      const channel = new MessageChannel();
      channel.port1.onmessage = () => {
        resume = null;
        enter(wake);
      };
      resume = wake;
      channel.port2.postMessage(0);
    },
    screenText: showLines,
    stillProgress(done, total) {
      if (stillCancelled) return false;
      const part = total > 0 ? done / total : 0;
      const spent = performance.now() - stillStarted;
      const left = part > 0.02 ? Math.ceil(spent * (1 - part) / part / 1000) : 0;
      progressBar.value = part;
      prompt.textContent = `Drawing frame ${still.frame}: ${Math.floor(part * 100)} %` +
        (left ? `, about ${left} s left.` : '.');
      return true;
    },
    audioRunning() {
      return !!audio && audio.context.state === 'running';
    },
    audioStop,
  };

  // --- sound ------------------------------------------------------------------

  function audioStop() {
    if (!audio) return;
    const output = audio;
    audio = null;
    output.close();
    output.context.close().catch(() => {});
  }

  // Mixes ahead of what the output has played, a few chunks a call; the
  // mix happens here, as a sound device's callback would pull it.
  function feedAudio(chunks = AUDIO_CHUNKS_PER_TICK) {
    if (!audio || !instance) return;
    const played = audio.played();
    for (let i = 0; i < chunks && status.mixedFrames - played < AUDIO_AHEAD; i++) {
      const pointer = instance._web_mix(AUDIO_CHUNK);
      if (!pointer) return;
      const samples = new Int16Array(AUDIO_CHUNK * 2);
      samples.set(new Int16Array(instance.HEAP16.buffer, pointer, AUDIO_CHUNK * 2));
      const tapped = status.mixedFrames * 2;
      if (tapped < status.audioTap.length) {
        status.audioTap.set(samples.subarray(0, status.audioTap.length - tapped), tapped);
      }
      if (!status.mixedFrames) soundDue = audio.due();
      status.mixedFrames += AUDIO_CHUNK;
      audio.push(samples);
    }
    status.starvedFrames = audio.starved;
    measureLatency();
  }

  // When sample 0 reached the listener, by the output's own timestamps.
  function measureLatency() {
    if (status.soundLatencyMs !== null || audio.first < 0 || status.firstFrameMs <= 0) return;
    const context = audio.context;
    if (!context.getOutputTimestamp) return;
    const stamp = context.getOutputTimestamp();
    if (!(stamp.contextTime > audio.first) || !stamp.performanceTime) return;
    const heard = stamp.performanceTime - (stamp.contextTime - audio.first) * 1000;
    status.soundLatencyMs = heard - status.firstFrameMs;
  }

  // performance.now() when the output's context time `time` is heard,
  // from the latencies it states.
  function heardAt(context, time) {
    const late = (context.baseLatency || 0) + (context.outputLatency || 0);
    return performance.now() + (time - context.currentTime + late) * 1000;
  }

  // The output has played more: mix on, and pace a hidden tab's frames.
  function outputTick() {
    feedAudio();
    // Hidden tabs get no animation frames; the output's clock goes on.
    if (status.state !== 'running' || !document.hidden) return;
    const now = performance.now();
    if (now >= hiddenDue) {
      hiddenDue = Math.max(hiddenDue + HIDDEN_FRAME_MS, now - HIDDEN_FRAME_MS);
      frame();
    }
  }

  // The audio worklet plays the mix on the audio thread (secure pages only).
  async function workletOutput(context) {
    await context.audioWorklet.addModule('audio.js');
    const node = new AudioWorkletNode(context, 'resultro-output', {
      numberOfInputs: 0, numberOfOutputs: 1, outputChannelCount: [2] });
    node.connect(context.destination);
    const output = {
      kind: 'worklet', context, consumed: 0, starved: 0, first: -1,
      push(samples) {
        node.port.postMessage(samples, [samples.buffer]);
      },
      played() {
        return this.consumed;
      },
      // When a chunk pushed now starts to be heard: the next render quantum.
      due() {
        return heardAt(context, context.currentTime + 128 / RATE);
      },
      close() {
        node.port.onmessage = null;
        node.disconnect();
      },
    };
    node.port.onmessage = (event) => {
      const { consumed, starved, first } = event.data;
      output.consumed = consumed;
      output.starved = starved;
      output.first = first;
      outputTick();
    };
    return output;
  }

  function bufferLead(context) {
    return Math.max(BUFFER_LEAD_FRAMES, Math.ceil((context.baseLatency || 0) * RATE));
  }

  // Anywhere else: buffers queued end to end on the output's own clock,
  // which plays them on however the page's thread is held up.
  function bufferOutput(context) {
    const sources = new Set();
    return {
      kind: 'buffers', context, base: -1, scheduled: 0, starved: 0, first: -1,
      push(samples) {
        const frames = samples.length >> 1;
        const buffer = context.createBuffer(2, frames, RATE);
        const left = buffer.getChannelData(0);
        const right = buffer.getChannelData(1);
        for (let i = 0; i < frames; i++) {
          left[i] = samples[2 * i] / 32768;
          right[i] = samples[2 * i + 1] / 32768;
        }
        // Start times on whole sample frames, so the buffers join exactly;
        // one that comes too late starts the grid anew a little ahead.
        const now = Math.ceil(context.currentTime * RATE);
        if (this.base < 0 || this.base + this.scheduled < now + 128) {
          const start = now + bufferLead(context);
          if (this.base >= 0) this.starved += start - (this.base + this.scheduled);
          else this.first = start / RATE;
          this.base = start - this.scheduled;
        }
        const source = context.createBufferSource();
        source.buffer = buffer;
        source.connect(context.destination);
        source.onended = () => {
          sources.delete(source);
          source.disconnect();
          outputTick();
        };
        sources.add(source);
        source.start((this.base + this.scheduled) / RATE);
        this.scheduled += frames;
      },
      due() {
        return heardAt(context, (Math.ceil(context.currentTime * RATE) + bufferLead(context)) / RATE);
      },
      played() {
        if (this.base < 0) return 0;
        const at = Math.floor(context.currentTime * RATE) - this.base;
        return Math.max(0, Math.min(this.scheduled, at));
      },
      close() {
        for (const source of sources) {
          source.onended = null;
          source.disconnect();
        }
        sources.clear();
      },
    };
  }

  // The context and its output; null when ?autostart finds sound not
  // allowed without a gesture.
  async function startAudio(auto) {
    const Context = window.AudioContext || window.webkitAudioContext;
    let context;
    try {
      context = new Context({ sampleRate: RATE });
    } catch (e) {
      throw new Error('the browser gave no sound output at 44.1 kHz (' + e.message + ')');
    }
    status.audioContext = context;
    if (context.state !== 'running') {
      const resumed = context.resume();
      if (auto) await Promise.race([resumed, sleep(AUTOSTART_WAIT_MS)]);
      else await resumed;
      if (context.state !== 'running') {
        context.close().catch(() => {});
        if (auto) return null;
        throw new Error('the browser did not start the sound output');
      }
    }
    let output = null;
    if (context.audioWorklet && window.AudioWorkletNode) {
      try {
        output = await workletOutput(context);
      } catch (e) {
        output = null; // the queue of buffers serves as well
      }
    }
    if (!output) output = bufferOutput(context);
    status.output = output.kind;
    return output;
  }

  async function makeInstance() {
    const module = await createResultro({
      wasmBinary,
      noInitialRun: true,
      page: hooks,
      print() {},
      printErr(text) { console.warn(text); },
    });
    module.FS.mkdir('/data');
    for (const file of dataFiles) module.FS.writeFile('/data/' + file.name, file.bytes);
    return module;
  }

  async function start(auto = false) {
    if (status.state !== 'ready' && status.state !== 'stopped') return;
    setState('starting', 'Starting…');
    stopRequested = false;
    showEnded = false;
    status.mixedFrames = 0;
    status.starvedFrames = 0;
    status.firstFrameMs = 0;
    status.soundLatencyMs = null;
    status.audioTap.fill(0);
    framePainted = false;
    soundDue = 0;
    try {
      audio = await startAudio(auto);
      if (!audio) {
        ready('This browser plays sound only after a gesture.');
        return;
      }
      instance = await makeInstance();
    } catch (e) {
      audioStop();
      fail('The presentation could not start: ' + e.message + '. Reload the page to try again.');
      return;
    }
    setState('running');
    const module = instance;
    enter(() => module.callMain([]));
    if (status.state === 'running') {
      feedAudio(AUDIO_FIRST_CHUNKS);
      requestAnimationFrame(animate);
    }
  }

  async function startStill() {
    setState('still', `Drawing frame ${still.frame}…`);
    instance = await makeInstance();
    const module = instance;
    stillStarted = performance.now();
    enter(() => module.callMain(['--still', still.fps, still.frame]));
  }

  function cancelStill() {
    if (status.state === 'still') stillCancelled = true;
  }

  // --- keys, clicks and touch ---------------------------------------------------

  function toggleFullscreen() {
    if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
    else if (document.documentElement.requestFullscreen) {
      document.documentElement.requestFullscreen().catch(() => {});
    }
  }

  function onKey(event) {
    if (event.ctrlKey || event.metaKey || event.altKey || IGNORED_KEYS.has(event.key) ||
        FUNCTION_KEY.test(event.key)) return;
    // Enter or Space on a link or a button is that control's.
    if ((event.key === 'Enter' || event.key === ' ') && event.target instanceof Element &&
        event.target.closest('a, button')) return;
    if (still) {
      if (event.key === 'Escape') cancelStill();
      return;
    }
    event.preventDefault();
    // A held key acts once.
    if (event.repeat) return;
    const running = status.state === 'running';
    if (running && (event.key === 'f' || event.key === 'F')) toggleFullscreen();
    else if (running) stopRequested = true;
    else start();
  }

  function hideControls() {
    clearTimeout(controlsTimer);
    controls.hidden = true;
  }

  // The controls go where the frame leaves room: below it, beside it, or
  // at worst on its lower edge.
  function placeControls() {
    if (controls.hidden) return;
    const ratio = window.devicePixelRatio || 1;
    const { factor, x, y } = status.view;
    const below = (window.innerHeight * ratio - y - HEIGHT * factor) / ratio;
    const beside = (window.innerWidth * ratio - x - WIDTH * factor) / ratio;
    const style = controls.style;
    const box = controls.getBoundingClientRect();
    if (below >= box.height + 8 || beside < box.width + 8) {
      style.left = Math.max(0, (window.innerWidth - box.width) / 2) + 'px';
      style.top = Math.max(0, window.innerHeight - Math.max(below, box.height + 8) / 2 -
                           box.height / 2) + 'px';
    } else {
      style.left = (window.innerWidth - beside / 2 - box.width / 2) + 'px';
      style.top = Math.max(0, (window.innerHeight - box.height) / 2) + 'px';
    }
  }

  function onPointerDown(event) {
    if (event.pointerType !== 'touch' || status.state !== 'running') return;
    fullscreenButton.hidden = !document.fullscreenEnabled;
    fullscreenButton.textContent = document.fullscreenElement ? 'Leave full screen' : 'Full screen';
    controls.hidden = false;
    placeControls();
    clearTimeout(controlsTimer);
    controlsTimer = setTimeout(hideControls, CONTROLS_MS);
  }

  function listen() {
    document.addEventListener('keydown', onKey);
    document.addEventListener('pointerdown', onPointerDown);
    overlay.addEventListener('click', (event) => {
      if (event.target instanceof Element && event.target.closest('a, button')) return;
      start();
    });
    startButton.addEventListener('click', () => start());
    canvas.addEventListener('dblclick', toggleFullscreen);
    fullscreenButton.addEventListener('click', () => {
      toggleFullscreen();
      hideControls();
    });
    stopButton.addEventListener('click', () => {
      if (status.state === 'running') stopRequested = true;
      hideControls();
    });
  }

  // --- loading ---------------------------------------------------------------------

  // A fetch that names the file and what to do when it fails.
  async function fetchFile(name) {
    let reply;
    try {
      reply = await fetch(name);
    } catch (e) {
      throw new Error(name + ': the server did not answer; check the connection and reload');
    }
    if (!reply.ok) {
      throw new Error(name + ': HTTP ' + reply.status +
                      (reply.status === 404 ? '; copy the whole folder to the server' : ''));
    }
    return new Uint8Array(await reply.arrayBuffer());
  }

  async function load() {
    if (location.protocol === 'file:') {
      fail('This page needs a web server: browsers load its program only over HTTP. ' +
           'In its folder run "python3 -m http.server --bind 127.0.0.1" and open ' +
           'http://127.0.0.1:8000/ instead.');
      return;
    }
    const missing = [];
    if (typeof WebAssembly !== 'object') missing.push('WebAssembly');
    else if (!WebAssembly.validate(SIMD_PROBE)) missing.push('WebAssembly SIMD');
    if (!still && !(window.AudioContext || window.webkitAudioContext)) missing.push('Web Audio');
    if (missing.length) {
      fail('This presentation needs a browser with ' + missing.join(' and ') +
           '; a current Chrome, Firefox, Edge or Safari has them.');
      return;
    }
    if (typeof createResultro !== 'function') {
      const refused = (window.resultroRefused || []).includes('resultro.js');
      fail('The presentation could not be loaded (resultro.js did not ' +
           (refused ? 'run: the server must send .js files as text/javascript' : 'load') +
           '; copy the whole folder to the server).');
      return;
    }
    // Up to ten hours in, as the program's own check has it.
    if (still && !(/^\d{1,4}$/.test(still.fps) && +still.fps >= 1 && +still.fps <= 1000 &&
                   /^\d{1,9}$/.test(still.frame) &&
                   Math.floor(still.frame * 1000 / still.fps) <= 36000000)) {
      fail('A still takes fps=N (1 to 1000) and frame=K, a frame at most ten hours in.');
      return;
    }
    watchPixelRatio();
    let probe;
    try {
      wasmBinary = (await fetchFile('resultro.wasm')).buffer;
      try {
        probe = await createResultro({ wasmBinary, noInitialRun: true, page: hooks });
      } catch (e) {
        throw new Error('resultro.wasm is damaged or from another build; copy the folder anew');
      }
      const title = probe.UTF8ToString(probe._web_show_title());
      document.title = title;
      overlay.querySelector('h1').textContent = title;
      canvas.setAttribute('aria-label', title + ': the presentation; its lines follow as text');
      const count = probe._web_data_file_count();
      for (let i = 0; i < count; i++) {
        const name = probe.UTF8ToString(probe._web_data_file_name(i));
        dataFiles.push({ name, bytes: await fetchFile('data/' + name) });
      }
    } catch (e) {
      fail('The presentation could not be loaded (' + e.message + ').');
      return;
    }
    if (still) {
      document.addEventListener('keydown', onKey);
      cancelButton.addEventListener('click', cancelStill);
      startStill();
      return;
    }
    listen();
    ready();
    if (autostart) start(true);
  }

  load();
})();
