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
  var settings = { on: false, address: '', name: '', entryName: '' };
  try {
    var stored = JSON.parse(localStorage.getItem(SETTINGS) || '{}');
    settings.on = stored.on === true;
    settings.address = typeof stored.address === 'string' ? stored.address : '';
    settings.name = (typeof stored.name === 'string' && playerName(stored.name)) || '';
    settings.entryName = (typeof stored.entryName === 'string' && playerName(stored.entryName)) || '';
  } catch (e) {}
  function remember() {
    try { localStorage.setItem(SETTINGS, JSON.stringify(settings)); } catch (e) {}
  }

  // ---- the page's controls, outside the picture
  // Laid out by the page (index.html's fit): beside the picture, or in a bar of their own.
  var section = document.createElement('section');
  section.id = 'world';
  section.setAttribute('aria-label', 'World hall of fame');
  section.innerHTML =
    '<label><input type="checkbox" id="world-on"> World hall of fame</label>' +
    '<span id="world-as" hidden></span>' +
    '<input id="world-name" maxlength="21" placeholder="Your name" aria-label="Your name for the world" ' +
    'autocomplete="nickname" spellcheck="false" hidden>' +
    '<button id="world-today" type="button">Today\'s challenge</button>' +
    '<a href="/hall">World list</a>' +
    '<a id="world-live" hidden target="_blank" rel="noopener">Watch live</a>' +
    '<details id="world-more" hidden><summary>Server</summary><div id="world-more-body">' +
    '<input id="world-address" placeholder="" aria-label="Server address">' +
    '<p id="world-about">Today\'s challenge: every game of the day (UTC) starts from the same ' +
    'well and the same first two blocks. After that the level pictures draw from the same ' +
    'chance as the blocks, at a pace set by time, so two games part ways.</p></div></details>' +
    '<div id="world-notice" role="status" aria-live="polite"></div>' +
    '<div id="world-next" role="status" aria-live="polite"></div>' +
    '<div id="world-result" role="status" aria-live="polite" hidden></div>';
  var slot = document.getElementById('world-top');
  if (slot) slot.appendChild(section);
  else (document.querySelector('main') || document.body).insertAdjacentElement('afterend', section);
  // The hall's own link to its boards, added at the end of the page (after this script), is
  // this section's "World list": it goes, and gives its room to the picture.
  function dropHallLink() {
    Array.prototype.forEach.call(document.querySelectorAll('body > p > a[href="/hall"]'), function (link) {
      link.parentNode.remove();
    });
    relayout();
  }
  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', dropHallLink);
  var box = section.querySelector('#world-on');
  var nameField = section.querySelector('#world-name');
  var playingAs = section.querySelector('#world-as');
  var addressField = section.querySelector('#world-address');
  var noticeLine = section.querySelector('#world-notice');
  var resultBox = section.querySelector('#world-result');
  var nextLine = section.querySelector('#world-next');
  addressField.placeholder = location.origin;
  var more = section.querySelector('#world-more');
  box.checked = settings.on;
  nameField.value = settings.name;
  addressField.value = settings.address;
  // Typed into, these fields take every key; Enter ends the typing (index.html).
  // The page lays itself out again whenever this section changes its size.
  function relayout() { if (typeof fit === 'function') fit(); }
  if (typeof ResizeObserver === 'function') {
    var pending = 0;
    new ResizeObserver(function () {
      if (!pending) pending = requestAnimationFrame(function () { pending = 0; relayout(); });
    }).observe(section);
  }

  // The name sent with each run: the one typed here, else the last one typed into the game's
  // own name entry; PLAYER, said so, when there is neither.
  function worldName() { return settings.name || settings.entryName || ''; }
  function showSwitch() {
    more.hidden = nameField.hidden = playingAs.hidden = !settings.on;
    var name = worldName();
    playingAs.textContent = name ? 'Playing as ' + name : 'Playing as PLAYER (no name typed yet)';
    nameField.placeholder = settings.entryName || 'Your name';
  }
  showSwitch();
  if (document.readyState !== 'loading') dropHallLink();
  else relayout();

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
      if (!answer.ok) noTicket(answer.status);
      return answer.ok ? answer.json() : null;
    }).then(function (taken) {
      if (taken && typeof taken.id === 'string' && /^[A-Za-z0-9_-]{1,64}$/.test(taken.id) &&
          settings.on && asked === wanted) {
        ticket = taken;
        hallAnswered();
      }
    }, function () { noTicket(0); }).then(function () { taking = null; });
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
    // No ticket: the game is unranked; the next is taken as this one ends, or by the retries.
    if (!played) return Promise.resolve(-1);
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

  // ---- the hall not answering: the page says so, and tries again with growing pauses for as
  // long as it is open (and at once when the browser says the network is back)
  var FIRST_RETRY_MS = 2000, LAST_RETRY_MS = 120000;
  var retryDelay = 0, retryTimer = 0, waitingCount = 0;
  function hallAnswered() {
    if (silent) notice('');
    silent = false;
    retryDelay = 0;
    clearTimeout(retryTimer);
    retryTimer = 0;
  }
  function tryAgainLater() {
    if (!retryTimer) {
      retryDelay = retryDelay ? Math.min(2 * retryDelay, LAST_RETRY_MS) : FIRST_RETRY_MS;
      retryTimer = setTimeout(function () {
        retryTimer = 0;
        takeTicket();
        flush();
      }, retryDelay);
    }
    return Math.round(retryDelay / 1000);
  }
  function hallName() {
    try { return new URL(base()).host; } catch (e) { return base(); }
  }
  // What the player needs to know while the hall does not answer: the runs that wait here, and
  // that the next game will be unranked without its ticket. `why`: the hall's answer, if any.
  var silent = false;
  function silentNotice(why) {
    var seconds = tryAgainLater();
    var what = !navigator.onLine ? 'Offline: '
             : why === 429 ? 'The world hall of fame (' + hallName() + ') is busy: '
             : why >= 500 ? 'The world hall of fame (' + hallName() + ') cannot take games just now: '
             : 'The world hall of fame (' + hallName() + ') is not answering: ';
    var parts = [];
    if (waitingCount) parts.push(waitingCount + (waitingCount === 1 ? ' run waits here' : ' runs wait here'));
    if (!ticket) parts.push('the next game will be unranked');
    silent = true;
    notice(what + (parts.length ? parts.join('; ') : 'nothing waits to be sent') + '. Trying again in ' +
           seconds + ' s.');
  }
  function noTicket(status) {
    // A hall that deals no tickets at all (no server key) is answering: its games are unranked.
    if (status === 404 || status === 405) return notice('This hall deals no tickets: every game sent to it is unranked.');
    silentNotice(status);
  }

  // ---- sending
  var sending = false;
  function waitingNotice(count, status) {
    waitingCount = count;
    silentNotice(status || 0);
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
  // ---- the result of a game, where the player cannot miss it (outside the picture), until the
  // next game begins: its place on its board, the player's best there, today's challenge, and
  // the way to watch it
  function line(parts) {
    var p = document.createElement('div');
    parts.forEach(function (part) {
      if (typeof part === 'string') return p.appendChild(document.createTextNode(part));
      p.appendChild(part);
    });
    return p;
  }
  function element(tag, text, attributes) {
    var e = document.createElement(tag);
    e.textContent = text;
    Object.keys(attributes || {}).forEach(function (name) { e.setAttribute(name, attributes[name]); });
    return e;
  }
  function showResult(lines) {
    resultBox.textContent = '';
    lines.forEach(function (one) { resultBox.appendChild(one); });
    resultBox.hidden = false;
  }
  function clearResult() {
    resultBox.hidden = true;
    resultBox.textContent = '';
  }
  function report(run) {
    notice('');
    var watch = element('a', 'Watch this game', { href: base() + '/watch/' + run.id });
    if (run.status === 'refused')
      return showResult([line([element('strong', 'Not entered: '), run.reason || 'refused'])]);
    if (run.status !== 'entered')
      return showResult([line(['Sent (run ' + run.id + '): not verified yet. ']), line([watch])]);
    var best = null;
    (run.games || []).forEach(function (game) {
      if (!best || (game.ranked && !best.ranked) ||
          (game.ranked === best.ranked && game.rank && (!best.rank || game.rank < best.rank))) best = game;
    });
    if (!best) return showResult([line(['Entered (run ' + run.id + '). ', watch])]);
    var today = best.board.indexOf('today-') === 0;
    var bests = settings.bests || {};
    var before = bests[best.board];
    if (!(before >= best.score)) bests[best.board] = best.score;
    settings.bests = bests;
    remember();
    var where = (today ? 'today\'s challenge' : best.title || best.board) + (best.ranked ? '' : ', unranked');
    var bestText = !(before > best.score) ? 'your best there' : 'your best there: ' + before;
    var say = function (total) {
      var place = best.rank ? ordinal(best.rank) + (total ? ' of ' + total : '') : 'entered';
      showResult([
        line([element('strong', (today ? 'Today\'s challenge: ' : '') + place), ' on ' + where]),
        line(['Score ' + best.score + ', level ' + best.level + ' \u00b7 ' + bestText + ' \u00b7 ', watch]),
      ]);
    };
    if (!best.rank) return say(0);
    // The player's own row on the board, with those just above and below it.
    return fetch(base() + '/api/v1/boards/' + best.board + '?count=5&around=' + run.fingerprint +
                 (best.ranked ? '' : '&unranked=1'))
      .then(function (answer) { if (!answer.ok) throw new Error(); return answer.json(); })
      .then(function (board) {
        say(board.total);
        resultBox.appendChild(aroundTable(board.entries || [], run.fingerprint));
        resultBox.appendChild(line([element('a', 'Your page', { href: base() + '/players/' + run.fingerprint }),
                                    ' \u00b7 ', element('a', 'This run', { href: base() + '/runs/' + run.id })]));
      }, function () { say(0); });
  }
  function aroundTable(entries, fingerprint) {
    var table = document.createElement('table');
    table.className = 'world-around';
    entries.forEach(function (entry) {
      var row = document.createElement('tr');
      if (entry.fingerprint === fingerprint) { row.className = 'you'; row.setAttribute('aria-current', 'true'); }
      [String(entry.rank), entry.name, String(entry.score)].forEach(function (text, i) {
        var cell = element('td', text);
        if (i !== 1) cell.className = 'n';
        row.appendChild(cell);
      });
      table.appendChild(row);
    });
    return table;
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
  // The runs kept here whose game's stream may still enter them (its end on its way): they wait.
  var heldRuns = new Set();
  // A run kept here whose game was streamed (and the page went before that stream's end was
  // answered): the run the stream's end entered, if the hall says so, else 0.
  function enteredByStream(run) {
    if (!run.live) return Promise.resolve(0);
    return fetch(run.live, { cache: 'no-store' }).then(function (answer) {
      return answer.ok ? answer.json() : {};
    }).then(function (game) {
      return Number.isSafeInteger(game.run) && game.run > 0 ? game.run : 0;
    }, function () { return 0; });
  }
  function flush() {
    if (sending || !settings.on) return Promise.resolve();
    sending = true;
    var step = function (key) {
      return waitingRuns().then(function (all) {
        var runs = all.filter(function (entry) { return !heldRuns.has(entry.key); });
        if (!runs.length) return;
        if (!navigator.onLine) return waitingNotice(runs.length);
        return enteredByStream(runs[0].run).then(function (entered) {
          if (!entered) return sendFirst(runs, key);
          waitingCount = runs.length - 1;
          return forget(runs[0]).then(function () { return verdictOf(entered); }).then(report)
            .then(function () { return step(key); });
        });
      });
    };
    var sendFirst = function (runs, key) {
      return sendOne(runs[0], key).then(function (answer) {
        if (answer.status === 200 || answer.status === 202) {
          hallAnswered();
          waitingCount = runs.length - 1;
          return forget(runs[0]).then(function () { return answer.json(); }).then(function (body) {
            return verdictOf(body.id);
          }).then(report).then(function () { return step(key); });
        }
        if (answer.status >= 500 || answer.status === 429 || answer.status === 408) {
          return waitingNotice(runs.length, answer.status);
        }
        hallAnswered();
        return reasonOf(answer).then(function (reason) {
          showResult([line([element('strong', 'Not entered: '), reason])]);
          return forget(runs[0]);
        }).then(function () { return step(key); });
      }, function () { return waitingNotice(runs.length); });
    };
    return playerKey().then(step).catch(function (error) {
      notice('World hall of fame: ' + error.message);
    }).then(function () { sending = false; });
  }
  Module.brevanoxWorldFlush = flush;

  // The name last typed into the game's own name entry (its hall of fame), when it is one the
  // world can take as it is (the keyboard's printable characters).
  function enteredName() {
    if (!Module._brevanox_web_entry_name) return '';
    var at = Module._brevanox_web_entry_name(), bytes = [];
    for (var i = at; Module.HEAPU8[i] && bytes.length < 21; ++i) bytes.push(Module.HEAPU8[i]);
    if (bytes.some(function (b) { return b < 32 || b > 126; })) return '';
    return String.fromCharCode.apply(null, bytes).trim();
  }

  // ---- the game streamed while it is played (docs/WORLD.md, "Live games"), by the window's
  // rules: the game hands over a piece at its first look at the keyboard, then every 1.5 s of
  // play, and the last after its name entry; each goes to the hall signed, at the offset where
  // the stream stands. A piece the hall did not acknowledge goes again with the next, from the
  // same offset (a 409 says where the hall stands: the rest goes from there). A stream the hall
  // will not take is given up, and so is one that cannot reach it for about a minute of pieces:
  // the run then goes at the game's end as every run does. The stream's end (the player's
  // signature of the whole run) enters it; the page then waits for that run's verdict.
  var PIECE_LOOK_MS = 250;     // how often the page asks the game whether a piece is due
  var PIECE_TIMEOUT_MS = 10000;
  var MOST_PIECE_FAILURES = 40;
  var liveLink = section.querySelector('#world-live');
  var stream = null;  // the stream of the game being played

  function joined(parts) {
    var size = parts.reduce(function (n, part) { return n + part.length; }, 0);
    var all = new Uint8Array(size), at = 0;
    parts.forEach(function (part) { all.set(part, at); at += part.length; });
    return all;
  }
  // A piece's frames: a type byte, a varint length and that many bytes each.
  function framesOf(bytes) {
    var list = [], at = { i: 0 };
    while (at.i < bytes.length) {
      var type = String.fromCharCode(bytes[at.i++]);
      var length = readVarint(bytes, at);
      if (at.i + length > bytes.length) throw new Error('a frame is cut short');
      list.push({ type: type, body: bytes.subarray(at.i, at.i + length) });
      at.i += length;
    }
    return list;
  }
  function frameBytes(list) {
    var parts = [];
    list.forEach(function (one) {
      parts.push(new Uint8Array([one.type.charCodeAt(0)]), varintBytes(one.body.length), one.body);
    });
    return joined(parts);
  }
  // The start, the chunks and the tail are zlib streams the game stores rather than packs: each
  // goes through the browser's deflate first, as a run's chunks do before it is sent.
  function packedFrames(bytes) {
    var list = framesOf(bytes);
    if (typeof CompressionStream !== 'function' || typeof DecompressionStream !== 'function')
      return Promise.resolve(list);
    return Promise.all(list.map(function (one) {
      if ('SCT'.indexOf(one.type) < 0) return one;
      return deflated(one.body).then(function (packed) { return { type: one.type, body: new Uint8Array(packed) }; });
    }));
  }
  // The run the frames so far rebuild, as the hall rebuilds it: the head, the keys, the start,
  // the chunks, the tail, then a zero length.
  function rebuiltRun(run) {
    var keys = joined(run.keys);
    var parts = [run.head, varintBytes(keys.length), keys];
    if (run.start) parts.push(varintBytes(run.start.length), run.start);
    run.chunks.forEach(function (chunk) { parts.push(varintBytes(chunk.length), chunk); });
    if (run.tail) parts.push(varintBytes(run.tail.length), run.tail);
    parts.push(new Uint8Array([0]));
    return joined(parts);
  }
  function rebuild(run, list) {
    list.forEach(function (one) {
      if (one.type === 'H') run.head = one.body;
      else if (one.type === 'S') run.start = one.body;
      else if (one.type === 'K') run.keys.push(one.body);
      else if (one.type === 'C') run.chunks.push(one.body);
      else if (one.type === 'T') run.tail = one.body;
    });
  }

  // Where the game being played can be watched (a stream that opens late, its game over and
  // the next one begun, is not shown).
  function showLive(s) {
    if (s !== stream || s.dead) return;
    liveLink.href = s.base + '/live/' + s.id;
    liveLink.hidden = false;
  }
  function hideLive() { liveLink.hidden = true; }

  function postPiece(s, body, opening) {
    return s.key.then(function (key) {
      return crypto.subtle.digest('SHA-256', body).then(function (digest) {
        return Promise.all([crypto.subtle.sign({ name: 'Ed25519' }, key.privateKey, digest),
                            crypto.subtle.exportKey('raw', key.publicKey)]);
      });
    }).then(function (signed) {
      var headers = {
        'Content-Type': 'application/octet-stream',
        'Brevanox-Player': base64url(signed[1]),
        'Brevanox-Signature': base64url(signed[0]),
      };
      if (opening) {
        headers['Brevanox-Name'] = percentEncoded(s.name || 'PLAYER');
        if (s.ticket) headers['Brevanox-Ticket'] = s.ticket;
        if (s.board) headers['Brevanox-Board'] = s.board;
      }
      var stop = typeof AbortController === 'function' ? new AbortController() : null;
      var timer = setTimeout(function () { if (stop) stop.abort(); }, PIECE_TIMEOUT_MS);
      var url = s.base + '/api/v1/live' + (opening ? '' : '/' + s.id + '?offset=' + s.offset);
      return fetch(url, { method: 'POST', headers: headers, body: body, cache: 'no-store',
                          signal: stop ? stop.signal : undefined })
        .then(function (answer) {
          return answer.json().then(function (json) { return { status: answer.status, json: json }; },
                                    function () { return { status: answer.status, json: {} }; });
        }).then(function (answer) { clearTimeout(timer); return answer; });
    }).catch(function () { return { status: 0, json: {} }; });
  }
  // What the stream holds and has not had acknowledged, sent from where it stands (twice at most:
  // a 409 that says the hall holds part of it already sends the rest at once).
  function flushStream(s, tries) {
    if (tries >= 2 || s.dead || !s.pending.length) return Promise.resolve();
    var opening = !s.id, body = joined(s.pending);
    s.pending = [body];
    return postPiece(s, body, opening).then(function (answer) {
      var at = answer.json && answer.json.offset;
      var found = Number.isSafeInteger(at) && at >= 0;
      if ((answer.status === 200 || answer.status === 201) && found) {
        if (opening) {
          s.id = typeof answer.json.id === 'string' && /^[0-9a-f]{16}$/.test(answer.json.id) ? answer.json.id : '';
          if (!s.id) s.dead = true;
          else showLive(s);
        }
        if (Number.isSafeInteger(answer.json.run) && answer.json.run > 0) s.runId = answer.json.run;
        s.offset = at;
        s.pending = [];
        s.failures = 0;
        return;
      }
      if (answer.status === 409 && found && at > s.offset && at <= s.offset + body.length) {
        // The hall took part of it before (its answer was lost): the rest goes on from there.
        s.pending = at < s.offset + body.length ? [body.subarray(at - s.offset)] : [];
        s.offset = at;
        return flushStream(s, tries + 1);
      }
      if (answer.status === 0 || answer.status >= 500 || answer.status === 429) {
        if (opening && answer.status === 429) s.dead = true;  // no room for a stream now
        if (++s.failures >= MOST_PIECE_FAILURES) s.dead = true;
        return;  // goes again with the next piece, from the same offset
      }
      s.dead = true;  // refused: the stream is over, the run goes at the game's end
    }).then(function () { if (s.dead && s === stream) hideLive(); });
  }
  // Each piece in its turn, as the game handed them over: packed, added to the run it rebuilds,
  // and sent with whatever the hall has not acknowledged yet.
  function streamPiece(s, raw) {
    s.work = s.work.then(function () {
      if (s.dead) return;
      return packedFrames(raw).then(function (list) {
        rebuild(s.run, list);
        s.pending.push(frameBytes(list));
        return flushStream(s, 0);
      });
    }).catch(function () { s.dead = true; });
    return s.work;
  }
  function livePiece() {
    var size = Module._brevanox_web_live_piece();
    if (!size) return null;
    var at = Module._brevanox_web_live_bytes();
    return Module.HEAPU8.slice(at, at + size);
  }
  // The switch turned off: the game being played is sent no further.
  function dropStream() {
    if (stream) { clearInterval(stream.timer); stream.dead = true; }
    stream = null;
    hideLive();
  }
  function openStream(how) {
    stream = null;
    hideLive();
    if (!settings.on || !Module._brevanox_web_live_piece || !crypto.subtle) return false;
    var s = {
      id: '', offset: 0, pending: [], failures: 0, dead: false, runId: 0, base: base(),
      ticket: how === 1 && ticketInPlay ? ticketInPlay.id : '', board: how === 2 ? '' : 'main',
      name: worldName(), key: playerKey(), run: { head: null, start: null, keys: [], chunks: [], tail: null },
      work: Promise.resolve(),
    };
    s.key.catch(function () { s.dead = true; });
    s.timer = setInterval(function () {
      if (s.dead) return clearInterval(s.timer);
      var raw = livePiece();
      if (raw) streamPiece(s, raw);
    }, PIECE_LOOK_MS);
    stream = s;
    return true;
  }
  // The game and its name entry are over: its last piece, then the end, which enters the run
  // the stream rebuilds. The run's id once the hall has it, else 0 (the run then goes as every
  // run does). A stream whose name is no longer the run's (the player typed one into the game's
  // name entry, or beside the switch) ends without entering: the run goes under the new name.
  function endStream(s, raw, name) {
    clearInterval(s.timer);
    if (raw) streamPiece(s, raw);
    return s.work.then(function () {
      if (s.dead || name !== s.name) return;
      return s.key.then(function (key) {
        return crypto.subtle.digest('SHA-256', rebuiltRun(s.run)).then(function (digest) {
          return crypto.subtle.sign({ name: 'Ed25519' }, key.privateKey, digest);
        });
      }).then(function (signature) {
        s.pending.push(joined([new Uint8Array([69]), varintBytes(64), new Uint8Array(signature)]));
        return flushStream(s, 0);
      }).then(function () {
        if (s.runId || !s.id || s.dead && s.pending.length) return;
        // The end reached the hall, or may have, but its answer did not come back: the hall says
        // what its end entered.
        return fetch(s.base + '/api/v1/live/' + s.id, { cache: 'no-store' }).then(function (answer) {
          return answer.ok ? answer.json() : {};
        }).then(function (game) {
          if (Number.isSafeInteger(game.run) && game.run > 0) s.runId = game.run;
        }, function () {});
      });
    }).then(function () {
      s.dead = true;
      return s.runId;
    }, function () { s.dead = true; return 0; });
  }

  // ---- the game's hooks (src/app/web_main.cpp)
  Module.brevanoxWorld = {
    deal: deal,
    // 1 ranked, 0 unranked (no ticket dealt it), 2 unranked for its rules.
    // The answer: whether the page streams the game.
    began: function (how) {
      clearResult();
      if (!settings.on) return openStream(how);
      notice(how === 2 ? 'This game is unranked: its rules are not the default ones.'
             : how !== 1 ? 'This game is unranked: it has no ticket of the hall.'
             : challenge ? 'Today\'s challenge: this game is today\'s.' : 'This game is ranked.');
      return openStream(how);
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
      var streamed = stream, last = streamed ? livePiece() : null;
      stream = null;
      hideLive();
      var size = Module._brevanox_web_take_run();
      var at = Module._brevanox_web_run_bytes();
      var bytes = Module.HEAPU8.slice(at, at + size).buffer;
      var played = ticketInPlay;
      ticketInPlay = null;
      challenge = false;
      var entered = playerName(enteredName());
      if (entered && entered !== settings.entryName) {
        settings.entryName = entered;
        remember();
        showSwitch();
      }
      if (!settings.on) {
        if (streamed) { clearInterval(streamed.timer); streamed.dead = true; }
        return;
      }
      var run = { bytes: bytes, ticket: played ? played.id : '', name: worldName(), at: Date.now(),
                  endedAt: played && played.endedAt ? played.endedAt : Date.now() };
      // The game's end, if it is still on its way, is waited for (a few seconds at most).
      var endKnown = !played || !played.endedAt || played.endHeard ? Promise.resolve() :
        new Promise(function (resolve) { played.heard = resolve; setTimeout(resolve, 5000); });
      // The run is kept here first, whatever its stream does (the page may go meanwhile); while
      // the stream's end is on its way, it waits.
      var holding = streamed && !streamed.dead;
      if (streamed && streamed.id) run.live = streamed.base + '/api/v1/live/' + streamed.id;
      var kept = Promise.all([packRun(bytes), endKnown]).then(function (done) {
        run.bytes = done[0];
        run.endHeard = !!(played && played.endHeard);
        return store('outbox', 'readwrite', function (outbox) { return outbox.add(run); });
      }).then(function (key) {
        if (holding) heldRuns.add(key);
        return key;
      });
      // A game streamed to its end was entered by its stream: only its verdict is waited for.
      var ending = holding ? endStream(streamed, last, run.name) : Promise.resolve(0);
      Promise.all([kept, ending]).then(function (done) {
        heldRuns.delete(done[0]);
        if (!done[1]) return flush();
        hallAnswered();
        return forget({ key: done[0] }).then(function () { return verdictOf(done[1]); }).then(report, function () {
          showResult([line(['Sent (run ' + done[1] + '): not verified yet.'])]);
        });
      });
      takeTicket();
    },
  };

  // ---- the controls
  box.addEventListener('change', function () {
    settings.on = box.checked;
    showSwitch();
    remember();
    box.blur();
    if (settings.on) { takeTicket(); flush(); } else { dropTicket(); hallAnswered(); notice(''); dropStream(); }
    sayNext();
  });
  nameField.addEventListener('change', function () {
    var name = playerName(nameField.value);
    nameField.setCustomValidity(name === null ? 'A name holds no control characters' : '');
    if (name === null) return;
    settings.name = name;
    nameField.value = name;
    remember();
    showSwitch();
  });
  addressField.addEventListener('change', function () {
    settings.address = addressField.value.trim();
    remember();
    dropTicket();
    takeTicket();
  });
  section.querySelector('#world-today').addEventListener('click', function (event) {
    event.currentTarget.blur();
    if (!settings.on) { box.checked = settings.on = true; showSwitch(); remember(); sayNext(); }
    if (!defaultRules)
      return notice('Today\'s challenge is played on the default rules: set them back on the ' +
                    'preference screen (D there) to play it ranked.');
    challenge = true;
    dropTicket();
    takeTicket().then(function () {
      if (!ticket) {
        return notice('No ticket for today\'s challenge: ' +
                      (navigator.onLine ? 'the world hall of fame is not answering.' : 'this device is offline.'));
      }
      if (Module._brevanox_web_waiting && Module.UTF8ToString(Module._brevanox_web_waiting()) === 'menu') {
        var room = Module._brevanox_web_key_room();
        Module.stringToUTF8('Enter', room, 64);
        Module._brevanox_web_key(room);
      } else {
        notice('Today\'s challenge: your next game, once this one is over.');
      }
    });
  });
  window.addEventListener('online', function () {
    hallAnswered();
    takeTicket();
    flush();
  });
  var ready = function () {
    if (!Module._brevanox_web_take_run) return setTimeout(ready, 100);
    if (settings.on) { takeTicket(); flush(); }
    sayNext();
  };
  ready();
})();
