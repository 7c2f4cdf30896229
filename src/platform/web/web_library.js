// The page's side of the web backend: the canvas, the clock, the tone, the page's focus, the
// program's sleep and the browser's storage of the settings file. The page (web/index.html)
// reads Module.brevanox to follow the game: frames shown, looks at the keyboard, saves
// stored, the screen that waits for keys.
mergeInto(LibraryManager.library, {
  $BrevanoxPage__deps: ['$FS', '$ERRNO_CODES'],
  $BrevanoxPage: {
    state: null,
    audio: null,
    sleeper: null,
    get: function() {
      if (!BrevanoxPage.state) {
        BrevanoxPage.state = Module['brevanox'] = {
          frames: 0, firstFrameMs: null, polls: 0, framePending: false,
          beeps: 0, stores: 0, storeFailures: 0, storing: false,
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
    // The element shown full screen: the one the page names (the page's stage around the
    // canvas, or the whole page with its buttons), else the canvas.
    toggleFullscreen: function() {
      var stage = (Module['fullscreenElement'] && Module['fullscreenElement']()) || Module['stage'] || Module['canvas'];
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
    // The files the page has read from storage or put there, each with the text it has there:
    // only their items are ever rewritten or removed, and only when the file changed. Any other
    // item (another page's, or one no file can be named after) is left as it is.
    known: Object.create(null),
    // A name the directory can hold as one file of its own: no folder, no "." or "..", no more
    // than a file name may have. An item named otherwise is not one of the page's files.
    fileName: function(key) {
      if (typeof key !== 'string' || key.indexOf(BrevanoxPage.storagePrefix) !== 0) return null;
      var name = key.slice(BrevanoxPage.storagePrefix.length);
      if (name === '' || name === '.' || name === '..' || name.length > 255 || /[\/\0]/.test(name)) return null;
      return name;
    },
    // A file's bytes as the characters 0 to 255.
    textOf: function(bytes) {
      var text = '';
      for (var i = 0; i < bytes.length; i += 4096)
        text += String.fromCharCode.apply(null, bytes.subarray(i, i + 4096));
      return text;
    },
    // Every file kept in storage, as { name, bytes }. An item that cannot be read is passed
    // over; a character above 255 (which the page never writes) keeps its low byte, and the
    // item is rewritten only once the file changes.
    readStorage: function() {
      var files = [];
      for (var i = 0; i < localStorage.length; ++i) {
        try {
          var name = BrevanoxPage.fileName(localStorage.key(i));
          if (name === null) continue;
          var text = localStorage.getItem(BrevanoxPage.storagePrefix + name);
          if (typeof text !== 'string') continue;
          var bytes = new Uint8Array(text.length);
          for (var j = 0; j < text.length; ++j) bytes[j] = text.charCodeAt(j) & 255;
          files.push({ name: name, bytes: bytes });
        } catch (e) {
          err('brevanox: a stored item could not be read: ' + e);
        }
      }
      return files;
    },
    // Writes each stored file into the directory; one the directory refuses is passed over.
    loadFiles: function(files) {
      files.forEach(function(file) {
        try {
          FS.writeFile(BrevanoxPage.directory + '/' + file.name, file.bytes);
          BrevanoxPage.known[file.name] = BrevanoxPage.textOf(file.bytes);
        } catch (e) {
          err('brevanox: the stored file "' + file.name + '" could not be read in: ' + e);
        }
      });
    },
    // Brings storage to the directory as it is now: the items of files gone go first (which
    // makes room), then each file whose bytes changed. Null when all is stored, else the error.
    store: function() {
      var state = BrevanoxPage.get();
      var directory = BrevanoxPage.directory;
      var prefix = BrevanoxPage.storagePrefix;
      try {
        var names = FS.readdir(directory).filter(function(name) {
          return name !== '.' && name !== '..' && FS.isFile(FS.stat(directory + '/' + name).mode);
        });
        Object.keys(BrevanoxPage.known).forEach(function(name) {
          if (names.indexOf(name) >= 0) return;
          localStorage.removeItem(prefix + name);
          delete BrevanoxPage.known[name];
        });
        names.forEach(function(name) {
          var text = BrevanoxPage.textOf(FS.readFile(directory + '/' + name));
          if (BrevanoxPage.known[name] === text) return;
          localStorage.setItem(prefix + name, text);
          BrevanoxPage.known[name] = text;
        });
        state.stores++;
        return null;
      } catch (e) {
        state.storeFailures++;
        err('brevanox: the settings file could not be stored: ' + e);
        return e;
      }
    },
    // A store that failed fails the file call that caused it, as a full disk fails the write:
    // the game sees its save fail and does what it does then. The page says why.
    storeOrFail: function() {
      var error = BrevanoxPage.store();
      if (!error) return;
      var full = error && (error.name === 'QuotaExceededError' || error.code === 22);
      BrevanoxPage.notice(full ? 'Not saved: the browser\'s storage is full'
                               : 'Not saved: the browser\'s storage cannot be written');
      throw new FS.ErrnoError(ERRNO_CODES.ENOSPC);
    },
    notice: function(text) {
      if (Module['onNotice']) Module['onNotice'](text);
    },
    watch: function(directory) {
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
        if (wrote && inside(path)) BrevanoxPage.storeOrFail();
        return result;
      };
      var rename = FS.rename;
      FS.rename = function(path, newPath) {
        var result = rename.apply(FS, arguments);
        if (inside(path) || inside(newPath)) BrevanoxPage.storeOrFail();
        return result;
      };
      // A file removed is let go of in storage as far as it can be; a removal never fails.
      var unlink = FS.unlink;
      FS.unlink = function(path) {
        var result = unlink.apply(FS, arguments);
        if (inside(path)) BrevanoxPage.store();
        return result;
      };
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
  // that kept them in IndexedDB (as the page once did) has them brought over once. Whatever
  // storage holds, the program starts: a storage that cannot be read at all is no storage.
  brevanox_web_load_saves__deps: ['$BrevanoxPage', '$FS', '$IDBFS', '$Asyncify'],
  brevanox_web_load_saves: function(directoryPointer) {
    var directory = UTF8ToString(directoryPointer);
    return Asyncify.handleSleep(function(wakeUp) {
      var files = [];
      try {
        FS.mkdir(directory);
      } catch (e) {
        err('brevanox: no directory for the stored files: ' + e);
        wakeUp();
        return;
      }
      BrevanoxPage.directory = directory;
      try {
        files = BrevanoxPage.readStorage();
      } catch (e) {
        err('brevanox: no stored files: ' + e);
      }
      BrevanoxPage.loadFiles(files);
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
