// The page's worker: the game runs here, off the page's main thread, and draws straight on the
// canvas that the page hands over (an OffscreenCanvas), so that the page's own thread only passes
// on its events. The page's messages are taken in the order they came once the game has loaded;
// what the game has to tell goes back as messages. Built into plummet.js ahead of the game's own
// code (emcc --pre-js), so the worker is one file.
'use strict';

// Page to worker:
//   { type: 'wasm', module }           the game's code compiled (a WebAssembly.Module), or null:
//                                      fetch plummet.wasm here; taken at once, ahead of the rest
//   { type: 'canvas', canvas, trace, latency }  the canvas to draw on (null: send the page what
//                                      to draw); trace: send every frame shown; latency: keep
//                                      the latency trace (below)
//   { type: 'tally', counts }          [jumps, landings, landings in a row] from earlier visits
//   { type: 'waitForPlayer', waiting } the next run starts held, until waiting is false
//   { type: 'play', script }           a new game (script null) or the replay of a script
//   { type: 'check', script }          check a shared jump's script (a worker of its own, with no
//                                      canvas): what it shows and how long it is
//   { type: 'replayLength', length }   the replay's length (ms), once its check has found it
//   { type: 'key', code, key, modifiers, at, handled }  a key-down on the canvas (modifiers:
//                                      1 Shift, 2 Ctrl, 4 Alt, 8 Meta); with the latency trace,
//                                      the event's time and its handler's (ms since the epoch)
//   { type: 'touch', held }            the touch buttons held (a bit per control)
//   { type: 'pad', slot, buttons, stickX }  a gamepad's change (buttons -1: none in the slot)
//   { type: 'pause' }                  the Pause button
//   { type: 'repaint' }                the page's own canvas lost its pixels: the next frame whole
//   { type: 'hidden', hidden, at }     the page hidden or shown, frozen or resumed, at the time
//   { type: 'frozen', frozen, at }     at (ms since the epoch, as performance.timeOrigin counts)
//   { type: 'replay', command }        a replay control: 1 play or pause, 2 a frame forward,
//                                      3 a frame back, 4 5 s forward, 5 5 s back, 6 faster,
//                                      7 slower, 8 the first frame, 9 the end
//   { type: 'seek', at }               a replay moved to the moment, in ms (the slider)
// Worker to page:
//   { type: 'noCanvas' }               the canvas cannot be drawn on here: no run starts
//   { type: 'draw', parts }            what to draw on the page's own canvas: [{ x, y, width,
//                                      height, pixels (RGBA) }], or [{ fill: true, ... }] (black)
//   { type: 'firstPicture' }           the first frame is on the canvas
//   { type: 'frame', pixels }          a frame as the canvas holds it (RGBA), when traced
//   { type: 'refused', error }         the script does not read; a new game starts instead
//   { type: 'ended', outcome, tally, tallyText, recording }  a run has ended
//   { type: 'replayPosition', at, length, frame, speed, paused }  where a replay stands (ms;
//                                      speed: the pace as a power of two)
//   { type: 'checked', error, departs, length }  the check of a script: why it does not read
//                                      (or ''), how its replay departs from what it says (or ''),
//                                      its length in ms
//   { type: 'abort', what }            the game stopped on an error
// The latency trace, for the measurements (tests/web/measure_latency.mjs), which read it here as
// self.plummetLatency: each key-down the game was given ({ key: [at, handled, taken, entries] })
// and each frame shown ({ frame: [shown, entries] }), in their order, with the times in ms since
// the epoch and the key queue's entries after each. The game reads its queue only between waits,
// and shows the frame it then drew before it waits again: the first frame with fewer entries
// than before is the first to show what the game did with the keys it read.
const plummetWorker = (() => {
  let loaded = false;
  let canDraw = false;
  let trace = false;
  let latency = null;
  const kMaxLatencyRecords = 1 << 20;
  const noteLatency = (record) => {
    if (latency !== null && latency.length < kMaxLatencyRecords) latency.push(record);
  };
  const epochMs = () => performance.timeOrigin + performance.now();
  let firstPictureShown = false;
  const waiting = [];
  let moduleGiven = null;
  const moduleFromPage = new Promise((resolve) => { moduleGiven = resolve; });

  const post = (message, transfer = []) => self.postMessage(message, transfer);
  // Calls use with the text as a C string in the game's memory.
  // The text as UTF-8 in the game's memory, and its length in bytes: a NUL in it reaches the
  // game as the byte it is.
  const withText = (text, use) => {
    const size = Module.lengthBytesUTF8(text) + 1;
    const pointer = Module._malloc(size);
    Module.stringToUTF8(text, pointer, size);
    try {
      return use(pointer, size - 1);
    } finally {
      Module._free(pointer);
    }
  };
  // For a browser that cannot hand its canvas over: a stand-in for an OffscreenCanvas and its
  // context that keeps what the game puts, for the page to draw.
  const kWidth = 640;
  const kHeight = 350;
  const relayCanvas = () => {
    const parts = [];
    const context = {
      fillStyle: '#000',
      fillRect: (x, y, width, height) => parts.push({ fill: true, x, y, width, height }),
      putImageData: (image, dx, dy, x = 0, y = 0, width = image.width, height = image.height) => {
        const pixels = new Uint8ClampedArray(width * height * 4);
        for (let row = 0; row < height; ++row) {
          const from = ((y + row) * image.width + x) * 4;
          pixels.set(image.data.subarray(from, from + width * 4), row * width * 4);
        }
        parts.push({ x: dx + x, y: dy + y, width, height, pixels });
      },
      taken: () => parts.splice(0),
    };
    const canvas = { width: kWidth, height: kHeight, getContext: () => context };
    context.canvas = canvas;
    return canvas;
  };
  // Where the worker has no ImageData, a plain one (the stand-in reads no more of it).
  if (typeof self.ImageData === 'undefined') {
    self.ImageData = function ImageData(data, width, height) {
      this.data = data;
      this.width = width;
      this.height = height;
    };
  }

  // The page's time in this worker's clock (emscripten_get_now's), in milliseconds.
  const workerMs = (at) => at - performance.timeOrigin;

  const take = {
    // A browser whose OffscreenCanvas has no 2D context in a worker cannot show the game.
    canvas: ({ canvas, trace: traced, latency: timed }) => {
      if (timed === true) latency = self.plummetLatency = [];
      if (canvas === null) {
        canDraw = true;
        Module.canvas = relayCanvas();
        return;
      }
      canDraw = typeof canvas.getContext === 'function' && canvas.getContext('2d', { alpha: false }) !== null;
      if (!canDraw) {
        post({ type: 'noCanvas' });
        return;
      }
      Module.canvas = canvas;
      trace = traced === true;
    },
    tally: ({ counts }) => Module._plummet_set_tally(counts[0], counts[1], counts[2]),
    waitForPlayer: ({ waiting: held }) => Module._plummet_wait_for_player(held ? 1 : 0),
    play: ({ script }) => {
      if (!canDraw) return;
      if (typeof script === 'string') {
        // A replay that starts returns here at its first wait, with no error.
        withText(script, (text, length) => Module._plummet_start_replay(text, length));
        const error = Module.UTF8ToString(Module._plummet_replay_error());
        if (error === '') return;
        post({ type: 'refused', error });
      }
      Module._plummet_start();
    },
    check: ({ script }) => {
      withText(String(script), (text, length) => Module._plummet_check_link(text, length));
      post({
        type: 'checked',
        error: Module.UTF8ToString(Module._plummet_replay_error()),
        departs: Module.UTF8ToString(Module._plummet_replay_check()),
        length: Module._plummet_link_length_ms(),
      });
    },
    replayLength: ({ length }) => Module._plummet_replay_length(Number(length)),
    key: ({ code, key, modifiers, at, handled }) => {
      const taken = epochMs();
      withText(String(code), (codeText) => withText(String(key), (keyText) =>
        Module._plummet_key(codeText, keyText, modifiers | 0)));
      noteLatency({ key: [Number(at), Number(handled), taken, Module._plummet_queued_keys()] });
    },
    touch: ({ held }) => Module._plummet_touch(held | 0),
    pad: ({ slot, buttons, stickX }) => Module._plummet_pad(slot | 0, buttons | 0, Number(stickX) || 0),
    pause: () => Module._plummet_pause(),
    replay: ({ command }) => Module._plummet_replay_command(command | 0),
    seek: ({ at }) => Module._plummet_replay_seek(Number(at)),
    repaint: () => { Module.plummetRepaint = true; },
    hidden: ({ hidden, at }) => Module._plummet_page_hidden(hidden ? 1 : 0, workerMs(at)),
    frozen: ({ frozen, at }) => Module._plummet_page_frozen(frozen ? 1 : 0, workerMs(at)),
  };
  const handle = (message) => {
    const handler = message ? take[message.type] : undefined;
    if (handler) handler(message);
  };

  self.onmessage = (event) => {
    if (event.data && event.data.type === 'wasm') moduleGiven(event.data.module || null);
    else if (loaded) handle(event.data);
    else waiting.push(event.data);
  };

  // The game's code: the page's compiled module, or plummet.wasm fetched and compiled here.
  const instantiate = (imports, done) => {
    moduleFromPage
      .then((module) => (module
        ? WebAssembly.instantiate(module, imports).then((instance) => done(instance, module))
        : fetch('plummet.wasm').then((response) => response.arrayBuffer())
          .then((bytes) => WebAssembly.instantiate(bytes, imports))
          .then((made) => done(made.instance, made.module))))
      .catch((error) => post({ type: 'abort', what: `its code did not load (${error})` }));
    return {};
  };

  return {
    instantiate,
    loaded: () => {
      loaded = true;
      for (const message of waiting.splice(0)) handle(message);
    },
    frameShown: (context) => {
      noteLatency({ frame: [epochMs(), Module._plummet_queued_keys()] });
      if (context.taken) {
        const parts = context.taken();
        post({ type: 'draw', parts }, parts.filter((part) => part.pixels).map((part) => part.pixels.buffer));
      }
      if (!firstPictureShown) {
        firstPictureShown = true;
        post({ type: 'firstPicture' });
      }
      if (trace && !context.taken) {
        const pixels = context.getImageData(0, 0, context.canvas.width, context.canvas.height).data;
        post({ type: 'frame', pixels }, [pixels.buffer]);
      }
    },
    runEnded: () => post({
      type: 'ended',
      outcome: Module.UTF8ToString(Module._plummet_outcome()),
      tally: Module.UTF8ToString(Module._plummet_tally()),
      tallyText: Module.UTF8ToString(Module._plummet_tally_text()),
      recording: Module.UTF8ToString(Module._plummet_recording()),
    }),
    abort: (what) => post({ type: 'abort', what: String(what) }),
    replayPosition: (at, length, frame, speed, paused) =>
      post({ type: 'replayPosition', at, length, frame, speed, paused }),
  };
})();

Module.instantiateWasm = plummetWorker.instantiate;
Module.onRuntimeInitialized = plummetWorker.loaded;
Module.onFrameShown = plummetWorker.frameShown;
Module.onRunEnded = plummetWorker.runEnded;
Module.onReplayPosition = plummetWorker.replayPosition;
Module.onAbort = plummetWorker.abort;
