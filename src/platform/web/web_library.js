// The imports the browser platform's C++ side calls. Each hands over to
// the page (Module.page, set by page.js), which owns the canvas, the
// audio output and the pacing of frames.
mergeInto(LibraryManager.library, {
  web_display_open: function(title) {
    return Module.page.open(UTF8ToString(title)) ? 1 : 0;
  },

  // rgba: 320 x 240 pixels, bytes R, G, B, A.
  web_display_show: function(rgba) {
    Module.page.show(HEAPU8, rgba);
  },

  web_display_close: function() {
    Module.page.close();
  },

  // Sleeps until the page's next frame; the result is 1 when a key asked
  // the show to stop meanwhile.
  web_wait_frame__deps: ['$Asyncify'],
  web_wait_frame: function() {
    return Asyncify.handleSleep(function(wakeUp) {
      Module.page.waitFrame(function() {
        wakeUp(Module.page.takeStop() ? 1 : 0);
      });
    });
  },

  // Lets the page's event loop run once, so a long still stays responsive.
  web_yield__deps: ['$Asyncify'],
  web_yield: function() {
    Asyncify.handleSleep(function(wakeUp) {
      Module.page.soon(wakeUp);
    });
  },

  // lines: the texts on screen, one a line, in reading order.
  web_screen_text: function(lines) {
    Module.page.screenText(UTF8ToString(lines));
  },

  // 0 when the viewer cancelled the still.
  web_still_progress: function(done, total) {
    return Module.page.stillProgress(done, total) ? 1 : 0;
  },

  // The show's clock in ms: where the sound the viewer hears has got.
  web_page_clock: function() {
    return Module.page.clock();
  },

  // The frames before the start are done (frames of them, at 60 fps).
  web_live_begin: function(frames) {
    Module.page.liveBegin(frames);
  },

  web_audio_running: function() {
    return Module.page.audioRunning() ? 1 : 0;
  },

  web_audio_stop: function() {
    Module.page.audioStop();
  },
});
