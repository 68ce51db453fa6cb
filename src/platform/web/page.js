// The page around the presentation: the start screen, the show in a
// canvas scaled by whole factors, keys, fullscreen, the audio output fed
// from the program's mixer, and the still mode (?fps=N&frame=K).
'use strict';

(function () {
  const WIDTH = 320;
  const HEIGHT = 240;
  const RATE = 44100;
  // Mixed ahead of the output: enough to ride out a slow frame.
  const AUDIO_AHEAD = 6144;
  const AUDIO_CHUNK = 1024;
  // Frames keep being computed while the tab is hidden, at about this
  // pace, so the picture is where the timeline is on return.
  const HIDDEN_FRAME_MS = 1000 / 60;
  // Keys that do nothing: modifiers alone, locks, media and system keys.
  const IGNORED_KEYS = new Set([
    'Shift', 'Control', 'Alt', 'AltGraph', 'Meta', 'OS', 'Super', 'Hyper', 'Fn', 'FnLock',
    'Symbol', 'SymbolLock', 'CapsLock', 'NumLock', 'ScrollLock', 'ContextMenu',
    'AudioVolumeUp', 'AudioVolumeDown', 'AudioVolumeMute', 'MediaPlayPause', 'MediaPlay',
    'MediaPause', 'MediaStop', 'MediaTrackNext', 'MediaTrackPrevious', 'MediaFastForward',
    'MediaRewind', 'BrightnessUp', 'BrightnessDown', 'LaunchMail', 'LaunchApplication1',
    'LaunchApplication2', 'BrowserBack', 'BrowserForward', 'BrowserRefresh', 'BrowserHome',
    'BrowserSearch', 'BrowserFavorites', 'BrowserStop', 'PrintScreen', 'Unidentified',
    'Dead', 'Process', 'F11',
  ]);

  const canvas = document.getElementById('screen');
  const overlay = document.getElementById('overlay');
  const prompt = document.getElementById('prompt');
  const context2d = canvas.getContext('2d', { alpha: false });

  const params = new URLSearchParams(location.search);
  const still = params.has('frame') || params.has('fps')
    ? { fps: params.get('fps') || '60', frame: params.get('frame') || '0' } : null;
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
    mixedFrames: 0,
    audioTap: new Int16Array(RATE * 2), // the first second fed to the output
  };
  window.resultro = status;

  let wasmBinary = null;
  const dataFiles = [];
  let instance = null;
  let resume = null;
  let stopRequested = false;
  let showEnded = false;
  let hiddenDue = 0; // when the next frame of a hidden tab is due
  let imageData = null;
  let audio = null;
  let stillStarted = 0;

  function setState(state, text) {
    status.state = state;
    document.body.dataset.state = state;
    if (text !== undefined) prompt.textContent = text;
    const showing = state === 'running' || state === 'still' || state === 'still-done';
    overlay.hidden = showing;
    canvas.hidden = !showing;
    document.body.classList.toggle('running', state === 'running');
  }

  function fail(text) {
    status.error = text;
    setState('failed', text);
  }

  function fitCanvas() {
    const ratio = window.devicePixelRatio || 1;
    const factor = Math.max(1, Math.floor(Math.min(
      window.innerWidth * ratio / WIDTH, window.innerHeight * ratio / HEIGHT)));
    canvas.style.width = (WIDTH * factor / ratio) + 'px';
    canvas.style.height = (HEIGHT * factor / ratio) + 'px';
  }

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
        fail('The presentation stopped with an error.');
        throw e;
      }
    }
    if (!resume) finished();
  }

  function finished() {
    if (status.state !== 'running' && status.state !== 'still') return;
    if (still) {
      status.stillMs = performance.now() - stillStarted;
      if (showEnded) setState('still-done');
      else fail('The presentation could not start: a data file is damaged.');
    } else if (showEnded) {
      setState('stopped', 'Stopped. Click or press a key to start again.');
    } else {
      audioStop();
      fail('The presentation could not start: a data file is damaged.');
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
      context2d.putImageData(imageData, 0, 0);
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
    audioRunning() {
      return !!audio && audio.context.state === 'running';
    },
    audioStop,
  };

  function audioStop() {
    if (!audio) return;
    const { context, node } = audio;
    audio = null;
    node.port.onmessage = null;
    node.disconnect();
    context.close().catch(() => {});
  }

  // The output asks for more as it plays; the mix happens here, between
  // frames, as a sound device's callback would pull it.
  function feedAudio(consumed) {
    if (!audio || !instance) return;
    while (status.mixedFrames - consumed < AUDIO_AHEAD) {
      const pointer = instance._web_mix(AUDIO_CHUNK);
      if (!pointer) return;
      const samples = new Int16Array(AUDIO_CHUNK * 2);
      samples.set(new Int16Array(instance.HEAP16.buffer, pointer, AUDIO_CHUNK * 2));
      const tapped = status.mixedFrames * 2;
      if (tapped < status.audioTap.length) {
        status.audioTap.set(samples.subarray(0, status.audioTap.length - tapped), tapped);
      }
      status.mixedFrames += AUDIO_CHUNK;
      audio.node.port.postMessage(samples, [samples.buffer]);
    }
  }

  async function startAudio() {
    const Context = window.AudioContext || window.webkitAudioContext;
    const context = new Context({ sampleRate: RATE });
    status.audioContext = context;
    await context.audioWorklet.addModule('audio.js');
    const node = new AudioWorkletNode(context, 'resultro-output', {
      numberOfInputs: 0, numberOfOutputs: 1, outputChannelCount: [2] });
    node.connect(context.destination);
    await context.resume();
    audio = { context, node };
    node.port.onmessage = (event) => {
      feedAudio(event.data);
      // Hidden tabs get no animation frames; the output's clock goes on.
      if (status.state !== 'running' || !document.hidden) return;
      const now = performance.now();
      if (now >= hiddenDue) {
        hiddenDue = Math.max(hiddenDue + HIDDEN_FRAME_MS, now - HIDDEN_FRAME_MS);
        frame();
      }
    };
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

  async function start() {
    if (status.state !== 'ready' && status.state !== 'stopped') return;
    setState('starting', 'Starting…');
    stopRequested = false;
    showEnded = false;
    status.mixedFrames = 0;
    status.audioTap.fill(0);
    try {
      await startAudio();
      instance = await makeInstance();
    } catch (e) {
      audioStop();
      fail('The presentation could not start: ' + e.message);
      return;
    }
    setState('running');
    const module = instance;
    enter(() => module.callMain([]));
    if (status.state === 'running') {
      feedAudio(0);
      requestAnimationFrame(animate);
    }
  }

  async function startStill() {
    setState('still');
    instance = await makeInstance();
    const module = instance;
    stillStarted = performance.now();
    enter(() => module.callMain(['--still', still.fps, still.frame]));
  }

  function toggleFullscreen() {
    if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
    else if (document.documentElement.requestFullscreen) {
      document.documentElement.requestFullscreen().catch(() => {});
    }
  }

  function onKey(event) {
    if (IGNORED_KEYS.has(event.key) || event.ctrlKey || event.metaKey || event.altKey) return;
    if (event.key === 'f' || event.key === 'F') {
      if (status.state === 'running') toggleFullscreen();
      else if (!event.repeat) start();
      return;
    }
    if (event.repeat) return;
    event.preventDefault();
    if (status.state === 'running') stopRequested = true;
    else start();
  }

  async function load() {
    const missing = [];
    if (typeof WebAssembly !== 'object') missing.push('WebAssembly');
    else if (!WebAssembly.validate(SIMD_PROBE)) missing.push('WebAssembly SIMD');
    if (!still && !(window.AudioContext && window.AudioWorkletNode)) missing.push('Web Audio');
    if (missing.length) {
      fail('This presentation needs a browser with ' + missing.join(' and ') + '.');
      return;
    }
    // Up to ten hours in, as the program's own check has it.
    if (still && !(/^\d{1,4}$/.test(still.fps) && +still.fps >= 1 && +still.fps <= 1000 &&
                   /^\d{1,9}$/.test(still.frame) &&
                   Math.floor(still.frame * 1000 / still.fps) <= 36000000)) {
      fail('A still takes fps=N (1 to 1000) and frame=K, a frame at most ten hours in.');
      return;
    }
    fitCanvas();
    window.addEventListener('resize', fitCanvas);
    try {
      const response = await fetch('resultro.wasm');
      if (!response.ok) throw new Error('resultro.wasm: HTTP ' + response.status);
      wasmBinary = await response.arrayBuffer();
      const probe = await createResultro({ wasmBinary, noInitialRun: true, page: hooks });
      const title = probe.UTF8ToString(probe._web_show_title());
      document.title = title;
      overlay.querySelector('h1').textContent = title;
      const count = probe._web_data_file_count();
      for (let i = 0; i < count; i++) {
        const name = probe.UTF8ToString(probe._web_data_file_name(i));
        const reply = await fetch('data/' + name);
        if (!reply.ok) throw new Error('data/' + name + ': HTTP ' + reply.status);
        dataFiles.push({ name, bytes: new Uint8Array(await reply.arrayBuffer()) });
      }
    } catch (e) {
      fail('The presentation could not be loaded (' + e.message + ').');
      return;
    }
    if (still) {
      startStill();
      return;
    }
    setState('ready', 'Click or press a key to start.');
    document.addEventListener('keydown', onKey);
    overlay.addEventListener('click', start);
    canvas.addEventListener('dblclick', toggleFullscreen);
  }

  load();
})();
