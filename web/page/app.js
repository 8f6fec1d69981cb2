// The page: the forms, the drop zones and the results table, over a worker
// that runs the WebAssembly module. window.heron is the API the page itself
// uses and a test can call.
'use strict';

(() => {
  const $ = (id) => document.getElementById(id);

  // ---- The worker and the API -------------------------------------------
  // A worker script cannot be loaded from file://; its source comes in
  // engine.js and starts from a Blob URL instead, from any origin alike.
  const worker = new Worker(URL.createObjectURL(new Blob([heronWorkerSource], {type: 'text/javascript'})));
  const pending = new Map();
  let nextId = 1;

  worker.onmessage = (event) => {
    const message = event.data;
    const waiting = pending.get(message.id);
    if (!waiting) return;
    if (message.kind === 'slice') {
      waiting.onSlice(message);
      return;
    }
    pending.delete(message.id);
    if (message.kind === 'error') waiting.reject(new Error(message.message));
    else waiting.resolve(message);
  };
  worker.onerror = (event) => {
    for (const waiting of pending.values()) waiting.reject(new Error(event.message || 'the worker failed'));
    pending.clear();
  };

  function request(message, onSlice) {
    const id = nextId++;
    const done = new Promise((resolve, reject) => pending.set(id, {resolve, reject, onSlice}));
    worker.postMessage({...message, id});
    return {id, done};
  }

  const heron = {
    version: '@HERON_VERSION@',
    // {status, report, output}: input a string of Latin-1 characters, a Uint8Array or a Blob.
    runCase: async (input) => (await request({kind: 'case', input}).done).result,
    // heron-batch's output lines for the lines of `text` (a Latin-1 string or a Uint8Array).
    runLines: async (text) => (await request({kind: 'lines', input: text}).done).lines,
    // Why a case gives what it gives: {text: the steps' table, json: the same as an object}.
    traceCase: async (input) => (await request({kind: 'trace', input}).done).result,
    // Names or bytes as heron-batch shows them (its escapes), one string for each.
    escape: async (texts) => (await request({kind: 'escape', texts}).done).texts,
    // The last many-cases run: {cases, milliseconds, stopped, failed}.
    lastRun: null,
  };
  window.heron = heron;

  // ---- Showing bytes ------------------------------------------------------
  // Printable ASCII as itself; every other byte as a marked name (CR, LF,
  // TAB, NUL, ^Z for Ctrl-Z, otherwise its value as \xNN); a line break after LF.
  const byteNames = {0: 'NUL', 9: 'TAB', 10: 'LF', 13: 'CR', 26: '^Z'};
  function showBytes(element, bytes, size = bytes.length, limit = 4096) {
    element.textContent = '';
    let run = '';
    const flush = () => {
      if (run) element.append(run);
      run = '';
    };
    const shown = Math.min(bytes.length, limit);
    for (let i = 0; i < shown; ++i) {
      const byte = bytes[i];
      if (byte >= 32 && byte < 127) {
        run += String.fromCharCode(byte);
        continue;
      }
      flush();
      const mark = document.createElement('span');
      mark.className = 'ctl';
      mark.textContent = byteNames[byte] || `\\x${byte.toString(16).toUpperCase().padStart(2, '0')}`;
      element.append(mark);
      if (byte === 10) element.append('\n');
    }
    flush();
    if (size > shown) {
      const more = document.createElement('span');
      more.className = 'none';
      more.textContent = ` (the first ${shown.toLocaleString('en')} of ${size.toLocaleString('en')} bytes)`;
      element.append(more);
    }
    if (size === 0) showNone(element, 'empty (0 bytes)');
  }

  function showNone(element, text) {
    element.textContent = '';
    const note = document.createElement('span');
    note.className = 'none';
    note.textContent = text;
    element.append(note);
  }

  const latin1Bytes = (text) => Uint8Array.from(text, (c) => c.charCodeAt(0));
  const announce = (text) => {
    $('announce').textContent = text;
  };

  // ---- One case -----------------------------------------------------------
  function typedInput() {
    let text = $('case-input').value;
    if ($('case-ends').value === 'crlf') text = text.replace(/\n/g, '\r\n');
    if ($('case-escapes').checked) {
      const named = {r: '\r', n: '\n', t: '\t', 0: '\0', '\\': '\\'};
      text = text.replace(/\\(x[0-9a-fA-F]{2}|[rnt0\\])/g,
                          (all, code) => code[0] === 'x' ? String.fromCharCode(parseInt(code.slice(1), 16)) : named[code]);
    }
    const wide = text.search(/[^\x00-\xff]/);
    if (wide >= 0) throw new Error(`character ${wide + 1} is not a Latin-1 character (one byte); drop a file for other bytes`);
    return latin1Bytes(text);
  }

  let caseRuns = 0;  // so that an explanation never lands under a later case's result
  async function runOneCase(input, bytesForView) {
    ++caseRuns;
    const status = $('case-status');
    $('case-result').hidden = false;
    $('case-trace').hidden = true;
    try {
      const result = await heron.runCase(input);
      status.textContent = result.status === 0 ? '0 (success)' : `${result.status} (error)`;
      status.className = result.status === 0 ? '' : 'error';
      if (result.report) showBytes($('case-report'), latin1Bytes(result.report));
      else showNone($('case-report'), 'nothing');
      if (result.output === null) showNone($('case-output'), 'left untouched (the run ended before opening it)');
      else showBytes($('case-output'), latin1Bytes(result.output));
      const view = await bytesForView;
      showBytes($('case-bytes'), view.bytes, view.size);
      announce(`Exit status ${result.status}. ` +
               (result.report ? result.report.trim() : `output.txt: ${(result.output || '').trim()}`));
    } catch (error) {
      status.textContent = `not run: ${error.message}`;
      status.className = 'error';
      for (const id of ['case-report', 'case-output', 'case-bytes']) $(id).textContent = '';
      announce(`Not run: ${error.message}`);
    }
  }

  // The typed case's bytes, or null after saying why there are none.
  function typedCase() {
    try {
      return typedInput();
    } catch (error) {
      $('case-result').hidden = false;
      $('case-trace').hidden = true;
      $('case-status').textContent = `not run: ${error.message}`;
      $('case-status').className = 'error';
      announce(`Not run: ${error.message}`);
      return null;
    }
  }

  $('case-form').addEventListener('submit', (event) => {
    event.preventDefault();
    const bytes = typedCase();
    if (bytes) runOneCase(bytes, Promise.resolve({bytes, size: bytes.length}));
  });

  // Explain: the typed case run, then its steps below the result.
  const portNote = (name, port) => `${name} ${port.first_departure === null ? 'keeps to the same path'
                                                                           : `leaves at step ${port.first_departure}`}`;
  $('case-explain').addEventListener('click', async () => {
    const bytes = typedCase();
    if (!bytes) return;
    await runOneCase(bytes, Promise.resolve({bytes, size: bytes.length}));
    const run = caseRuns;
    const region = $('case-trace-text');
    try {
      const trace = await heron.traceCase(bytes);
      if (run !== caseRuns) return;
      region.textContent = trace.text;
      $('case-trace').hidden = false;
      announce(`Explained in ${trace.json.steps.length} steps: ${portNote('the double port', trace.json.double_port)}, ` +
               `${portNote('the long double port', trace.json.long_double_port)}.`);
    } catch (error) {
      if (run !== caseRuns) return;
      region.textContent = `Not explained: ${error.message}`;
      $('case-trace').hidden = false;
      announce(`Not explained: ${error.message}`);
    }
  });
  // Ctrl+Enter in the text runs it, as the Run button does.
  for (const [box, form] of [['case-input', 'case-form'], ['lines-input', 'lines-form']]) {
    $(box).addEventListener('keydown', (event) => {
      if (event.key === 'Enter' && (event.ctrlKey || event.metaKey)) {
        event.preventDefault();
        $(form).requestSubmit();
      }
    });
  }

  // A file's case; the byte view shows its first bytes and says how many there are.
  const runCaseFile = (file) =>
    runOneCase(file, file.slice(0, 4096).arrayBuffer().then((buffer) => ({bytes: new Uint8Array(buffer), size: file.size})));

  // ---- Drop zones ----------------------------------------------------------
  function dropZone(zone, onDrop) {
    zone.addEventListener('dragover', (event) => {
      event.preventDefault();
      zone.classList.add('over');
    });
    zone.addEventListener('dragleave', () => zone.classList.remove('over'));
    zone.addEventListener('drop', (event) => {
      event.preventDefault();
      zone.classList.remove('over');
      onDrop(event.dataTransfer);
    });
  }
  dropZone($('case-drop'), (data) => {
    if (data.files.length) runCaseFile(data.files[0]);
  });

  // The input.txt files under dropped folders, named by their folder's path.
  async function casesOfEntries(entries) {
    const cases = [];
    const visit = async (entry) => {
      if (entry.isFile) {
        if (entry.name === 'input.txt') {
          const file = await new Promise((resolve, reject) => entry.file(resolve, reject));
          cases.push({name: entry.fullPath.replace(/^\//, '').replace(/\/?input\.txt$/, '') || '.', file});
        }
        return;
      }
      const reader = entry.createReader();
      for (;;) {
        const batch = await new Promise((resolve, reject) => reader.readEntries(resolve, reject));
        if (!batch.length) break;
        for (const child of batch) await visit(child);
      }
    };
    for (const entry of entries) await visit(entry);
    return cases;
  }

  dropZone($('lines-drop'), async (data) => {
    const entries = [...data.items].map((item) => item.webkitGetAsEntry && item.webkitGetAsEntry()).filter(Boolean);
    const folders = entries.some((entry) => entry.isDirectory);
    if (!folders && data.files.length === 1) {
      runStream(data.files[0]);
    } else if (folders) {
      runFiles(await casesOfEntries(entries));
    } else if (data.files.length > 1) {
      runFiles([...data.files].map((file) => ({name: file.name, file})));
    }
  });
  // Each picker forgets its choice once taken, so that choosing the same file again runs it again.
  const picked = (id, run) => $(id).addEventListener('change', (event) => {
    const files = [...event.target.files];
    event.target.value = '';
    if (files.length) run(files);
  });
  picked('case-file', (files) => runCaseFile(files[0]));
  picked('lines-file', (files) => runStream(files[0]));
  picked('cases-files', (files) => runFiles(files.map((file) => ({name: file.name, file}))));
  picked('cases-folder', (files) => runFiles(files.filter((file) => file.name === 'input.txt').map((file) => ({
    name: file.webkitRelativePath.replace(/\/?input\.txt$/, '') || '.', file}))));
  $('lines-form').addEventListener('submit', (event) => {
    event.preventDefault();
    const text = $('lines-input').value;
    const wide = text.search(/[^\x00-\xff]/);
    if (wide >= 0) {
      $('progress-text').textContent = `Not run: character ${wide + 1} is not a Latin-1 character`;
      announce($('progress-text').textContent);
      return;
    }
    runStream(new Blob([latin1Bytes(text)]));
  });

  // ---- The results table -------------------------------------------------
  // Results arrive in chunks of whole slices; each is kept as a Blob (which
  // the browser may keep on disk) and decoded again only when on screen.
  const rowHeight = 28;
  const tallest = 8e6;  // px; browsers cap an element's height
  const table = {mode: 'lines', rows: 0, sliceCases: 16384, chunks: [], names: [], results: [], decoded: []};

  function resetTable(mode) {
    Object.assign(table, {mode, rows: 0, chunks: [], names: [], results: [], decoded: []});
    $('results-body').scrollTop = 0;
    render();
  }

  function chunkLines(index) {
    const chunk = table.chunks[index];
    if (chunk.lines) return chunk.lines;
    if (chunk.bytes) {
      remember(chunk, chunk.bytes);
      return chunk.lines;
    }
    if (!chunk.loading) {
      chunk.loading = chunk.blob.arrayBuffer().then((buffer) => {
        remember(chunk, new Uint8Array(buffer));
        chunk.loading = null;
        scheduleRender();
      });
    }
    return null;
  }

  const decoder = new TextDecoder('latin1');  // result lines are ASCII
  function remember(chunk, bytes) {
    chunk.lines = decoder.decode(bytes).split('\n');
    table.decoded.push(chunk);
    while (table.decoded.length > 6) table.decoded.shift().lines = null;
  }

  function rowAt(row) {
    if (table.mode === 'files') return [table.names[row], table.results[row]];
    const lines = chunkLines(Math.floor(row / table.sliceCases));
    return [String(row + 1), lines ? lines[row % table.sliceCases] : '…'];
  }

  let renderQueued = false;
  function scheduleRender() {
    if (renderQueued) return;
    renderQueued = true;
    requestAnimationFrame(() => {
      renderQueued = false;
      render();
    });
  }

  function render() {
    const body = $('results-body');
    const rowsBox = $('results-rows');
    const count = table.rows;
    const full = count * rowHeight;
    const height = Math.min(full, tallest);
    $('results-spacer').style.height = `${height}px`;
    $('results-table').setAttribute('aria-rowcount', String(count + 1));
    const visible = Math.ceil(body.clientHeight / rowHeight) + 1;
    let first;
    let top;
    if (full <= tallest) {
      first = Math.floor(body.scrollTop / rowHeight);
      top = first * rowHeight;
    } else {
      // Too many rows for the scroll height: the scroll position is a fraction of the rows.
      const room = Math.max(1, height - body.clientHeight);
      first = Math.round((Math.min(body.scrollTop, room) / room) * Math.max(0, count - visible + 1));
      top = body.scrollTop;
    }
    first = Math.max(0, Math.min(first, count - 1));
    const shown = Math.max(0, Math.min(visible, count - first));
    rowsBox.style.top = `${top}px`;
    while (rowsBox.children.length < shown) {
      const row = document.createElement('div');
      row.setAttribute('role', 'row');
      for (let i = 0; i < 2; ++i) row.append(Object.assign(document.createElement('span'), {role: 'cell'}));
      row.children[0].setAttribute('role', 'cell');
      row.children[1].setAttribute('role', 'cell');
      rowsBox.append(row);
    }
    while (rowsBox.children.length > shown) rowsBox.lastChild.remove();
    for (let i = 0; i < shown; ++i) {
      const row = rowsBox.children[i];
      const [name, result] = rowAt(first + i);
      row.setAttribute('aria-rowindex', String(first + i + 2));
      row.children[0].textContent = name;
      row.children[1].textContent = result;
      row.className = result && result.startsWith('Runtime error') ? 'err' : '';
    }
  }
  $('results-body').addEventListener('scroll', scheduleRender, {passive: true});
  window.addEventListener('resize', scheduleRender);

  function showCounts(counts, total) {
    const list = $('counts');
    list.textContent = '';
    const add = (text, kind) => list.append(Object.assign(document.createElement('li'), {textContent: text, className: kind}));
    add(`cases: ${total.toLocaleString('en')}`, '');
    add(`successes: ${counts[0].toLocaleString('en')}`, 'ok');
    for (let status = 1; status < 256; ++status) {
      if (counts[status]) add(`error ${status}: ${counts[status].toLocaleString('en')}`, 'err');
    }
  }
  const summary = (counts, total) => {
    let text = `${total.toLocaleString('en')} cases, ${counts[0].toLocaleString('en')} successes`;
    for (let status = 1; status < 256; ++status) if (counts[status]) text += `, error ${status}: ${counts[status]}`;
    return text;
  };

  // ---- Many-cases runs ------------------------------------------------------
  let current = null;  // the run going on: {id, stop()}

  function seconds(value) {
    if (!isFinite(value)) return '';
    if (value < 60) return `${Math.ceil(value)} s`;
    return `${Math.floor(value / 60)} min ${Math.ceil(value % 60)} s`;
  }

  function startRun(mode) {
    if (current) current.stop();
    resetTable(mode);
    $('stop').disabled = false;
    $('download').disabled = true;
    $('progress').value = 0;
    $('progress-text').textContent = 'Starting…';
    showCounts(new Float64Array(256), 0);
    announce('Running…');
  }

  // The table is drawn before the end is announced, so that what the end
  // says (and aria-rowcount) agrees with the rows at once, not a frame later.
  function endRun(text) {
    current = null;
    render();
    $('stop').disabled = true;
    $('download').disabled = table.rows === 0;
    $('progress-text').textContent = text;
    announce(text);
  }

  // A file of lines (or the pasted lines as a Blob), streamed through the worker.
  function runStream(blob) {
    startRun('lines');
    const started = performance.now();
    const total = blob.size;
    let counts = new Float64Array(256);
    const run = request({kind: 'stream', input: blob, sliceCases: table.sliceCases}, (slice) => {
      if (slice.cases > 0) {
        // Only the newest slice keeps its bytes; rows are decoded when drawn.
        if (table.chunks.length) table.chunks[table.chunks.length - 1].bytes = null;
        table.chunks.push({blob: new Blob([slice.results]), bytes: slice.results, lines: null, loading: null});
        table.rows += slice.cases;
      }
      counts = slice.counts;
      const elapsed = (performance.now() - started) / 1000;
      const fraction = total ? slice.bytesRead / total : 1;
      $('progress').value = fraction;
      const left = fraction > 0 ? (elapsed / fraction) * (1 - fraction) : Infinity;
      $('progress-text').textContent =
          `${table.rows.toLocaleString('en')} cases, ${Math.floor(fraction * 100)}%` +
          (elapsed > 1 && left >= 0.5 ? `, about ${seconds(left)} left` : '');
      showCounts(counts, table.rows);
      scheduleRender();
    });
    current = {id: run.id, stop: () => worker.postMessage({kind: 'stop', id: run.id})};
    run.done.then((end) => {
      const milliseconds = performance.now() - started;
      heron.lastRun = {cases: table.rows, milliseconds, stopped: !!end.stopped, failed: end.failed || null};
      showCounts(end.counts, table.rows);
      if (!end.stopped && !end.failed) $('progress').value = 1;
      endRun(end.failed ? `Reading the file failed (${end.failed}) after ${summary(end.counts, table.rows)}`
                        : `${end.stopped ? 'Stopped' : 'Done'}: ${summary(end.counts, table.rows)}`);
    }, (error) => endRun(`Failed: ${error.message}`));
  }

  // Several input.txt files, each a case named by its path.
  async function runFiles(cases) {
    startRun('files');
    cases.sort((a, b) => (a.name < b.name ? -1 : a.name > b.name ? 1 : 0));
    const token = {stopped: false};
    current = {stop: () => { token.stopped = true; }};
    const counts = new Float64Array(256);
    const statuses = [];
    for (const [index, {name, file}] of cases.entries()) {
      if (token.stopped) break;
      let result;
      try {
        result = await heron.runCase(file);
      } catch (error) {
        result = {status: -1, report: `not run: ${error.message}`, output: null};
      }
      table.names.push(name);
      table.results.push(result.report ? result.report.replace(/\r\n$/, '') : (result.output || '').replace(/\r\n$/, ''));
      statuses.push(result.status);
      if (result.status >= 0) counts[result.status] += 1;
      table.rows += 1;
      $('progress').value = (index + 1) / cases.length;
      $('progress-text').textContent = `${table.rows} of ${cases.length} files`;
      showCounts(counts, table.rows);
      scheduleRender();
    }
    table.statuses = statuses;
    endRun(`${token.stopped ? 'Stopped' : 'Done'}: ${summary(counts, table.rows)}`);
  }

  $('stop').addEventListener('click', () => {
    if (current) current.stop();
  });

  // heron-batch's formats: the result lines in line mode; for files, one line
  // per case as its --report writes them (name, status, report line).
  $('download').addEventListener('click', async () => {
    let blob;
    if (table.mode === 'lines') {
      blob = new Blob(table.chunks.map((chunk) => chunk.blob), {type: 'text/plain'});
    } else {
      const names = await heron.escape(table.names);
      const lines = names.map((name, i) =>
        `${name}\t${table.statuses[i]}\t${table.results[i].startsWith('Runtime error') ? table.results[i] : ''}\n`);
      blob = new Blob(lines, {type: 'text/plain'});
    }
    const link = Object.assign(document.createElement('a'), {href: URL.createObjectURL(blob), download: 'results.txt'});
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(link.href), 60000);
  });

  render();
})();
