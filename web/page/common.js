// What the page's parts share: the engines (workers running the WebAssembly
// module), window.heron, showing bytes (escaped by the engine), plain words for results and errors,
// and the polite announcements. one-case.js, many.js and check.js use it.
'use strict';

const heronPage = (() => {
  const $ = (id) => document.getElementById(id);

  // ---- Engines ------------------------------------------------------------
  // A worker script cannot be loaded from file://; its source comes in
  // engine.js and starts from a Blob URL instead, from any origin alike.
  const workerUrl = URL.createObjectURL(new Blob([heronWorkerSource], {type: 'text/javascript'}));

  // Why a request got no answer: its engine was ended (Stop, or a newer run).
  class Ended extends Error {}

  // One worker and its requests. end() stops whatever it runs at once, a
  // line of any length included; its requests then reject with Ended and
  // nothing more of them arrives.
  class Engine {
    constructor() {
      this.worker = new Worker(workerUrl);
      this.pending = new Map();
      this.nextId = 1;
      this.worker.onmessage = (event) => {
        const message = event.data;
        const waiting = this.pending.get(message.id);
        if (!waiting) return;
        if (message.kind === 'slice' || message.kind === 'progress') {
          waiting.onEvent(message);
          return;
        }
        this.pending.delete(message.id);
        if (message.kind === 'error') waiting.reject(new Error(message.message));
        else waiting.resolve(message);
      };
      this.worker.onerror = (event) => {
        event.preventDefault();
        this.fail(new Error(event.message || 'the engine stopped'));
      };
    }
    get busy() { return this.pending.size > 0; }
    request(message, onEvent = () => {}) {
      const id = this.nextId++;
      const done = new Promise((resolve, reject) => this.pending.set(id, {resolve, reject, onEvent}));
      this.worker.postMessage({...message, id});
      return done;
    }
    fail(error) {
      for (const waiting of this.pending.values()) waiting.reject(error);
      this.pending.clear();
    }
    end() {
      this.worker.terminate();
      this.fail(new Ended('ended'));
    }
  }

  // Where one kind of run goes on, one run at a time: begin() ends the run
  // before it (its worker with it, when busy) and gives the new run, a value
  // whose live() says whether it is still the slot's; stop() ends the run
  // but leaves it the slot's, so that it can say it stopped.
  class Slot {
    constructor() {
      this.run = null;
      this.engine = null;
      this.ended = false;
    }
    begin() {
      if (this.engine && (this.engine.busy || this.ended)) {
        this.engine.end();
        this.engine = null;
      }
      if (!this.engine) this.engine = new Engine();
      this.ended = false;
      const run = {engine: this.engine, stopped: false, live: () => this.run === run};
      this.run = run;
      return run;
    }
    stop() {
      if (!this.run || this.run.stopped) return;
      this.run.stopped = true;
      this.engine.end();
      this.ended = true;
    }
  }

  // window.heron: the API for scripts and tests, on an engine of its own that
  // the page's runs never end.
  const api = new Engine();
  const heron = {
    version: '@HERON_VERSION@',
    // {status, report, output}: input a string of Latin-1 characters, a Uint8Array or a Blob.
    runCase: async (input) => (await api.request({kind: 'case', input})).result,
    // {same, output}: whether heron leaves exactly `stored` (output.txt's bytes, or null for none).
    checkCase: async (input, stored) => (await api.request({kind: 'check', input, stored})).result,
    // heron-batch's output lines for the lines of `text` (a Latin-1 string or a Uint8Array).
    runLines: async (text) => (await api.request({kind: 'lines', input: text})).lines,
    // Why a case gives what it gives: {text: the steps' table, json: the same as an object}.
    traceCase: async (input) => (await api.request({kind: 'trace', input})).result,
    // Names or bytes as heron-batch shows them (its escapes), one string for each.
    escape: async (texts) => (await api.request({kind: 'escape', texts})).texts,
    // The last many-cases run: {cases, milliseconds, stopped, failed}.
    lastRun: null,
    // The tests' seam: runs started from the page stop reading, as inside a line that never ends,
    // once this many bytes of a file are read.
    testing: {holdAfter: Infinity},
  };
  window.heron = heron;

  // ---- Showing bytes ------------------------------------------------------
  // Bytes are shown as heron-batch shows them: the text is the engine's one
  // escaper's (heron/escape.h); the page only marks its escapes and breaks
  // the line after each \n, so that the file's lines stand as lines.
  const viewLimit = 4096;
  const anEscape = /\\(?:x[0-9A-F]{2}|u\{[0-9A-F]+\}|.)/g;

  // Each of `views` ({bytes, size}: the first bytes of something `size`
  // bytes long; or null) escaped by `engine`: what showBytes takes. A view
  // ends between two characters, so that its last one is not shown as broken.
  async function escapeViews(engine, views) {
    const cut = views.map((view) => {
      if (!view) return null;
      let shown = Math.min(view.bytes.length, viewLimit);
      for (let back = 0; shown < view.bytes.length && back < 3 && (view.bytes[shown] & 0xC0) === 0x80; ++back) --shown;
      return {bytes: view.bytes.subarray(0, shown), size: view.size ?? view.bytes.length};
    });
    const {texts} = await engine.request({kind: 'escape', texts: cut.filter(Boolean).map((view) => view.bytes)});
    return cut.map((view) => view && {text: texts.shift(), shown: view.bytes.length, size: view.size});
  }

  // An escaped view in `element`: each escape marked, the count where not all is shown.
  function showBytes(element, {text, shown, size}) {
    element.textContent = '';
    let at = 0;
    for (const found of text.matchAll(anEscape)) {
      if (found.index > at) element.append(text.slice(at, found.index));
      element.append(Object.assign(document.createElement('span'), {className: 'ctl', textContent: found[0]}));
      if (found[0] === '\\n') element.append('\n');
      at = found.index + found[0].length;
    }
    if (at < text.length) element.append(text.slice(at));
    if (size > shown) element.append(note(` (the first ${shown.toLocaleString('en')} of ${size.toLocaleString('en')} bytes)`));
    if (size === 0) showNone(element, 'empty (0 bytes)');
  }

  // Words where there are no bytes to show, or beside them.
  const note = (text) => Object.assign(document.createElement('span'), {className: 'none', textContent: text});
  const showNone = (element, text) => element.replaceChildren(note(text));

  const latin1Bytes = (text) => Uint8Array.from(text, (c) => c.charCodeAt(0));

  // Why a text cannot be one byte a character, or null: the position counts
  // characters as a person sees them (a character beyond U+FFFF is one).
  function notLatin1(text) {
    let position = 0;
    for (const character of text) {
      ++position;
      const code = character.codePointAt(0);
      if (code > 255) {
        return `character ${position} (“${character}”, U+${code.toString(16).toUpperCase().padStart(4, '0')}) ` +
               'is not one of the 256 one-byte characters (Latin-1) that typed cases can hold; ' +
               'choose a file for other bytes';
      }
    }
    return null;
  }

  // ---- Plain words --------------------------------------------------------
  const count = (n, one, many = `${one}s`) => `${n.toLocaleString('en')} ${n === 1 ? one : many}`;

  // The area written in output.txt, in words: "Area: 6.00", or with the power of ten.
  function areaWords(output) {
    const written = output.replace(/\r\n$/, '').slice(2).trim();
    const scientific = /^(-?\d\.\d)E([+-])0*(\d+)$/.exec(written);
    if (scientific) {
      return `Area: ${scientific[1]} × 10^${scientific[2] === '-' ? '-' : ''}${scientific[3]} (written ${written})`;
    }
    return `Area: ${written}`;
  }

  // The error table's row for a report line's number and address.
  function errorRow(status, report) {
    const address = (/ at ([0-9A-F]{8})/.exec(report) || [])[1];
    return heronErrors.errors.find((row) => row.address === address && row.numbers.includes(status)) ||
           heronErrors.errors.find((row) => row.address === address && row.system) ||
           heronErrors.errors.find((row) => row.address === 'any' && row.numbers.includes(status)) || null;
  }

  // One sentence for a result: the area, or the error's cause.
  function resultWords(result) {
    if (result.status === 0 && result.output !== null) return areaWords(result.output);
    const row = errorRow(result.status, result.report);
    return `Error ${result.status}: ${row ? row.cause : 'an error this page has no words for.'}`;
  }

  // A failure in plain words, with the browser's own text as detail.
  function failureWords(what, error) {
    const detail = error && error.message ? error.message : String(error);
    if (/NotReadable|NotFound|could not be read|permission/i.test(detail)) {
      return `${what} could not be read: it may have been moved, changed or removed since it was chosen ` +
             `(the browser says: ${detail})`;
    }
    return `${what} failed (the browser says: ${detail})`;
  }

  // Saves `blob` as a download named `name`, made in the page: nothing is uploaded.
  function download(blob, name) {
    const link = Object.assign(document.createElement('a'), {href: URL.createObjectURL(blob), download: name});
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(link.href), 60000);
  }

  const announce = (text) => {
    $('announce').textContent = text;
  };

  // A drop zone: marked while something is dragged over it; `onDrop` takes
  // the drop event, the browser's own handling of it already prevented.
  function dropZone(id, onDrop) {
    const zone = $(id);
    zone.addEventListener('dragover', (event) => {
      event.preventDefault();
      zone.classList.add('over');
    });
    zone.addEventListener('dragleave', () => zone.classList.remove('over'));
    zone.addEventListener('drop', (event) => {
      event.preventDefault();
      zone.classList.remove('over');
      return onDrop(event);
    });
  }

  // A file or folder picker: `onFiles` takes the files chosen, and the picker
  // forgets them, so that choosing the same again runs it again.
  const picked = (id, onFiles) => $(id).addEventListener('change', (event) => {
    const files = [...event.target.files];
    event.target.value = '';
    if (files.length) onFiles(files);
  });

  // A list of counts: `items` are [text, class] pairs.
  function showList(id, items) {
    $(id).replaceChildren(...items.map(([text, kind]) => Object.assign(document.createElement('li'),
                                                                      {textContent: text, className: kind})));
  }

  // Drops anywhere else on the page are refused, so that a file missing its
  // zone is never opened by the browser in the page's place.
  window.addEventListener('dragover', (event) => {
    event.preventDefault();
    if (!event.target.closest || !event.target.closest('.drop')) event.dataTransfer.dropEffect = 'none';
  });
  window.addEventListener('drop', (event) => {
    event.preventDefault();
    const inZone = event.target.closest && event.target.closest('.drop');
    $('drop-note').hidden = !!inZone;
    if (inZone) return;
    announce($('drop-note').textContent);
  });

  return {$, Ended, Slot, heron, escapeViews, showBytes, showNone, latin1Bytes, notLatin1, count, resultWords,
          failureWords, download, announce, dropZone, picked, showList};
})();
