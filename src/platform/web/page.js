// The page around the presentation: the start screen, the show in a canvas
// of the window's own device pixels with the frame enlarged by a whole
// factor, keys and touch, fullscreen, pause, the audio output fed from the
// program's mixer with the show's clock following what it plays, the lines
// on screen as text, and the still mode (?fps=N&frame=K) with its progress.
// For a stream: ?autostart starts without a click where the browser allows
// sound, ?from=PAGE (or a competition) and ?loop start further in, ?nosound runs silent, and
// ?letters (or ?background) draws that layer alone.
'use strict';

(function () {
  const WIDTH = 320;
  const HEIGHT = 240;
  const RATE = 44100;
  const AUDIO_CHUNK = 1024;
  const MIX_MAX = 8192; // the most the program mixes a call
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
  // A frame appears a paint or more after it is drawn, and shows the moment
  // the listener hears then: how long, the browser tells by the time a
  // small probe element drawn with a frame reached the screen (its element
  // timing), now and then, since a held-up page can leave the browser a
  // frame or two deeper in its pipeline for a while.
  const FRAME_MS = 1000 / 60;
  const PAINT_PROBE_MS = 250;
  const PAINT_PROBES = 5; // the median of the last few
  // From the element's render time (when the frame was painted) to the
  // frame on screen, at the next vertical blank.
  const PAINT_SHOWN_MS = FRAME_MS;
  // The output's timestamps are carried forward at most this far.
  const STAMP_REACH_MS = 50;
  // The page's own figure of sync: the mean over this many frames.
  const SYNC_FRAMES = 60;
  // The first readings of the show's clock, kept for a test to replay.
  const CLOCK_READINGS = 8192;
  // A start further in is reached on the capture's 60 fps clock: samples
  // of the mix a frame there.
  const SKIP_FPS = 60;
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
  const streamHelp = document.getElementById('stream-help');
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
  const stream = streamOptions(params);
  // A module of one function using a SIMD instruction: where the browser
  // cannot validate it, the program built without SIMD is loaded instead.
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
    // How long after its picture the sound of a moment is heard (negative:
    // before), by the output's timestamps, the mean over the last second.
    soundLatencyMs: null,
    clockMs: 0, // the show's clock at the last frame
    paintLeadMs: 2000 / 60, // how long a frame drawn takes to reach the screen
    startFrame: 0, // where a later start began, in frames at 60 fps
    paused: false,
    module: '', // the program file loaded: resultro.wasm, or resultro-plain.wasm without SIMD
    // Each reading the program took of the show's clock, in order, from
    // the start (the first CLOCK_READINGS of them): the frames drawn from
    // them are the native program's from the same readings.
    clockReadings: new Int32Array(CLOCK_READINGS),
    clockReadingCount: 0,
    pages: [], // the page names ?from takes
    competitions: [], // and the competitions' names, where the show has several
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
  // The show's clock: clock.base ms at the first sample frame the output
  // plays; it follows what the listener hears, or performance.now()
  // without sound, and never goes back.
  const clock = { base: 0, held: 0, origin: 0, pausedAt: 0, pausedMs: 0, resumedAt: 0 };
  let live = false; // the frames before a later start are done
  const syncSamples = [];
  const paintDelays = [];
  let paintLeadMs = 2 * FRAME_MS; // until the browser tells
  let paintProbeDue = 0;
  let paintProbes = 0;

  // The stream's choices from the address: where to start, sound or none,
  // and a layer drawn alone.
  function streamOptions(query) {
    const layer = query.has('letters') ? 'letters' : query.has('background') ? 'background' : '';
    return { from: query.get('from'), loop: query.has('loop'), nosound: query.has('nosound'), layer };
  }

  // The program's arguments for them.
  function programArgs() {
    const args = [];
    if (stream.from !== null) args.push('--from', stream.from);
    else if (stream.loop) args.push('--loop');
    if (stream.layer) args.push('--' + stream.layer);
    return args;
  }

  function sleep(ms) {
    return new Promise((resolve) => setTimeout(resolve, ms));
  }

  // The words for starting, by what the device has.
  function inputWords() {
    const coarse = matchMedia('(any-pointer: coarse)').matches || navigator.maxTouchPoints > 0;
    const fine = matchMedia('(any-pointer: fine)').matches;
    if (coarse && !fine) return { start: 'Tap', hint: 'While it runs, touch the screen for its controls.' };
    const keys = 'F or a double-click toggles full screen, Space or P pauses; any other key stops it.';
    if (coarse) return { start: 'Tap, click or press a key', hint: keys + ' On the touch screen, touch it for its controls.' };
    return { start: 'Click or press a key', hint: keys };
  }

  function setState(state, text, hintText = '') {
    status.state = state;
    document.body.dataset.state = state;
    if (text !== undefined) prompt.textContent = text;
    hint.textContent = hintText;
    const showing = state === 'running' || state === 'still-done';
    // On a stream a stop leaves black, never the start screen.
    const black = state === 'stopped' && autostart;
    overlay.hidden = showing || black;
    canvas.hidden = !showing;
    progress.hidden = state !== 'still' && state !== 'reaching';
    cancelButton.hidden = state !== 'still';
    // A real button too, for keyboards and screen readers.
    startButton.hidden = (state !== 'ready' && state !== 'stopped') || black;
    startButton.textContent = state === 'stopped' ? 'Start again' : 'Start';
    textLink.parentElement.hidden = state === 'loading' || state === 'starting';
    streamHelp.hidden = state !== 'ready' && state !== 'stopped';
    document.body.classList.toggle('running', state === 'running' || black);
    if (state !== 'running') setPaused(false);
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

  // Whether the device pixels the browser tells agree with the pixel ratio
  // (to a pixel of rounding). Under device emulation they may be the real
  // screen's while the ratio is the emulated one; the ratio's size is then
  // the one the page is drawn at, so the frame goes in on whole pixels.
  function agrees(box) {
    const ratio = window.devicePixelRatio || 1;
    const rect = canvas.getBoundingClientRect();
    return Math.abs(box.inlineSize - rect.width * ratio) <= 1 &&
      Math.abs(box.blockSize - rect.height * ratio) <= 1;
  }

  function watchPixelRatio() {
    window.addEventListener('resize', () => fitCanvas());
    // The exact device pixels of the canvas where the browser tells them;
    // they also change with the pixel ratio alone (zoom, another screen).
    if (window.ResizeObserver) {
      const observer = new ResizeObserver((entries) => {
        const entry = entries[entries.length - 1];
        const box = entry.devicePixelContentBoxSize && entry.devicePixelContentBoxSize[0];
        if (box && box.inlineSize > 0 && agrees(box)) fitCanvas(box.inlineSize, box.blockSize);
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
    if (status.state !== 'running' && status.state !== 'still' && status.state !== 'reaching') return;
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
    if (!held()) frame();
    feedAudio();
  }

  // --- how long a frame takes to reach the screen ----------------------------------

  // Adds a probe (a dot black on black, under the canvas) to the frame
  // being drawn; its element timing says when that frame was shown.
  function probePaint() {
    const now = performance.now();
    if (now < paintProbeDue || document.hidden || !window.PerformanceElementTiming) return;
    paintProbeDue = now + PAINT_PROBE_MS;
    // One the browser never told of goes too.
    for (const old of document.querySelectorAll('.paint-probe')) {
      if (now - Number(old.dataset.drawnAt) > 1000) old.remove();
    }
    const dot = document.createElement('span');
    dot.className = 'paint-probe';
    dot.textContent = '.';
    dot.setAttribute('elementtiming', 'paint-' + paintProbes++);
    dot.dataset.drawnAt = String(now);
    document.body.append(dot);
  }

  function watchPaint() {
    if (!window.PerformanceObserver || !window.PerformanceElementTiming) return;
    const observer = new PerformanceObserver((list) => {
      for (const entry of list.getEntries()) {
        const dot = entry.element;
        if (!dot || dot.className !== 'paint-probe') continue;
        dot.remove();
        if (!(entry.renderTime > 0)) continue;
        paintDelays.push(entry.renderTime - Number(dot.dataset.drawnAt));
        if (paintDelays.length > PAINT_PROBES) paintDelays.shift();
        const sorted = [...paintDelays].sort((a, b) => a - b);
        paintLeadMs = Math.max(0, sorted[sorted.length >> 1] + PAINT_SHOWN_MS);
        status.paintLeadMs = paintLeadMs;
      }
    });
    try {
      observer.observe({ type: 'element', buffered: false });
    } catch (e) {
      // The lead stays one frame.
    }
  }

  // No frame while paused, nor before the output plays: the clock stands
  // there, and the morph steps a frame at a time.
  function held() {
    if (status.paused) return true;
    if (!audio) return false;
    const heard = heardFrames(performance.now() + paintLeadMs);
    return heard === null || heard <= 0;
  }

  // --- the show's clock --------------------------------------------------------

  // What the listener hears at performance.now() = at, in sample frames of
  // the mix since the start; null before the output has played any.
  function heardFrames(at) {
    const context = audio.context;
    const stamp = context.getOutputTimestamp ? context.getOutputTimestamp() : null;
    let time;
    if (stamp && stamp.performanceTime > 0) {
      // Just after a pause the output's last stamp is from before it.
      if (stamp.performanceTime < clock.resumedAt && at - clock.resumedAt < 500) return null;
      const reach = context.state === 'running'
        ? Math.min(at - stamp.performanceTime, STAMP_REACH_MS) : 0;
      time = stamp.contextTime + reach / 1000;
    } else {
      time = context.currentTime - (context.baseLatency || 0) - (context.outputLatency || 0) +
        (at - performance.now()) / 1000;
    }
    return audio.heard(time);
  }

  // The show's clock in ms for a frame drawn now: the moment the listener
  // hears when the frame reaches the screen.
  function showClock(now) {
    let ms = clock.base;
    if (audio) {
      const heard = heardFrames(now + paintLeadMs);
      if (heard !== null && heard > 0) ms += heard * 1000 / RATE;
    } else if (clock.origin) {
      const pausing = status.paused ? now - clock.pausedAt : 0;
      ms += now - clock.origin - clock.pausedMs - pausing;
    }
    clock.held = Math.max(clock.held, ms);
    status.clockMs = clock.held;
    return clock.held;
  }

  // The page's own figure: when the sound of each frame's moment is heard,
  // by the output's stamps, against when the frame is seen.
  function noteSync(shownAt) {
    if (!audio || !audio.contextTimeOf || !audio.context.getOutputTimestamp) return;
    const stamp = audio.context.getOutputTimestamp();
    if (!(stamp.performanceTime > 0)) return;
    const time = audio.contextTimeOf((status.clockMs - clock.base) * RATE / 1000);
    if (time === null) return;
    const heard = stamp.performanceTime + (time - stamp.contextTime) * 1000;
    syncSamples.push(heard - (shownAt + paintLeadMs));
    if (syncSamples.length > SYNC_FRAMES) syncSamples.shift();
    if (syncSamples.length === SYNC_FRAMES) {
      status.soundLatencyMs = syncSamples.reduce((a, b) => a + b, 0) / SYNC_FRAMES;
    }
  }

  // The frames before a later start are done: the mix skips as far (the
  // capture's samples to that frame), and the show goes on from there.
  function beginLive(frames) {
    status.startFrame = frames;
    clock.base = frames * 1000 / SKIP_FPS;
    clock.held = clock.base;
    clock.origin = performance.now();
    live = true;
    if (status.state === 'reaching') setState('running');
    // Once the program is back in its wait.
    queueMicrotask(() => {
      if (status.state !== 'running' || !instance) return;
      let left = frames * RATE / SKIP_FPS;
      while (audio && left > 0) {
        const count = Math.min(left, MIX_MAX);
        if (!instance._web_mix(count)) break;
        left -= count;
      }
      clock.origin = performance.now();
      feedAudio(AUDIO_FIRST_CHUNKS);
      requestAnimationFrame(animate);
    });
  }

  // --- pause -------------------------------------------------------------------

  // The frames stop and the output holds, and the clock with it; both go
  // on together.
  function setPaused(paused) {
    if (status.paused === paused) return;
    const now = performance.now();
    status.paused = paused;
    if (paused) clock.pausedAt = now;
    else {
      clock.pausedMs += now - clock.pausedAt;
      clock.resumedAt = now;
      // The way to the screen is learnt anew from the first frames after.
      paintDelays.length = 0;
      paintProbeDue = 0;
    }
    const context = audio && audio.context;
    if (context && context.state !== 'closed') {
      (paused ? context.suspend() : context.resume()).catch(() => {});
    }
    document.body.classList.toggle('paused', paused);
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
      framePainted = true;
      paint();
      if (still) return;
      // Timed with a frame drawn: a paint with none (paused, or before the
      // output plays) goes to the screen in its own time, not a frame's.
      probePaint();
      noteSync(performance.now());
      // The first frame reaches the screen with the next paint.
      if (!status.firstFrameMs) {
        status.firstFrameMs = -1;
        requestAnimationFrame((time) => { status.firstFrameMs = time; });
      }
    },
    clock() {
      const ms = showClock(performance.now());
      // As the program takes it: whole ms, cut towards zero.
      if (status.clockReadingCount < CLOCK_READINGS) status.clockReadings[status.clockReadingCount++] = Math.trunc(ms);
      return ms;
    },
    liveBegin: beginLive,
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
      if (!still) return reachProgress(done, total);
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

  // A later start: how far the frames before it have got; false once a
  // key has stopped it.
  function reachProgress(done, total) {
    if (stopRequested) {
      stopRequested = false;
      showEnded = true;
      return false;
    }
    progressBar.value = total > 0 ? done / total : 0;
    prompt.textContent = reachingText(progressBar.value);
    return true;
  }

  function reachingText(part) {
    const where = stream.from === null ? 'the loop'
      : (status.pages.includes(stream.from) ? 'page ' : '') + stream.from;
    return `Starting at ${where}: ${Math.floor(part * 100)} %`;
  }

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
    if (!audio || !instance || !live) return;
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
      status.mixedFrames += AUDIO_CHUNK;
      audio.push(samples);
    }
    status.starvedFrames = audio.starved;
  }

  // The output has played more: mix on, and pace a hidden tab's frames.
  function outputTick() {
    feedAudio();
    // Hidden tabs get no animation frames; the output's clock goes on.
    if (status.state !== 'running' || !document.hidden) return;
    const now = performance.now();
    if (now >= hiddenDue) {
      hiddenDue = Math.max(hiddenDue + HIDDEN_FRAME_MS, now - HIDDEN_FRAME_MS);
      if (!held()) frame();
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
      // Sample frames of the mix played by context time `time` (before the
      // first: negative), and the context time of sample frame `frames`.
      heard(time) {
        return this.first < 0 ? null : Math.min((time - this.first) * RATE - this.starved, this.consumed);
      },
      contextTimeOf(frames) {
        return this.first < 0 ? null : this.first + (frames + this.starved) / RATE;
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
      heard(time) {
        return this.base < 0 ? null : Math.min(time * RATE - this.base, this.scheduled);
      },
      contextTimeOf(frames) {
        return this.base < 0 ? null : (this.base + frames) / RATE;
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
    status.clockMs = 0;
    status.clockReadingCount = 0;
    status.audioTap.fill(0);
    Object.assign(clock, { base: 0, held: 0, origin: 0, pausedAt: 0, pausedMs: 0, resumedAt: 0 });
    syncSamples.length = 0;
    live = false;
    framePainted = false;
    try {
      if (!stream.nosound) {
        audio = await startAudio(auto);
        if (!audio) {
          ready('This browser plays sound only after a gesture.');
          return;
        }
      }
      instance = await makeInstance();
    } catch (e) {
      audioStop();
      fail('The presentation could not start: ' + e.message + '. Reload the page to try again.');
      return;
    }
    const args = programArgs();
    const later = args[0] === '--from' || args[0] === '--loop';
    if (later) {
      setState('reaching', reachingText(0));
      progressBar.value = 0;
    } else setState('running');
    const module = instance;
    enter(() => module.callMain(args));
  }

  async function startStill() {
    setState('still', `Drawing frame ${still.frame}…`);
    instance = await makeInstance();
    const module = instance;
    stillStarted = performance.now();
    const layer = stream.layer ? ['--' + stream.layer] : [];
    enter(() => module.callMain(['--still', still.fps, still.frame, ...layer]));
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
    const key = event.key;
    if (running && (key === 'f' || key === 'F')) toggleFullscreen();
    else if (running && (key === ' ' || key === 'p' || key === 'P')) setPaused(!status.paused);
    else if (running || status.state === 'reaching') requestStop();
    else start();
  }

  // The program takes the stop at its next frame, so a paused show goes on
  // to take it.
  function requestStop() {
    stopRequested = true;
    setPaused(false);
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
      if (status.state === 'running') requestStop();
      hideControls();
    });
    // The black after a stop on a stream: a click starts again.
    document.addEventListener('click', () => {
      if (status.state === 'stopped' && autostart) start();
    });
  }

  // --- the stream's choices -----------------------------------------------------

  // The pages, or the competitions, a show can start at, in the show's order.
  function startNames(module, nameOf) {
    const names = [];
    for (let i = 0, n = module._web_page_count(); i < n; i++) {
      const name = nameOf(i);
      if (name) names.push(module.UTF8ToString(name));
    }
    return names;
  }

  // ?from names a page or a competition the show has; the start screen says
  // what it takes.
  function checkStream() {
    const { pages, competitions } = status;
    const takes = pages.join(', ') + (competitions.length ? '; or at a competition: ' + competitions.join(', ') : '');
    streamHelp.querySelector('.pages').textContent = takes;
    if (stream.from === null || pages.includes(stream.from) || competitions.includes(stream.from)) return true;
    fail(`The show has no page ${competitions.length ? 'or competition ' : ''}"${stream.from}": ` +
      `?from takes one of ${pages.join(', ')}` +
      (competitions.length ? `, or a competition: ${competitions.join(', ')}.` : '.'));
    return false;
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
    watchPaint();
    let probe;
    try {
      status.module = WebAssembly.validate(SIMD_PROBE) ? 'resultro.wasm' : 'resultro-plain.wasm';
      wasmBinary = (await fetchFile(status.module)).buffer;
      try {
        probe = await createResultro({ wasmBinary, noInitialRun: true, page: hooks });
      } catch (e) {
        throw new Error(status.module + ' is damaged or from another build; copy the folder anew');
      }
      const title = probe.UTF8ToString(probe._web_show_title());
      document.title = title;
      overlay.querySelector('h1').textContent = title;
      canvas.setAttribute('aria-label', title + ': the presentation; its lines follow as text');
      status.pages = startNames(probe, probe._web_page_name);
      status.competitions = startNames(probe, probe._web_competition_name);
      const count = probe._web_data_file_count();
      for (let i = 0; i < count; i++) {
        const name = probe.UTF8ToString(probe._web_data_file_name(i));
        dataFiles.push({ name, bytes: await fetchFile('data/' + name) });
      }
    } catch (e) {
      fail('The presentation could not be loaded (' + e.message + ').');
      return;
    }
    if (!checkStream()) return;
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
