// The page's side of the web backend: the canvas, the clock, the tone, the page's focus, the
// program's sleep and the browser's storage of the settings file. The page (web/index.html)
// reads Module.brevanox to follow the game: frames shown, looks at the keyboard, saves
// stored, the screen that waits for keys.
mergeInto(LibraryManager.library, {
  $BrevanoxPage__deps: ['$FS'],
  $BrevanoxPage: {
    state: null,
    audio: null,
    sleeper: null,
    get: function() {
      if (!BrevanoxPage.state) {
        BrevanoxPage.state = Module['brevanox'] = {
          frames: 0, firstFrameMs: null, polls: 0, framePending: false,
          beeps: 0, stores: 0, storing: false,
          // resting: the program sleeps until a key (or the page's focus or visibility)
          // wakes it; rests counts those sleeps.
          resting: false, rests: 0, waiting: 'menu',
          hadFocus: document.hasFocus(), focused: document.hasFocus(),
          ended: false, status: null,
          toggleFullscreen: BrevanoxPage.toggleFullscreen,
        };
      }
      return BrevanoxPage.state;
    },
    // Ends the program's sleep, once the page's event in hand has been dealt with.
    wake: function() {
      var sleeper = BrevanoxPage.sleeper;
      if (!sleeper) return;
      BrevanoxPage.sleeper = null;
      BrevanoxPage.get().resting = false;
      queueMicrotask(sleeper);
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
    // The files of the save directory live in localStorage, one item a file, its bytes as
    // the characters 0 to 255. A write there is done when the call returns, so a save made as
    // the page goes away is kept.
    storagePrefix: 'brevanox file ',
    directory: null,
    readStorage: function() {
      var files = [];
      for (var i = 0; i < localStorage.length; ++i) {
        var key = localStorage.key(i);
        if (key.indexOf(BrevanoxPage.storagePrefix) !== 0) continue;
        var text = localStorage.getItem(key);
        var bytes = new Uint8Array(text.length);
        for (var j = 0; j < text.length; ++j) bytes[j] = text.charCodeAt(j) & 255;
        files.push({ name: key.slice(BrevanoxPage.storagePrefix.length), bytes: bytes });
      }
      return files;
    },
    // Stores every file of the directory as it is now, and forgets the items of files gone.
    store: function() {
      var state = BrevanoxPage.get();
      var directory = BrevanoxPage.directory;
      try {
        var names = FS.readdir(directory).filter(function(name) {
          return name !== '.' && name !== '..' && FS.isFile(FS.stat(directory + '/' + name).mode);
        });
        names.forEach(function(name) {
          var bytes = FS.readFile(directory + '/' + name);
          var text = '';
          for (var i = 0; i < bytes.length; i += 4096)
            text += String.fromCharCode.apply(null, bytes.subarray(i, i + 4096));
          localStorage.setItem(BrevanoxPage.storagePrefix + name, text);
        });
        BrevanoxPage.readStorage().forEach(function(file) {
          if (names.indexOf(file.name) < 0) localStorage.removeItem(BrevanoxPage.storagePrefix + file.name);
        });
        state.stores++;
      } catch (e) {
        err('brevanox: the settings file could not be stored: ' + e);
      }
    },
    watch: function(directory) {
      BrevanoxPage.directory = directory;
      // Some file calls give paths as the program wrote them, relative to the current directory.
      var inside = function(path) {
        if (typeof path !== 'string') return false;
        if (path.charAt(0) !== '/') path = FS.cwd() + '/' + path;
        return path.indexOf(directory + '/') === 0;
      };
      var close = FS.close;
      FS.close = function(stream) {
        var path = stream.path;
        var wrote = (stream.flags & 3) !== 0;  // opened for writing
        var result = close.apply(FS, arguments);
        if (wrote && inside(path)) BrevanoxPage.store();
        return result;
      };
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
    window.addEventListener('focus', function() { state.hadFocus = true; state.focused = true; BrevanoxPage.wake(); });
    window.addEventListener('blur', function() { state.focused = false; BrevanoxPage.wake(); });
    document.addEventListener('visibilitychange', BrevanoxPage.wake);
  },

  brevanox_web_sleep__deps: ['$BrevanoxPage', '$Asyncify'],
  brevanox_web_sleep: function(ms) {
    return Asyncify.handleSleep(function(wakeUp) {
      var state = BrevanoxPage.get();
      var timer = 0;
      var done = false;
      var finish = function() {
        if (done) return;
        done = true;
        if (timer) clearTimeout(timer);
        if (BrevanoxPage.sleeper === finish) BrevanoxPage.sleeper = null;
        state.resting = false;
        wakeUp();
      };
      BrevanoxPage.sleeper = finish;
      if (ms >= 0) {
        timer = setTimeout(finish, ms);
      } else {
        state.resting = true;
        state.rests++;
      }
    });
  },

  brevanox_web_wake__deps: ['$BrevanoxPage'],
  brevanox_web_wake: function() {
    BrevanoxPage.wake();
  },

  brevanox_web_waiting_changed__deps: ['$BrevanoxPage'],
  brevanox_web_waiting_changed: function(name) {
    var state = BrevanoxPage.get();
    state.waiting = UTF8ToString(name);
    if (Module['onWaiting']) Module['onWaiting'](state.waiting);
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
  brevanox_web_present: function(rgba, width, height, rects, count, polls) {
    var state = BrevanoxPage.get();
    var canvas = Module['canvas'];
    if (canvas.width !== width || canvas.height !== height) {
      canvas.width = width;
      canvas.height = height;
    }
    var picture = new ImageData(new Uint8ClampedArray(HEAPU8.buffer, rgba, width * height * 4), width, height);
    var context = canvas.getContext('2d', { alpha: false });
    for (var i = 0; i < count; ++i) {
      var r = (rects >> 2) + 4 * i;
      context.putImageData(picture, 0, 0, HEAP32[r], HEAP32[r + 1], HEAP32[r + 2], HEAP32[r + 3]);
    }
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

  // The stored files are written into the directory before the program reads it. A browser
  // that kept them in IndexedDB (as the page once did) has them brought over once.
  brevanox_web_load_saves__deps: ['$BrevanoxPage', '$FS', '$IDBFS', '$Asyncify'],
  brevanox_web_load_saves: function(directoryPointer) {
    var directory = UTF8ToString(directoryPointer);
    return Asyncify.handleSleep(function(wakeUp) {
      var files = [];
      try {
        FS.mkdir(directory);
        files = BrevanoxPage.readStorage();
      } catch (e) {
        err('brevanox: no stored files: ' + e);
        wakeUp();
        return;
      }
      files.forEach(function(file) { FS.writeFile(directory + '/' + file.name, file.bytes); });
      BrevanoxPage.watch(directory);
      if (files.length > 0 || typeof indexedDB === 'undefined') {
        wakeUp();
        return;
      }
      var old = directory + '-indexeddb';
      try {
        FS.mkdir(old);
        FS.mount(IDBFS, {}, old);
      } catch (e) {
        wakeUp();
        return;
      }
      FS.syncfs(true, function(error) {
        try {
          if (!error) {
            FS.readdir(old).forEach(function(name) {
              if (FS.isFile(FS.stat(old + '/' + name).mode))
                FS.writeFile(directory + '/' + name, FS.readFile(old + '/' + name));
            });
          }
          BrevanoxPage.store();
        } catch (e) {
          err('brevanox: the files kept in IndexedDB could not be read: ' + e);
        }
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
