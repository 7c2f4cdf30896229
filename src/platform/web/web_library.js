// The page's side of the web backend: the canvas, the clock, the tone, the page's focus and
// the browser's storage of the settings file. The page (web/index.html) reads Module.brevanox
// to follow the game: frames shown, looks at the keyboard, saves stored.
mergeInto(LibraryManager.library, {
  $BrevanoxPage__deps: ['$FS'],
  $BrevanoxPage: {
    state: null,
    audio: null,
    get: function() {
      if (!BrevanoxPage.state) {
        BrevanoxPage.state = Module['brevanox'] = {
          frames: 0, firstFrameMs: null, polls: 0, framePending: false,
          beeps: 0, stores: 0, storing: false, storeAgain: false,
          hadFocus: document.hasFocus(), focused: document.hasFocus(),
          ended: false, status: null,
          toggleFullscreen: BrevanoxPage.toggleFullscreen,
        };
      }
      return BrevanoxPage.state;
    },
    // The element shown full screen: the page's stage around the canvas, else the canvas.
    toggleFullscreen: function() {
      var stage = Module['stage'] || Module['canvas'];
      if (document.fullscreenElement) {
        document.exitFullscreen().catch(function() {});
      } else if (stage.requestFullscreen) {
        stage.requestFullscreen().catch(function() {});
      }
    },
    // Every change under the directory is stored, one store at a time; a change during a
    // store is stored again after it.
    store: function() {
      var state = BrevanoxPage.get();
      if (state.storing) { state.storeAgain = true; return; }
      state.storing = true;
      FS.syncfs(false, function(error) {
        state.storing = false;
        if (error) err('brevanox: the settings file could not be stored: ' + error);
        else state.stores++;
        if (state.storeAgain) { state.storeAgain = false; BrevanoxPage.store(); }
      });
    },
    watch: function(directory) {
      var inside = function(path) { return typeof path === 'string' && path.indexOf(directory + '/') === 0; };
      var close = FS.close;
      FS.close = function(stream) {
        var path = stream.path;
        var wrote = (stream.flags & 3) !== 0;  // opened for writing
        var result = close.apply(FS, arguments);
        if (wrote && inside(path)) BrevanoxPage.store();
        return result;
      };
      // Paths arrive here made absolute by the file calls.
      ['rename', 'unlink'].forEach(function(name) {
        var original = FS[name];
        FS[name] = function(path, newPath) {
          var result = original.apply(FS, arguments);
          if (inside(path) || inside(newPath)) BrevanoxPage.store();
          return result;
        };
      });
    },
  },

  brevanox_web_init__deps: ['$BrevanoxPage'],
  brevanox_web_init: function() {
    var state = BrevanoxPage.get();
    window.addEventListener('focus', function() { state.hadFocus = true; state.focused = true; });
    window.addEventListener('blur', function() { state.focused = false; });
  },

  brevanox_web_held__deps: ['$BrevanoxPage'],
  brevanox_web_held: function() {
    var state = BrevanoxPage.get();
    return (document.hidden || (state.hadFocus && !state.focused)) ? 1 : 0;
  },

  brevanox_web_request_frame__deps: ['$BrevanoxPage'],
  brevanox_web_request_frame: function() {
    var state = BrevanoxPage.get();
    if (state.framePending) return;
    state.framePending = true;
    requestAnimationFrame(function() {
      state.framePending = false;
      Module['_brevanox_web_frame']();
    });
  },

  brevanox_web_present__deps: ['$BrevanoxPage'],
  brevanox_web_present: function(rgba, width, height, firstRow, lastRow, polls) {
    var state = BrevanoxPage.get();
    var canvas = Module['canvas'];
    if (canvas.width !== width || canvas.height !== height) {
      canvas.width = width;
      canvas.height = height;
    }
    var rows = lastRow - firstRow + 1;
    var bytes = new Uint8ClampedArray(HEAPU8.buffer, rgba + firstRow * width * 4, rows * width * 4);
    canvas.getContext('2d', { alpha: false }).putImageData(new ImageData(bytes, width, rows), 0, firstRow);
    if (state.frames++ === 0) state.firstFrameMs = performance.now();
    state.polls = polls;
  },

  brevanox_web_clock: function() {
    var now = new Date();
    return now.getHours() * 3600 + now.getMinutes() * 60 + now.getSeconds() + now.getMilliseconds() / 1000;
  },

  // About 0.2 s near 800 Hz. The audio device is woken only for the tone and put to rest
  // after it; a page without sound plays nothing and goes on.
  brevanox_web_beep__deps: ['$BrevanoxPage'],
  brevanox_web_beep: function() {
    var state = BrevanoxPage.get();
    state.beeps++;
    try {
      var Context = window.AudioContext || window.webkitAudioContext;
      if (!Context) return;
      var audio = BrevanoxPage.audio || (BrevanoxPage.audio = new Context());
      if (audio.state === 'suspended') audio.resume().catch(function() {});
      var tone = audio.createOscillator();
      var volume = audio.createGain();
      tone.type = 'square';
      tone.frequency.value = 800;
      volume.gain.value = 0.08;
      tone.connect(volume);
      volume.connect(audio.destination);
      tone.onended = function() { audio.suspend(); };
      tone.start();
      tone.stop(audio.currentTime + 0.2);
    } catch (e) {
    }
  },

  brevanox_web_toggle_fullscreen__deps: ['$BrevanoxPage'],
  brevanox_web_toggle_fullscreen: function() {
    BrevanoxPage.toggleFullscreen();
  },

  brevanox_web_load_saves__deps: ['$BrevanoxPage', '$FS', '$IDBFS', '$Asyncify'],
  brevanox_web_load_saves: function(directoryPointer) {
    var directory = UTF8ToString(directoryPointer);
    return Asyncify.handleSleep(function(wakeUp) {
      try {
        FS.mkdir(directory);
        FS.mount(IDBFS, {}, directory);
      } catch (e) {
        err('brevanox: no stored files: ' + e);
        wakeUp();
        return;
      }
      FS.syncfs(true, function(error) {
        if (error) err('brevanox: the stored files could not be read: ' + error);
        BrevanoxPage.watch(directory);
        wakeUp();
      });
    });
  },

  brevanox_web_ended__deps: ['$BrevanoxPage'],
  brevanox_web_ended: function(status) {
    var state = BrevanoxPage.get();
    state.ended = true;
    state.status = status;
    if (Module['onGameEnded']) Module['onGameEnded'](status);
  },
});
