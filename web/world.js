// The page's link to the world hall of fame (docs/WORLD.md). Off at first; while its switch is
// on, each finished game's run (the recorder in the game records every game) is kept in this
// browser's storage and sent, signed with the player's key (Ed25519, made here and kept here),
// with the name beside the switch. A ticket is taken ahead; as a game of the default rules
// begins, the page starts it and the hall's answer brings the game's chance ("Dealing..." for
// that moment): that game is ranked. A game of other rules takes no ticket and goes unranked to
// the board of its rules. Without a network the runs wait, and go when it comes back (after a
// reload too).
(function () {
  'use strict';

  var SETTINGS = 'brevanox-world';
  var WAIT_FOR_VERDICT_MS = 30000;
  // How long a game waits for its chance as it begins; no answer by then, and it is unranked.
  var DEAL_MS = 3000;
  // A run whose game's end never reached the hall goes with its ticket only this soon after
  // that end (the run itself then stands for it); later, unranked, as its time has passed.
  var TICKET_FRESH_MS = 1000;

  // The name as the hall takes it (the window keeps the same rule): a name with a control
  // character is not taken at all; every Unicode space is a plain one, and the spaces at its
  // ends are trimmed (a name of spaces alone is no name: the runs go as PLAYER).
  function playerName(text) {
    if (/[\u0000-\u001f\u007f-\u009f]/.test(text)) return null;
    return text.replace(/[\u00a0\u1680\u2000-\u200a\u202f\u205f\u3000]/g, ' ')
      .replace(/^ +| +$/g, '').slice(0, 21).replace(/ +$/, '');
  }
  var settings = { on: false, address: '', name: '' };
  try {
    var stored = JSON.parse(localStorage.getItem(SETTINGS) || '{}');
    settings.on = stored.on === true;
    settings.address = typeof stored.address === 'string' ? stored.address : '';
    settings.name = (typeof stored.name === 'string' && playerName(stored.name)) || '';
  } catch (e) {}
  function remember() {
    try { localStorage.setItem(SETTINGS, JSON.stringify(settings)); } catch (e) {}
  }

  // ---- the page's controls, outside the picture
  var section = document.createElement('section');
  section.id = 'world';
  section.setAttribute('aria-label', 'World hall of fame');
  // One line while the switch is off; the name, the address and what today's challenge is
  // come with the switch.
  section.style.cssText = 'padding: 2px 8px; font-size: 14px;';
  section.innerHTML =
    '<label><input type="checkbox" id="world-on"> World hall of fame</label> ' +
    '<button id="world-today" type="button">Today\'s challenge</button> ' +
    '<a href="/hall">World list</a> <span id="world-notice" role="status" aria-live="polite"></span>' +
    ' <span id="world-next" role="status" aria-live="polite"></span>' +
    '<div id="world-more" hidden>' +
    '<input id="world-name" maxlength="21" placeholder="Your name" aria-label="Your name"> ' +
    '<input id="world-address" placeholder="" aria-label="Server address"> ' +
    '<p id="world-about">Today\'s challenge: every game of the day (UTC) starts from the same ' +
    'well and the same first two blocks. After that the level pictures draw from the same ' +
    'chance as the blocks, at a pace set by time, so two games part ways.</p></div>';
  (document.querySelector('main') || document.body).insertAdjacentElement('afterend', section);
  var box = section.querySelector('#world-on');
  var nameField = section.querySelector('#world-name');
  var addressField = section.querySelector('#world-address');
  var noticeLine = section.querySelector('#world-notice');
  var nextLine = section.querySelector('#world-next');
  addressField.placeholder = location.origin;
  var more = section.querySelector('#world-more');
  box.checked = settings.on;
  more.hidden = !settings.on;
  nameField.value = settings.name;
  addressField.value = settings.address;
  // Typing into these fields must not reach the game.
  [nameField, addressField].forEach(function (field) {
    ['keydown', 'keyup', 'keypress'].forEach(function (type) {
      field.addEventListener(type, function (event) { event.stopPropagation(); });
    });
  });

  function notice(text) { noticeLine.textContent = text; }
  // What the next game will be, said before it starts; and the page's title while a game waits
  // for its chance.
  var defaultRules = Module.brevanoxDefaultRules !== 0;
  function sayNext() {
    nextLine.textContent = !settings.on ? '' : defaultRules ? '' :
      'The rules are not the default ones: the next game takes no ticket and goes unranked ' +
      'to the board of its rules.';
  }
  var pageTitle = document.title;
  function dealing(on) {
    document.title = on ? pageTitle + ' - Dealing...' : pageTitle;
    if (on) notice('Dealing...');
  }
  function base() {
    var address = (settings.address || location.origin).replace(/\/+$/, '');
    return /^https?:\/\/[^\s/@]+(\/[^\s]*)?$/.test(address) ? address : location.origin;
  }

  // ---- storage: the player's key and the runs waiting (IndexedDB)
  var database = null;
  function openDatabase() {
    if (database) return database;
    database = new Promise(function (resolve, reject) {
      var request = indexedDB.open('brevanox-world', 1);
      request.onupgradeneeded = function () {
        request.result.createObjectStore('keys');
        request.result.createObjectStore('outbox', { autoIncrement: true });
      };
      request.onsuccess = function () { resolve(request.result); };
      request.onerror = function () { reject(request.error); };
    });
    return database;
  }
  function store(name, mode, work) {
    return openDatabase().then(function (db) {
      return new Promise(function (resolve, reject) {
        var transaction = db.transaction(name, mode);
        var result = work(transaction.objectStore(name));
        transaction.oncomplete = function () { resolve(result && result.result); };
        transaction.onerror = function () { reject(transaction.error); };
      });
    });
  }
  function waitingRuns() {
    return openDatabase().then(function (db) {
      return new Promise(function (resolve, reject) {
        var runs = [];
        var cursor = db.transaction('outbox').objectStore('outbox').openCursor();
        cursor.onsuccess = function () {
          var at = cursor.result;
          if (!at) return resolve(runs);
          runs.push({ key: at.key, run: at.value });
          at.continue();
        };
        cursor.onerror = function () { reject(cursor.error); };
      });
    });
  }

  function playerKey() {
    return store('keys', 'readonly', function (keys) { return keys.get('player'); }).then(function (key) {
      if (key) return key;
      return crypto.subtle.generateKey({ name: 'Ed25519' }, false, ['sign', 'verify']).then(function (pair) {
        return store('keys', 'readwrite', function (keys) { keys.put(pair, 'player'); }).then(function () {
          return pair;
        });
      });
    });
  }

  function base64url(buffer) {
    var bytes = new Uint8Array(buffer), text = '';
    for (var i = 0; i < bytes.length; ++i) text += String.fromCharCode(bytes[i]);
    return btoa(text).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
  }
  function percentEncoded(name) {
    return encodeURIComponent(name).replace(/[!'()*]/g, function (c) {
      return '%' + c.charCodeAt(0).toString(16).toUpperCase();
    });
  }
  function ordinal(n) {
    var tens = n % 100, ones = n % 10;
    return n + (tens >= 11 && tens <= 13 ? 'th' : ones === 1 ? 'st' : ones === 2 ? 'nd' : ones === 3 ? 'rd' : 'th');
  }
  function reasonOf(answer) {
    return answer.json().then(function (body) { return body.error || body.reason || 'the server answered ' + answer.status; },
                              function () { return 'the server answered ' + answer.status; });
  }

  // ---- the run's chunks packed: the page's build has no zlib, so its replay's chunks are
  // stored, not packed (ten to twenty times the size). Before a run is kept or sent each chunk
  // goes through the browser's own deflate (a zlib stream, which any inflater reads), so that a
  // run costs the storage, the network and the server what a window's run does.
  function readVarint(bytes, at) {
    var value = 0, scale = 1, b;
    do {
      if (at.i >= bytes.length || scale > 1e15) throw new Error('not a whole replay');
      b = bytes[at.i++];
      value += (b & 127) * scale;
      scale *= 128;
    } while (b & 128);
    return value;
  }
  function varintBytes(value) {
    var out = [];
    do {
      var low = value % 128;
      value = Math.floor(value / 128);
      out.push(value > 0 ? low | 128 : low);
    } while (value > 0);
    return new Uint8Array(out);
  }
  function deflated(chunk) {
    var packed = new Blob([chunk]).stream().pipeThrough(new DecompressionStream('deflate'))
        .pipeThrough(new CompressionStream('deflate'));
    return new Response(packed).arrayBuffer();
  }
  function packRun(buffer) {
    if (typeof CompressionStream !== 'function' || typeof DecompressionStream !== 'function')
      return Promise.resolve(buffer);
    var bytes = new Uint8Array(buffer), at = { i: 16 }, chunks = [], head, tail;
    try {
      var format = readVarint(bytes, at);
      for (var part = 0; part < 2; ++part) {  // the program's version, then the keys
        var skip = readVarint(bytes, at);
        at.i += skip;
      }
      head = bytes.slice(0, at.i);
      if (format >= 2) {
        // A game's own run: the state it starts from, one more stream to pack, before the chunks.
        var startLength = readVarint(bytes, at);
        if (at.i + startLength > bytes.length) throw new Error('not a whole replay');
        chunks.push(bytes.slice(at.i, at.i + startLength));
        at.i += startLength;
      }
      for (var length = readVarint(bytes, at); length > 0; length = readVarint(bytes, at)) {
        if (at.i + length > bytes.length) throw new Error('not a whole replay');
        chunks.push(bytes.slice(at.i, at.i + length));
        at.i += length;
      }
      tail = bytes.slice(at.i);
    } catch (error) {
      return Promise.resolve(buffer);  // sent as it is: the server says what is wrong with it
    }
    return Promise.all(chunks.map(deflated)).then(function (packed) {
      var parts = [head];
      packed.forEach(function (chunk) { parts.push(varintBytes(chunk.byteLength), new Uint8Array(chunk)); });
      // The start's stream stands before the chunks, and is not one of them: no end in between.
      parts.push(new Uint8Array([0]), tail);
      return new Blob(parts).arrayBuffer();
    }, function () { return buffer; });
  }

  // ---- tickets: taken ahead, started as the game begins (the start's answer holds its seed)
  // A ticket asked for and then dropped (the challenge chosen, the address changed, the switch
  // turned off) is not dealt when it comes: each drop starts a new `wanted`, and a ticket
  // asked for meanwhile waits for the one in flight, then asks again if that one was dropped.
  var ticket = null, ticketInPlay = null, taking = null, wanted = 0, challenge = false;
  function takeTicket() {
    if (!settings.on || ticket) return Promise.resolve();
    if (taking) return taking.then(takeTicket);
    var asked = wanted;
    taking = fetch(base() + '/api/v1/tickets', {
      method: 'POST', headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ board: challenge ? 'today' : 'main' }),
    }).then(function (answer) {
      return answer.ok ? answer.json() : null;
    }).then(function (taken) {
      if (taken && typeof taken.id === 'string' && /^[A-Za-z0-9_-]{1,64}$/.test(taken.id) &&
          settings.on && asked === wanted) {
        ticket = taken;
      }
    }, function () {}).then(function () { taking = null; });
    return taking;
  }
  function dropTicket() {
    ++wanted;
    ticket = null;
  }
  // Starts the ticket taken ahead as its game begins: the seed the hall deals it, or -1 (no
  // ticket, no answer in time: an unranked game).
  function deal() {
    var played = settings.on ? ticket : null;
    ticket = null;
    ticketInPlay = null;
    if (!played) { takeTicket(); return Promise.resolve(-1); }
    dealing(true);
    var stop = typeof AbortController === 'function' ? new AbortController() : null;
    var timer = setTimeout(function () { if (stop) stop.abort(); }, DEAL_MS);
    var answered = fetch(base() + '/api/v1/tickets/' + played.id + '/start', {
      method: 'POST', body: '', signal: stop ? stop.signal : undefined,
    }).then(function (answer) {
      return answer.ok ? answer.json() : null;
    }).then(function (started) {
      var seed = started && started.id === played.id ? started.seed : -1;
      return Number.isInteger(seed) && seed >= 0 && seed < 16777216 ? seed : -1;
    }, function () { return -1; });
    var late = new Promise(function (resolve) { setTimeout(function () { resolve(-1); }, DEAL_MS + 100); });
    return Promise.race([answered, late]).then(function (seed) {
      clearTimeout(timer);
      dealing(false);
      if (seed >= 0) ticketInPlay = played;
      takeTicket();
      return seed;
    });
  }

  // ---- sending
  var sending = false;
  function waitingNotice(count) {
    notice('Waiting for a network (' + count + (count === 1 ? ' run)' : ' runs)'));
  }
  function verdictOf(id) {
    var until = Date.now() + WAIT_FOR_VERDICT_MS;
    var look = function () {
      return fetch(base() + '/api/v1/runs/' + id, { cache: 'no-store' }).then(function (answer) {
        return answer.json();
      }).then(function (run) {
        if (run.status !== 'queued' || Date.now() > until) return run;
        return new Promise(function (resolve) { setTimeout(resolve, 300); }).then(look);
      });
    };
    return look();
  }
  function report(run) {
    if (run.status === 'refused') return notice('Not entered: ' + run.reason);
    if (run.status !== 'entered') return notice('Sent: not verified yet');
    var best = null;
    (run.games || []).forEach(function (game) {
      if (!best || (game.ranked && !best.ranked) ||
          (game.ranked === best.ranked && game.rank && (!best.rank || game.rank < best.rank))) best = game;
    });
    if (!best || !best.rank) return notice('Sent: entered');
    var today = best.board.indexOf('today-') === 0;
    return fetch(base() + '/api/v1/boards/' + best.board + '?count=1' + (best.ranked ? '' : '&unranked=1'))
      .then(function (answer) { return answer.json(); })
      .then(function (board) {
        notice('Sent: ' + ordinal(best.rank) + ' of ' + board.total + (today ? ' today' : '') +
               (best.ranked ? '' : ' (unranked)'));
      }, function () { notice('Sent: ' + ordinal(best.rank)); });
  }
  function sendOne(entry, key) {
    var run = entry.run;
    return crypto.subtle.digest('SHA-256', run.bytes).then(function (digest) {
      return crypto.subtle.sign({ name: 'Ed25519' }, key.privateKey, digest);
    }).then(function (signature) {
      return crypto.subtle.exportKey('raw', key.publicKey).then(function (publicKey) {
        var headers = {
          'Content-Type': 'application/octet-stream',
          'Brevanox-Player': base64url(publicKey),
          'Brevanox-Name': percentEncoded(run.name || 'PLAYER'),
          'Brevanox-Signature': base64url(signature),
        };
        if (run.ticket && (run.endHeard || Date.now() - run.endedAt < TICKET_FRESH_MS))
          headers['Brevanox-Ticket'] = run.ticket;
        return fetch(base() + '/api/v1/runs', { method: 'POST', headers: headers, body: run.bytes });
      });
    });
  }
  function forget(entry) {
    return store('outbox', 'readwrite', function (outbox) { outbox.delete(entry.key); });
  }
  function flush() {
    if (sending || !settings.on) return Promise.resolve();
    sending = true;
    var step = function (key) {
      return waitingRuns().then(function (runs) {
        if (!runs.length) return;
        if (!navigator.onLine) return waitingNotice(runs.length);
        return sendOne(runs[0], key).then(function (answer) {
          if (answer.status === 200 || answer.status === 202) {
            return forget(runs[0]).then(function () { return answer.json(); }).then(function (body) {
              return verdictOf(body.id);
            }).then(report).then(function () { return step(key); });
          }
          if (answer.status >= 500 || answer.status === 429 || answer.status === 408) {
            return waitingNotice(runs.length);
          }
          return reasonOf(answer).then(function (reason) {
            notice('Not entered: ' + reason);
            return forget(runs[0]);
          }).then(function () { return step(key); });
        }, function () { return waitingNotice(runs.length); });
      });
    };
    return playerKey().then(step).catch(function (error) {
      notice('World hall of fame: ' + error.message);
    }).then(function () { sending = false; });
  }
  Module.brevanoxWorldFlush = flush;

  // ---- the game's hooks (src/app/web_main.cpp)
  Module.brevanoxWorld = {
    deal: deal,
    // 1 ranked, 0 unranked (no ticket dealt it), 2 unranked for its rules.
    began: function (how) {
      if (!settings.on) return;
      if (how === 1) notice(ticketInPlay && ticketInPlay.board === 'today' ?
                            'Ranked game: today\'s challenge' : 'Ranked game');
      else if (how === 2) notice('Unranked game: its rules are not the default ones');
      else notice('Unranked game: no ticket came in time');
    },
    // The game is over (topped out, Esc); its name entry comes next. The hall times the game
    // to here, not to the run's arrival after the name.
    ended: function () {
      var played = ticketInPlay;
      if (!played || played.endedAt) return;
      played.endedAt = Date.now();
      fetch(base() + '/api/v1/tickets/' + played.id + '/end', { method: 'POST', body: '', keepalive: true })
        .then(function (answer) { if (answer.ok) played.endHeard = true; }, function () {})
        .then(function () { if (played.heard) played.heard(); });
    },
    menu: function (rules) {
      defaultRules = rules === 1;
      sayNext();
    },
    over: function () {
      var size = Module._brevanox_web_take_run();
      var at = Module._brevanox_web_run_bytes();
      var bytes = Module.HEAPU8.slice(at, at + size).buffer;
      var played = ticketInPlay;
      ticketInPlay = null;
      challenge = false;
      if (!settings.on) return;
      var run = { bytes: bytes, ticket: played ? played.id : '', name: settings.name, at: Date.now(),
                  endedAt: played && played.endedAt ? played.endedAt : Date.now() };
      // The game's end, if it is still on its way, is waited for (a few seconds at most).
      var endKnown = !played || !played.endedAt || played.endHeard ? Promise.resolve() :
        new Promise(function (resolve) { played.heard = resolve; setTimeout(resolve, 5000); });
      Promise.all([packRun(bytes), endKnown]).then(function (done) {
        run.bytes = done[0];
        run.endHeard = !!(played && played.endHeard);
        return store('outbox', 'readwrite', function (outbox) { outbox.add(run); });
      }).then(flush);
      takeTicket();
    },
  };

  // ---- the controls
  box.addEventListener('change', function () {
    settings.on = box.checked;
    more.hidden = !settings.on;
    remember();
    box.blur();
    if (settings.on) { takeTicket(); flush(); } else { dropTicket(); notice(''); }
    sayNext();
  });
  nameField.addEventListener('change', function () {
    var name = playerName(nameField.value);
    nameField.setCustomValidity(name === null ? 'A name holds no control characters' : '');
    if (name === null) return;
    settings.name = name;
    nameField.value = name;
    remember();
  });
  addressField.addEventListener('change', function () {
    settings.address = addressField.value.trim();
    remember();
    dropTicket();
    takeTicket();
  });
  section.querySelector('#world-today').addEventListener('click', function (event) {
    event.currentTarget.blur();
    if (!settings.on) { box.checked = settings.on = true; more.hidden = false; remember(); }
    if (!defaultRules)
      return notice('Today\'s challenge is played on the default rules: set them back on the ' +
                    'preference screen (D there) to play it ranked');
    challenge = true;
    dropTicket();
    takeTicket().then(function () {
      if (!ticket) return notice('Not entered: no ticket for today\'s challenge (no network?)');
      notice('Today\'s challenge: ticket ' + ticket.id.slice(0, 6) + ', press Enter to play');
      if (Module._brevanox_web_waiting && Module.UTF8ToString(Module._brevanox_web_waiting()) === 'menu') {
        var room = Module._brevanox_web_key_room();
        Module.stringToUTF8('Enter', room, 64);
        Module._brevanox_web_key(room);
      }
    });
  });
  window.addEventListener('online', flush);
  var ready = function () {
    if (!Module._brevanox_web_take_run) return setTimeout(ready, 100);
    if (settings.on) { takeTicket(); flush(); }
    sayNext();
  };
  ready();
})();
