// The page's gamepads (the Gamepad API, standard layout) and its arrow-key switch. While a pad
// is connected the pad that came first is read once an animation frame, and every change of a
// button or of the left stick goes to the game (brevanox_web_pad), which gives the key the
// waiting screen knows. With no pad connected nothing is read at all.
// The browser itself looks for gamepads, a few per cent of a core for as long as the page is
// open, once a page asks for them or listens for one; so the page asks only while its switch
// "Game controller" is on (Module.padsWanted, set by the page and remembered by the browser).
mergeInto(LibraryManager.library, {
  brevanox_web_pad_init: function() {
    var reading = false;
    var driving = null;   // the index of the pad that drives the game
    var seen = null;      // its buttons' and stick's last state
    var send = function(button, down, x, y) { Module['_brevanox_web_pad'](button, down, x, y); };
    var connected = function() {
      var pads = navigator.getGamepads ? navigator.getGamepads() : [];
      var list = [];
      for (var i = 0; i < pads.length; ++i) if (pads[i] && pads[i].connected) list.push(pads[i]);
      return list;
    };
    var listening = false;
    var read = function() {
      if (!listening) { reading = false; return; }  // switched off: this frame's read is the last
      var pads = connected();
      var pad = null;
      for (var i = 0; i < pads.length; ++i) if (pads[i].index === driving) pad = pads[i];
      if (!pad && driving !== null) {
        // The driving pad went: what it held is let go, the next one takes over.
        send(-2, 0, 0, 0);
        driving = null;
        seen = null;
      }
      if (!pad && pads.length > 0) {
        pad = pads[0];
        driving = pad.index;
        seen = { buttons: [], x: 0, y: 0 };
      }
      if (!pad) { reading = false; return; }
      for (var b = 0; b < pad.buttons.length; ++b) {
        var down = pad.buttons[b].pressed ? 1 : 0;
        if (down !== (seen.buttons[b] || 0)) { seen.buttons[b] = down; send(b, down, 0, 0); }
      }
      var x = pad.axes.length > 0 ? pad.axes[0] : 0;
      var y = pad.axes.length > 1 ? pad.axes[1] : 0;
      if (x !== seen.x || y !== seen.y) { seen.x = x; seen.y = y; send(-1, 0, x, y); }
      requestAnimationFrame(read);
    };
    var start = function() {
      if (reading) return;
      reading = true;
      requestAnimationFrame(read);
    };
    Module['setPadsWanted'] = function(wanted) {
      if (wanted && !listening) {
        listening = true;
        window.addEventListener('gamepadconnected', start);
        window.addEventListener('gamepaddisconnected', start);
        if (connected().length > 0) start();
      } else if (!wanted && listening) {
        listening = false;
        window.removeEventListener('gamepadconnected', start);
        window.removeEventListener('gamepaddisconnected', start);
        if (driving !== null) send(-2, 0, 0, 0);  // what the pad held is let go
        driving = null;
        seen = null;
      }
    };
    Module['setPadsWanted'](!!Module['padsWanted']);
  },

  // The page's switch "arrow keys in play".
  brevanox_web_arrow_keys: function() {
    return Module['arrowKeys'] ? 1 : 0;
  },
});
