// The viewer of runs (web/watch.html, /watch/ID): the game's own program plays a replay back in
// the page (src/app/web_watch.cpp), at its recorded pace, with pause, speeds from 1/4x to 16x
// and a bar to seek by (the run is played again from its start, as fast as it goes, up to the
// place asked for). Any .rep file can be opened from the disk.
var Module = (function () {
  'use strict';
  var MAX_BYTES = 64 << 20;
  var MAX_CHUNK = 1 << 20;  // no chunk of a replay inflates to more (docs/REPLAYS.md)
  var canvas = document.getElementById('screen');
  var progress = document.getElementById('progress');
  var timeText = document.getElementById('time');
  var speedText = document.getElementById('speed');
  var noticeLine = document.getElementById('watch-notice');
  var state = { started: false, atEnd: false, paused: false, speed: 1, dragging: false };
  var match = /^\/watch\/([0-9]{1,16})\/?$/.exec(location.pathname);
  var runId = match ? match[1] : new URLSearchParams(location.search).get('run');
  if (runId && !/^[0-9]{1,16}$/.test(runId)) runId = null;
  // A game being played (/live/ID): its stream followed as it grows.
  var liveMatch = /^\/live\/([0-9a-f]{16})\/?$/.exec(location.pathname);
  var liveId = liveMatch ? liveMatch[1] : null;

  // ---- the replay file, its chunks stored rather than packed (the page's reader takes those)
  function adler32(bytes) {
    var a = 1, b = 0;
    for (var i = 0; i < bytes.length; ++i) {
      a = (a + bytes[i]) % 65521;
      b = (b + a) % 65521;
    }
    return ((b << 16) | a) >>> 0;
  }
  function storedZlib(raw) {
    var blocks = Math.max(1, Math.ceil(raw.length / 65535));
    var out = new Uint8Array(2 + raw.length + 5 * blocks + 4);
    out[0] = 0x78; out[1] = 0x01;
    var at = 2, from = 0;
    for (var i = 0; i < blocks; ++i) {
      var size = Math.min(65535, raw.length - from);
      out[at++] = i === blocks - 1 ? 1 : 0;
      out[at++] = size & 255; out[at++] = size >> 8;
      out[at++] = ~size & 255; out[at++] = (~size >> 8) & 255;
      out.set(raw.subarray(from, from + size), at);
      at += size; from += size;
    }
    var check = adler32(raw);
    out[at++] = check >>> 24; out[at++] = (check >>> 16) & 255; out[at++] = (check >>> 8) & 255; out[at++] = check & 255;
    return out;
  }
  function inflate(chunk) {
    var reader = new Blob([chunk]).stream().pipeThrough(new DecompressionStream('deflate')).getReader();
    var parts = [], total = 0;
    var step = function () {
      return reader.read().then(function (got) {
        if (got.done) {
          var all = new Uint8Array(total), at = 0;
          parts.forEach(function (part) { all.set(part, at); at += part.length; });
          return all;
        }
        total += got.value.length;
        if (total > MAX_CHUNK) { reader.cancel(); throw new Error('a chunk of it unpacks to more than a replay holds'); }
        parts.push(got.value);
        return step();
      });
    };
    return step();
  }
  function varintBytes(value) {
    var out = [];
    while (value >= 128) { out.push((value % 128) | 128); value = Math.floor(value / 128); }
    out.push(value);
    return out;
  }
  // The same replay with each chunk inflated and stored again: the game reads it as it was.
  function repack(bytes) {
    var at = 0;
    var take = function (n) {
      if (at + n > bytes.length) throw new Error('it is cut short');
      var part = bytes.subarray(at, at + n);
      at += n;
      return part;
    };
    var varint = function () {
      var value = 0, scale = 1;
      for (var i = 0; i < 8; ++i) {
        var c = take(1)[0];
        value += (c & 127) * scale;
        if (!(c & 128)) return value;
        scale *= 128;
      }
      throw new Error('it is damaged');
    };
    if (bytes.length > MAX_BYTES) return Promise.reject(new Error('it is larger than any replay'));
    var magic = 'BREVANOX REPLAY\n';
    for (var i = 0; i < magic.length; ++i)
      if (bytes[i] !== magic.charCodeAt(i)) return Promise.reject(new Error('it is not a Brevanox replay'));
    var format;
    try {
      take(magic.length); format = varint(); take(varint()); take(varint());
    } catch (error) {
      return Promise.reject(error);
    }
    var parts = [bytes.subarray(0, at)];
    // A game's own run (format 2) holds the state it starts from before its chunks, packed the
    // same way: it is the first stream to store.
    var startsFromState = format >= 2;
    var next = function () {
      var length = varint();
      if (startsFromState) {
        startsFromState = false;
        if (length === 0) throw new Error('it is damaged');
        return inflate(take(length)).then(function (raw) {
          var stored = storedZlib(raw);
          parts.push(new Uint8Array(varintBytes(stored.length)), stored);
          return next();
        });
      }
      if (length === 0) {
        parts.push(new Uint8Array([0]));
        var size = parts.reduce(function (n, part) { return n + part.length; }, 0);
        var all = new Uint8Array(size), to = 0;
        parts.forEach(function (part) { all.set(part, to); to += part.length; });
        return Promise.resolve(all);
      }
      return inflate(take(length)).then(function (raw) {
        var stored = storedZlib(raw);
        parts.push(new Uint8Array(varintBytes(stored.length)), stored);
        return next();
      });
    };
    return Promise.resolve().then(next);
  }

  // ---- a live game: the stream's frames (docs/WORLD.md, "Live games") rebuild the run so far
  var live = { bytes: new Uint8Array(0), head: null, start: [], keys: [], chunks: [], file: null,
               fresh: false, caughtUp: false, over: false, source: null };
  function liveAdd(more) {
    var all = new Uint8Array(live.bytes.length + more.length);
    all.set(live.bytes); all.set(more, live.bytes.length);
    live.bytes = all;
    var at = live.parsed || 0;
    while (at < all.length) {
      var type = String.fromCharCode(all[at]), to = at + 1, length = 0, scale = 1;
      for (;;) {
        if (to >= all.length) return;
        var c = all[to++];
        length += (c & 127) * scale; scale *= 128;
        if (!(c & 128)) break;
      }
      if (to + length > all.length) return;
      var body = all.subarray(to, to + length);
      if (type === 'H') live.head = body;
      else if (type === 'S') live.start = [new Uint8Array(varintBytes(length)), body];
      else if (type === 'K') live.keys.push(body);
      else if (type === 'C') live.chunks.push(new Uint8Array(varintBytes(length)), body);
      else if (type === 'T') {
        var keyBytes = live.keys.reduce(function (n, k) { return n + k.length; }, 0);
        var parts = [live.head, new Uint8Array(varintBytes(keyBytes))].concat(live.keys, live.start,
          live.chunks, [new Uint8Array(varintBytes(length)), body, new Uint8Array([0])]);
        var size = parts.reduce(function (n, part) { return n + part.length; }, 0);
        var file = new Uint8Array(size), put = 0;
        parts.forEach(function (part) { file.set(part, put); put += part.length; });
        live.file = file;
        live.fresh = true;
      }
      at = to + length;
      live.parsed = at;
    }
  }
  // The run so far, once the viewer has played all it had: on from where it stands.
  function liveFollow() {
    if (!live.fresh || !state.atEnd || !Module._brevanox_watch_elapsed) return;
    live.fresh = false;
    var from = Module._brevanox_watch_elapsed();
    repack(live.file).then(function (file) {
      Module.FS.writeFile('/watch.rep', file);
      state.atEnd = false;
      // A place a little before where it stands: the program reads the file again and plays
      // it fast up to there, then goes on at the game's pace into what is new.
      Module._brevanox_watch_seek(Math.max(0, from - 0.05));
      press('Escape');
    });
  }
  function liveFacts() {
    return fetch('/api/v1/live/' + liveId).then(function (answer) { return answer.ok ? answer.json() : null; })
      .then(function (game) {
        if (!game) return null;
        document.getElementById('run-title').textContent = (game.name || 'A player') + ' (' + game.fingerprint + ')';
        document.getElementById('run-facts').textContent = (game.over ? 'Played ' : 'Playing now \u00b7 since ') +
          (game.started || '').replace('T', ' ').replace('Z', ' UTC') +
          (game.cut ? ' \u00b7 cut: ' + game.cut : '') + (game.run ? ' \u00b7 run ' + game.run : '');
        return game;
      }, function () { return null; });
  }
  function liveWatch(done) {
    liveFacts();
    var source = new EventSource('/api/v1/live/' + liveId + '/events');
    live.source = source;
    var started = false;
    source.onmessage = function (event) {
      var text = atob(event.data), more = new Uint8Array(text.length);
      for (var i = 0; i < text.length; ++i) more[i] = text.charCodeAt(i);
      liveAdd(more);
      if (!started && live.file) {
        started = true;
        live.fresh = false;
        load(live.file).then(function (good) { if (good) done(); else waitingForFile = done; });
      }
      liveFollow();
    };
    // The stream ends with its game: the hall says how it ended.
    source.onerror = function () {
      liveFacts().then(function (game) {
        if (!game || game.over) {
          source.close();
          live.over = true;
          if (state.atEnd && !live.fresh) noticeLine.textContent = 'The end of the game.';
          if (!started) { noticeLine.textContent = 'The game is not being played here (any more).'; waitingForFile = done; }
        }
      });
    };
  }

  // ---- the program's side
  function press(key) {
    if (!Module._brevanox_web_key) return;
    var room = Module._brevanox_web_key_room();
    Module.stringToUTF8(key, room, 64);
    Module._brevanox_web_key(room);
  }
  function clockText(seconds) {
    seconds = Math.max(0, Math.floor(seconds));
    var minutes = Math.floor(seconds / 60), rest = seconds % 60;
    return minutes + ':' + (rest < 10 ? '0' : '') + rest;
  }
  // The pause button shows what it will do: play while the run is paused, pause while it plays.
  var pauseButton = document.getElementById('pause');
  function showSpeed() {
    speedText.textContent = state.paused ? 'paused' : state.speed >= 1 ? state.speed + 'x' : '1/' + (1 / state.speed) + 'x';
    var will = state.paused ? 'Play' : 'Pause';
    pauseButton.textContent = state.paused ? '\u25b6' : '\u275a\u275a';
    pauseButton.setAttribute('aria-label', will);
    pauseButton.title = will;
  }
  // A file of several games: a mark on the seek bar where each begins (the bar's own ticks,
  // from a list of its values).
  function markGames() {
    state.marked = true;
    var old = document.getElementById('game-starts');
    if (old) old.remove();
    progress.removeAttribute('list');
    var games = Module._brevanox_watch_games(), length = Module._brevanox_watch_length();
    if (games < 2 || !(length > 0)) return;
    var list = document.createElement('datalist');
    list.id = 'game-starts';
    for (var i = 0; i < games; ++i) {
      var mark = document.createElement('option');
      mark.value = String(Math.round(1000 * Module._brevanox_watch_game_start(i) / length));
      mark.label = 'game ' + (i + 1);
      list.appendChild(mark);
    }
    progress.parentNode.insertBefore(list, progress.nextSibling);
    progress.setAttribute('list', 'game-starts');
  }
  function tick() {
    if (state.started && !state.marked && Module._brevanox_watch_games) markGames();
    if (state.started && Module._brevanox_watch_length) {
      var length = Module._brevanox_watch_length(), elapsed = Math.min(length, Module._brevanox_watch_elapsed());
      if (!state.dragging && length > 0) progress.value = Math.round(1000 * elapsed / length);
      if (!state.dragging) timeText.textContent = clockText(elapsed) + ' / ' + clockText(length);
    }
    if (liveId) liveFollow();
    setTimeout(tick, 250);
  }
  function seekTo(seconds) {
    if (!state.started) return;
    if (state.paused) { press(' '); state.paused = false; showSpeed(); }
    Module._brevanox_watch_seek(seconds);
    if (state.atEnd) press('Escape');  // the viewer holds the last screen: on to the place asked for
    state.atEnd = false;
  }
  function load(bytes) {
    return repack(bytes).then(function (file) {
      Module.FS.writeFile("/watch.rep", file);
      noticeLine.textContent = '';
      return true;
    }, function (error) {
      noticeLine.textContent = 'Not a run to watch: ' + error.message;
      return false;
    });
  }
  function showFacts(run) {
    var best = null;
    (run.games || []).forEach(function (game) { if (!best || game.score > best.score) best = game; });
    document.getElementById('run-title').textContent = (run.name || 'A player') + ' (' + run.fingerprint + ')';
    document.getElementById('run-facts').textContent =
      (best ? 'Score ' + best.score + ', level ' + best.level + ' \u00b7 ' : '') +
      (run.received || '').replace('T', ' ').replace('Z', ' UTC') + ' \u00b7 run ' + run.id +
      (run.status !== 'entered' ? ' (' + run.status + ')' : '');
  }

  document.getElementById('pause').addEventListener('click', function (event) {
    event.currentTarget.blur();
    press(' ');
    state.paused = !state.paused;
    showSpeed();
  });
  document.getElementById('faster').addEventListener('click', function (event) {
    event.currentTarget.blur();
    if (state.speed >= 16) return;
    press('+');
    state.speed *= 2;
    showSpeed();
  });
  document.getElementById('slower').addEventListener('click', function (event) {
    event.currentTarget.blur();
    if (state.speed <= 0.25) return;
    press('-');
    state.speed /= 2;
    showSpeed();
  });
  progress.addEventListener('input', function () {
    state.dragging = true;
    var length = Module._brevanox_watch_length ? Module._brevanox_watch_length() : 0;
    timeText.textContent = clockText(length * progress.value / 1000) + ' / ' + clockText(length);
  });
  progress.addEventListener('change', function () {
    state.dragging = false;
    var length = Module._brevanox_watch_length ? Module._brevanox_watch_length() : 0;
    seekTo(length * progress.value / 1000);
  });
  var waitingForFile = null;
  document.getElementById('file').addEventListener('change', function (event) {
    var file = event.target.files[0];
    event.target.blur();
    if (!file) return;
    if (file.size > MAX_BYTES) { noticeLine.textContent = 'Not a run to watch: it is larger than any replay'; return; }
    file.arrayBuffer().then(function (buffer) { return load(new Uint8Array(buffer)); }).then(function (good) {
      if (!good) return;
      document.getElementById('run-title').textContent = file.name;
      document.getElementById('run-facts').textContent = 'A replay opened from the disk';
      state.speed = 1; state.paused = false; showSpeed();
      if (waitingForFile) {
        var go = waitingForFile;
        waitingForFile = null;
        go();
      } else {
        Module._brevanox_watch_restart();
        press('Escape');
      }
    });
  });
  tick();

  return {
    canvas: canvas,
    stage: document.getElementById('stage'),
    print: function (text) { console.log(text); },
    printErr: function (text) { console.warn(text); },
    onWatchTitle: function (title) {
      var speed = /(\d+)x$|1\/(\d+)x$/.exec(title);
      if (speed) state.speed = speed[1] ? Number(speed[1]) : 1 / Number(speed[2]);
      else if (title === 'Brevanox replay') state.speed = 1;
      state.paused = / \(paused\)$/.test(title);
      showSpeed();
    },
    onWatchState: function (code, message) {
      // A live game: caught up from its start as fast as it goes, then followed a couple of
      // seconds behind its player.
      if (liveId && code === 0 && !live.caughtUp && Module._brevanox_watch_length) {
        live.caughtUp = true;
        var behind = Module._brevanox_watch_length() - 2;
        if (behind > 0) setTimeout(function () { Module._brevanox_watch_seek(behind); }, 0);
      }
      if (liveId && code === 1 && (!live.over || live.fresh)) {
        state.started = true;
        state.atEnd = true;
        noticeLine.textContent = 'Live: waiting for the next moves...';
        liveFollow();
        return;
      }
      state.started = true;
      if (code === 0) state.marked = false;  // the file read again: its games marked again
      state.atEnd = code === 1;
      Module.watchEnded = code === 1;
      // A live game reaches here at its end only once the hall has said it is over.
      if (code === 1) noticeLine.textContent = liveId ? 'The end of the game.' : 'The end of the run.';
      else if (code === 0) noticeLine.textContent = '';
      else noticeLine.textContent = (code === 2 ? 'Not a run to watch: ' : 'The run does not play back: ') + message;
    },
    preRun: [function () {
      addRunDependency('watch');
      var done = function () { removeRunDependency('watch'); };
      if (liveId) { liveWatch(done); return; }
      if (!runId) { waitingForFile = done; return; }
      fetch('/api/v1/runs/' + runId).then(function (answer) { return answer.ok ? answer.json() : null; })
        .then(function (run) { if (run) showFacts(run); }, function () {});
      fetch('/runs/' + runId + '.rep').then(function (answer) {
        if (!answer.ok) throw new Error('the server has no run ' + runId + ' (' + answer.status + ')');
        return answer.arrayBuffer();
      }).then(function (buffer) { return load(new Uint8Array(buffer)); }).then(function (good) {
        if (good) done(); else waitingForFile = done;
      }, function (error) {
        noticeLine.textContent = 'Not a run to watch: ' + error.message;
        waitingForFile = done;
      });
    }],
  };
})();
