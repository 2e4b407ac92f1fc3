// The page's side of the program: the terminal, the key queue, the lists'
// folder in the browser's storage, the owner form, the lists panel and the
// printout sheet.
//
// The program (erkp.js, erkp.wasm) runs on this thread and suspends itself
// at every wait; the page's events only fill a queue that it reads when it
// resumes, and nothing here calls into it.
'use strict';

(() => {
  const FOLDER = '/lists';
  const LOCK = 'erkp-lists';
  const LIST_NAME = /^TD(\d\d)(\d\d)(\d\d)\.DAT$/i;

  // The VGA text palette, in the terminal's colour order (black, red, green,
  // yellow, blue, magenta, cyan, white, then the bright ones).
  const VGA = {
    black: '#000000', red: '#AA0000', green: '#00AA00', yellow: '#AA5500',
    blue: '#0000AA', magenta: '#AA00AA', cyan: '#00AAAA', white: '#AAAAAA',
    brightBlack: '#555555', brightRed: '#FF5555', brightGreen: '#55FF55', brightYellow: '#FFFF55',
    brightBlue: '#5555FF', brightMagenta: '#FF55FF', brightCyan: '#55FFFF', brightWhite: '#FFFFFF',
  };

  const $ = (id) => document.getElementById(id);
  const params = new URLSearchParams(location.search);

  // ------------------------------------------------------------ the clock

  // ?now=YYYY-MM-DDTHH:MM:SS: the clock stands at that moment (local time).
  const frozen = (() => {
    const text = params.get('now');
    const parts = text && /^(\d{4})-(\d\d)-(\d\d)T(\d\d):(\d\d):(\d\d)$/.exec(text);
    if (!parts) return null;
    const [y, mo, d, h, mi, s] = parts.slice(1).map(Number);
    return new Date(y, mo - 1, d, h, mi, s);
  })();
  const now = () => (frozen ? new Date(frozen.getTime()) : new Date());

  // ---------------------------------------------------------- the terminal

  const terminal = new Terminal({
    cols: 80,
    rows: 25,
    theme: { ...VGA, background: VGA.black, foreground: VGA.white, cursor: VGA.white, cursorAccent: VGA.black },
    fontFamily: '"DejaVu Sans Mono", "Liberation Mono", Menlo, Consolas, monospace',
    fontSize: 18,
    lineHeight: 1,
    letterSpacing: 0,
    cursorStyle: 'underline',
    cursorBlink: true,
    scrollback: 0,
    drawBoldTextInBrightColors: false,
    minimumContrastRatio: 1,
    screenReaderMode: params.has('screenreader'),
  });
  terminal.open($('screen'));

  // On a narrow screen (a phone) the font shrinks until 80 columns fit.
  const LARGEST_FONT = 18;
  function fitFont() {
    const screen = $('screen');
    const room = document.documentElement.clientWidth - 56;  // the page's margins, the frame
    const size = terminal.options.fontSize;
    const width = screen.querySelector('.xterm-screen')?.offsetWidth || 0;
    if (!width) return;
    const fitting = Math.max(6, Math.min(LARGEST_FONT, Math.floor((size * room) / width)));
    if (fitting !== size) terminal.options.fontSize = fitting;
  }
  window.addEventListener('resize', fitFont);
  // WebGL draws the block and shadow glyphs whole; the DOM renderer, the
  // fallback, leaves seams between the cells.
  let renderer = 'dom';
  try {
    const webgl = new WebglAddon.WebglAddon();
    webgl.onContextLoss(() => {
      webgl.dispose();
      renderer = 'dom';
    });
    terminal.loadAddon(webgl);
    renderer = 'webgl';
  } catch (e) {
    renderer = 'dom';
  }
  fitFont();

  // --------------------------------------------------------------- events

  // Events for the program, in the order they came: keys (bytes), the owner
  // form, "Change owner", the form closed.  The numbers are the program's.
  const EVENT = { none: 0, keys: 1, owner: 2, changeOwner: 3, cancel: 4 };
  const events = [];
  let wake = null;      // resolves the program's wait, if it waits
  let waiting = false;  // the program waits for an event with no time limit
  let stopped = false;  // another tab took the lists over: the program never resumes

  const encoder = new TextEncoder();

  function push(event) {
    if (stopped) return;
    const last = events[events.length - 1];
    if (event.kind === EVENT.keys && last && last.kind === EVENT.keys) {
      const joined = new Uint8Array(last.bytes.length + event.bytes.length);
      joined.set(last.bytes);
      joined.set(event.bytes, last.bytes.length);
      last.bytes = joined;
    } else {
      events.push(event);
    }
    if (wake) wake(1);
  }

  function typeBytes(bytes) {
    push({ kind: EVENT.keys, bytes });
  }

  terminal.onData((data) => typeBytes(encoder.encode(data)));

  // -------------------------------------------------------------- frames

  let bells = 0;
  let pendingWrites = 0;
  let frames = 0;
  let firstFrame;
  const ready = new Promise((resolve) => (firstFrame = resolve));
  const stillWaiters = [];

  function still() {
    return waiting && events.length === 0 && pendingWrites === 0;
  }
  function settleStill() {
    if (!still()) return;
    while (stillWaiters.length) stillWaiters.shift()();
  }

  // ------------------------------------------------------------- the bell

  // A browser plays sound only once the user has pressed a key or clicked:
  // the sound is made ready then, and until it is the bell is a flash.
  let audio = null;
  function wakeSound() {
    try {
      audio = audio || new AudioContext();
      if (audio.state !== 'running') audio.resume();
    } catch (e) {
      audio = null;
    }
  }
  for (const type of ['keydown', 'pointerdown']) window.addEventListener(type, wakeSound, { capture: true });

  function bell() {
    if (audio && audio.state === 'running') {
      const tone = audio.createOscillator();
      const gain = audio.createGain();
      tone.frequency.value = 800;
      gain.gain.value = 0.1;
      tone.connect(gain).connect(audio.destination);
      tone.start();
      tone.stop(audio.currentTime + 0.12);
    } else {
      const screen = $('screen');
      screen.classList.remove('flash');
      void screen.offsetWidth;  // starts the animation again
      screen.classList.add('flash');
    }
    bells += 1;
  }

  // -------------------------------------------------------------- notices

  function notice(text) {
    const p = $('notice');
    p.textContent = text;
    p.hidden = !text;
  }

  // ---------------------------------------------------- the lists' folder

  let FS = null;
  let storing = Promise.resolve();

  // The browser's storage is reached under a lock of its own besides the
  // folder's: a tab that takes the lists over waits for a save still going
  // on in the tab it took them from, and reads them only after it.
  const SAVING = 'erkp-saving';
  const underSaveLock = (work) => (navigator.locks ? navigator.locks.request(SAVING, work) : work());
  let noStorage = false;  // the browser gives the page none: the lists last as long as the tab

  function sync(populate) {
    return new Promise((resolve) =>
      FS.syncfs(populate, (error) => {
        if (!error) return resolve(0);
        const name = (error && error.name) || String(error);
        resolve(/Quota/i.test(name) ? 61 : 57);
      }),
    );
  }

  // The folder as it is now, into the browser's storage: one at a time, in
  // order; 0 once it is there, else the failure number (61 full, 57 other).
  // A tab that has stopped never writes, and its program never resumes.
  function persist() {
    if (stopped) return new Promise(() => {});
    const done = storing.then(() =>
      underSaveLock(() => (stopped ? null : noStorage ? 0 : sync(false))).then((result) =>
        result === null ? new Promise(() => {}) : result,
      ),
    );
    storing = done;
    return done;
  }

  function listFiles() {
    return FS.readdir(FOLDER)
      .filter((name) => LIST_NAME.test(name))
      .map((name) => {
        const [, mm, dd, yy] = LIST_NAME.exec(name);
        const bytes = FS.readFile(FOLDER + '/' + name);
        let entries = 0;
        for (const b of bytes) if (b === 10) entries += 1;
        return { name, date: `${mm}/${dd}/${yy}`, order: `${yy < '80' ? 20 : 19}${yy}${mm}${dd}`, entries, bytes };
      })
      .sort((a, b) => (a.order < b.order ? 1 : -1));
  }

  function download(bytes, name) {
    const url = URL.createObjectURL(new Blob([bytes], { type: 'application/octet-stream' }));
    const a = document.createElement('a');
    a.href = url;
    a.download = name;
    document.body.append(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(url), 1000);
  }

  function showLists() {
    if (!FS) return;
    const body = $('lists-body');
    body.replaceChildren();
    const lists = listFiles();
    $('lists-empty').hidden = lists.length > 0;
    for (const list of lists) {
      const row = document.createElement('tr');
      row.dataset.name = list.name;
      const cell = (text) => {
        const td = document.createElement('td');
        td.textContent = text;
        row.append(td);
        return td;
      };
      cell(list.date);
      cell(String(list.entries));
      const actions = cell('');
      const get = document.createElement('button');
      get.type = 'button';
      get.className = 'download';
      get.textContent = 'Download';
      get.title = list.name;
      get.onclick = () => download(FS.readFile(FOLDER + '/' + list.name), list.name);
      const drop = document.createElement('button');
      drop.type = 'button';
      drop.className = 'delete';
      drop.textContent = 'Delete';
      drop.onclick = async () => {
        if (!confirm(`Delete the list for ${list.date} (${list.name})? It cannot be had back.`)) return;
        FS.unlink(FOLDER + '/' + list.name);
        showLists();
        await persist();
      };
      actions.append(get, drop);
      body.append(row);
    }
  }

  async function upload(files) {
    const refused = [];
    for (const file of files) {
      if (!LIST_NAME.test(file.name)) {
        refused.push(file.name);
        continue;
      }
      const name = file.name.toUpperCase();
      const path = FOLDER + '/' + name;
      if (FS.analyzePath(path).exists && !confirm(`Replace the list ${name} kept here with the one uploaded?`)) continue;
      FS.writeFile(path, new Uint8Array(await file.arrayBuffer()));
    }
    showLists();
    await persist();
    notice(refused.length ? `Not a day list (TDmmddyy.DAT): ${refused.join(', ')}` : '');
  }

  $('upload').addEventListener('change', async (e) => {
    await upload([...e.target.files]);
    e.target.value = '';
  });

  async function askPersistence() {
    const storage = $('storage');
    let kept = false;
    try {
      kept = (await navigator.storage.persisted()) || (await navigator.storage.persist());
    } catch (e) {
      kept = false;
    }
    storage.hidden = kept;
    if (!kept)
      storage.textContent =
        'This browser keeps the lists only as long as it has room for them, and a private window ' +
        'forgets them when it closes: download the lists you want to keep.';
  }

  // ------------------------------------------------------------- the owner

  const form = $('owner');
  let ownerAsked = false;
  function askOwner(why, mayCancel) {
    ownerAsked = true;
    form.hidden = false;
    $('owner-why').textContent = why;
    $('owner-why').hidden = !why;
    $('owner-cancel').hidden = !mayCancel;
    $('owner-name').focus();
  }
  function ownerTaken() {
    ownerAsked = false;
    form.hidden = true;
    terminal.focus();
  }
  // Enter in either field sends the form.
  form.addEventListener('submit', (e) => {
    e.preventDefault();
    if (!ownerAsked) return;
    ownerAsked = false;
    push({ kind: EVENT.owner, texts: [$('owner-name').value, $('owner-company').value] });
  });
  $('owner-cancel').onclick = () => push({ kind: EVENT.cancel });
  $('change-owner').onclick = () => {
    if (!ownerAsked) push({ kind: EVENT.changeOwner });
  };

  // ------------------------------------------------------------ printouts

  let printed = null;
  let printedName = 'ERKP.PRN';
  function printout(bytes, text, title) {
    printed = bytes;
    printedName = (title.replace(/\.[^.]*$/, '') || 'ERKP') + '.PRN';
    const sheet = $('sheet');
    sheet.replaceChildren();
    // A form feed ends a page of the printer.
    const pages = text.replace(/\r/g, '').split('\f');
    if (pages.length > 1 && pages[pages.length - 1].trim() === '') pages.pop();
    for (const text of pages) {
      const pre = document.createElement('pre');
      pre.className = 'page';
      pre.textContent = text;
      sheet.append(pre);
    }
    $('printout').hidden = false;
  }
  $('print').onclick = () => window.print();
  $('download-prn').onclick = () => printed && download(printed, printedName);

  // ------------------------------------------------------ other controls

  $('screenreader').checked = params.has('screenreader');
  $('screenreader').onchange = (e) => {
    terminal.options.screenReaderMode = e.target.checked;
  };

  const unescape = (text) =>
    text.replace(/\\x([0-9a-f]{2})|\\r/gi, (m, hex) => (hex ? String.fromCharCode(parseInt(hex, 16)) : '\r'));
  for (const button of document.querySelectorAll('#keyrow button')) {
    const bytes = encoder.encode(unescape(button.dataset.keys));
    // The terminal keeps the focus, so a phone's keyboard stays up.
    button.addEventListener('mousedown', (e) => e.preventDefault());
    button.addEventListener('click', () => typeBytes(bytes));
  }

  // --------------------------------------------- what the program calls

  const page = {
    write(bytes) {
      pendingWrites += 1;
      terminal.write(bytes, () => {
        pendingWrites -= 1;
        settleStill();
      });
    },
    frameDone() {
      frames += 1;
      if (frames === 1) terminal.write('', () => firstFrame(performance.now()));
    },
    bell,
    next: () => (events.length ? events[0].kind : EVENT.none),
    await(timeout) {
      if (events.length) return Promise.resolve(1);
      return new Promise((resolve) => {
        let timer = null;
        waiting = timeout < 0;
        wake = (value) => {
          wake = null;
          waiting = false;
          if (timer !== null) clearTimeout(timer);
          resolve(value);
        };
        if (timeout >= 0) timer = setTimeout(() => wake(0), timeout);
        settleStill();
      });
    },
    takeKeys(room) {
      const head = events[0];
      const bytes = head.bytes.subarray(0, room);
      head.bytes = head.bytes.subarray(bytes.length);
      if (head.bytes.length === 0) events.shift();
      return bytes;
    },
    ownerText: (which) => events[0].texts[which],
    take: () => events.shift(),
    dropKeys() {
      for (let i = events.length - 1; i >= 0; i -= 1) if (events[i].kind === EVENT.keys) events.splice(i, 1);
    },
    askOwner,
    ownerTaken,
    persist,
    listsChanged: showLists,
    printout,
    now,
    ended(note) {
      notice(
        'The program has ended.' +
          note
            .split('\n')
            .filter(Boolean)
            .map((line) => ' ' + line.replace(/^erkp: /, '').replace(/; see erkp\(1\)$/, '.'))
            .join('') +
          ' Press a key to start it again.',
      );
    },
    started() {
      notice('');
      terminal.focus();
    },
  };

  // ---------------------------------------------------------- scripting

  window.erkp = {
    terminal,
    ready,
    get renderer() {
      return renderer;
    },
    get frames() {
      return frames;
    },
    get bells() {
      return bells;
    },
    // Settles once the program waits for a key with every frame written.
    still: () => new Promise((resolve) => (still() ? resolve() : stillWaiters.push(resolve))),
    type: (text) => typeBytes(encoder.encode(text)),
    // Types the keys and tells how long, in ms, until the program waits
    // again with its frame parsed, and until the next paint after that.
    async measure(text) {
      const start = performance.now();
      typeBytes(encoder.encode(text));
      await window.erkp.still();
      const parsed = performance.now();
      await new Promise((resolve) => requestAnimationFrame(resolve));
      return { parsed: parsed - start, painted: performance.now() - start };
    },
  };

  // ---------------------------------------------------------- the start

  function stop(text) {
    stopped = true;
    events.length = 0;
    const box = $('second-tab');
    $('second-tab-text').textContent = text;
    $('take-over').hidden = true;
    box.hidden = false;
  }

  async function start() {
    const program = await createErkp({
      page,
      onAbort: () => notice('The program stopped unexpectedly. Reload the page to start it again; the lists saved are kept.'),
      print: (text) => console.log(text),
      printErr: (text) => console.warn(text),
    });
    FS = program.FS;
    FS.mkdir(FOLDER);
    FS.mount(FS.filesystems.IDBFS, {}, FOLDER);
    noStorage = (await underSaveLock(() => sync(true))) !== 0;
    FS.chdir(FOLDER);
    showLists();
    if (noStorage) {
      $('storage').hidden = false;
      $('storage').textContent =
        'This browser gives the page no storage: the lists last only while this tab is open. Download them to keep them.';
    } else {
      askPersistence();
    }
    // From a fresh task: the storage's read is still open in its callback,
    // and a program that suspends there would hold it open for good.
    setTimeout(() => program.callMain([]), 0);
  }

  // One tab holds the lists' folder; a second one says so and may take it
  // over, and the first then stops.
  function holdFolder(steal) {
    const options = steal ? { steal: true } : { ifAvailable: true };
    navigator.locks
      .request(LOCK, options, (lock) => {
        if (!lock) {
          const box = $('second-tab');
          $('second-tab-text').textContent =
            'Errandkeeper Today is open in another tab of this browser, which keeps the lists. ' +
            'Only one tab at a time may keep them.';
          $('take-over').hidden = false;
          box.hidden = false;
          return undefined;
        }
        $('second-tab').hidden = true;
        start();
        return new Promise(() => {});
      })
      .catch(() =>
        stop('The lists were taken over by another tab of this browser; this one has stopped. Reload it to take them back.'),
      );
  }
  $('take-over').onclick = () => holdFolder(true);

  if (navigator.locks) holdFolder(false);
  else start();
})();
