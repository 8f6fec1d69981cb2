// Many cases: lines (typed, or files of lines of any size) and folders of
// cases, run into one results table with its counts, progress, Stop and
// Download. A run is a value: a new run, or Stop, ends the one before with
// its worker, and nothing of an ended run reaches the table, the counts, the
// progress or the download.
'use strict';

(() => {
  const {$, Ended, Slot, heron, latin1Bytes, notLatin1, count, failureWords, announce, folders,
         dropZone, picked, showList, download} = heronPage;
  const slot = new Slot();

  // ---- The results table -------------------------------------------------
  // Results arrive in chunks of whole slices; each is kept as a Blob (which
  // the browser may keep on disk) and decoded again only when on screen.
  const rowHeight = 28;
  const tallest = 8e6;  // px; browsers cap an element's height
  const table = {mode: 'lines', rows: 0, sliceCases: 16384, chunks: [], names: [], results: [], decoded: []};

  function resetTable(mode) {
    Object.assign(table, {mode, rows: 0, chunks: [], names: [], results: [], decoded: [], caseWidth: 0, resultWidth: 0});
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

  // Columns as wide as their longest entry: a case number's digits, or the
  // longest name and result; a line's result is at most 42 characters (s=, 37
  // digits of an area below 2^120, the decimals).
  function setWidths() {
    const style = $('results-table').style;
    if (table.mode === 'lines') {
      style.setProperty('--case', `${Math.max(4, String(table.rows).length)}ch`);
      style.setProperty('--result', '42ch');
    } else {
      style.setProperty('--case', `${Math.max(4, table.caseWidth)}ch`);
      style.setProperty('--result', `${Math.max(6, table.resultWidth)}ch`);
    }
  }

  function render() {
    setWidths();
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
      const row = rowsBox.appendChild(document.createElement('div'));
      row.setAttribute('role', 'row');
      row.innerHTML = '<span role="cell"></span><span role="cell"></span>';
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

  // ---- Counts and progress --------------------------------------------------
  function showCounts(counts, total) {
    const items = [[`cases: ${total.toLocaleString('en')}`, ''], [`successes: ${counts[0].toLocaleString('en')}`, 'ok']];
    for (let status = 1; status < 256; ++status) {
      if (counts[status]) items.push([`error ${status}: ${counts[status].toLocaleString('en')}`, 'err']);
    }
    showList('counts', items);
  }
  const summary = (counts, total) => {
    let text = `${count(total, 'case')}, ${count(counts[0], 'success', 'successes')}`;
    for (let status = 1; status < 256; ++status) if (counts[status]) text += `, error ${status}: ${counts[status]}`;
    return text;
  };

  function seconds(value) {
    if (!isFinite(value)) return '';
    if (value < 60) return `${Math.ceil(value)} s`;
    return `${Math.floor(value / 60)} min ${Math.ceil(value % 60)} s`;
  }

  function progress(fraction, started, text) {
    const elapsed = (performance.now() - started) / 1000;
    const left = fraction > 0 ? (elapsed / fraction) * (1 - fraction) : Infinity;
    $('progress').value = fraction;
    $('progress-text').textContent = text + (elapsed > 1 && left >= 0.5 ? `, about ${seconds(left)} left` : '');
  }

  // A new run: the one before ends first (with its worker), and the table,
  // counts and progress start empty.
  function startRun(mode) {
    const run = slot.begin();
    resetTable(mode);
    $('stop').disabled = false;
    $('download').disabled = true;
    $('progress').value = 0;
    $('progress-text').textContent = 'Starting…';
    showCounts(new Float64Array(256), 0);
    announce('Running…');
    run.started = performance.now();
    return run;
  }

  // The table is drawn before the end is announced, so that what the end
  // says (and aria-rowcount) agrees with the rows at once, not a frame later.
  function endRun(run, text, counts, failed = null) {
    if (!run.live()) return;
    heron.lastRun = {cases: table.rows, milliseconds: performance.now() - run.started, stopped: run.stopped, failed};
    showCounts(counts, table.rows);
    if (!run.stopped && !failed) $('progress').value = 1;
    render();
    $('stop').disabled = true;
    $('download').disabled = table.rows === 0;
    $('progress-text').textContent = text;
    announce(text);
  }
  const stopped = (run, counts) => endRun(run, `Stopped: ${summary(counts, table.rows)}`, counts);

  // Refuses what cannot run, with the reason, ending the run before.
  function refuse(why) {
    const run = startRun('lines');
    endRun(run, `Not run: ${why}`, new Float64Array(256), why);
  }

  // ---- Lines --------------------------------------------------------------
  // A file of lines (or typed lines as a Blob), streamed through the run's worker.
  async function runStream(blob) {
    const run = startRun('lines');
    const total = blob.size;
    let counts = new Float64Array(256);
    const shown = (bytesRead) => progress(total ? bytesRead / total : 1, run.started,
                                          `${table.rows.toLocaleString('en')} cases, ` +
                                          `${Math.floor((total ? bytesRead / total : 1) * 100)}%`);
    const onEvent = (message) => {
      if (!run.live()) return;
      if (message.kind === 'progress') {
        shown(message.bytesRead);
        return;
      }
      if (message.cases > 0) {
        // Only the newest slice keeps its bytes; rows are decoded when drawn.
        if (table.chunks.length) table.chunks[table.chunks.length - 1].bytes = null;
        table.chunks.push({blob: new Blob([message.results]), bytes: message.results, lines: null, loading: null});
        table.rows += message.cases;
      }
      counts = message.counts;
      shown(message.bytesRead);
      showCounts(counts, table.rows);
      scheduleRender();
    };
    try {
      const end = await run.engine.request({kind: 'stream', input: blob, sliceCases: table.sliceCases,
                                            holdAfter: heron.testing.holdAfter}, onEvent);
      if (end.failed) {
        const why = failureWords('Reading the file', new Error(end.failed));
        endRun(run, `Failed: ${why}; ${summary(end.counts, table.rows)} before`, end.counts, end.failed);
      } else {
        endRun(run, `Done: ${summary(end.counts, table.rows)}`, end.counts);
      }
    } catch (error) {
      if (error instanceof Ended) stopped(run, counts);
      else endRun(run, `Failed: ${failureWords('The run', error)}`, counts, error.message);
    }
  }

  // Files of lines, one after another as heron-batch takes them: a file's last
  // line counts without its line feed, so a line feed goes between files where
  // one is missing.
  async function runLineFiles(files) {
    if (files.length === 1) return runStream(files[0]);
    const parts = [];
    try {
      for (const file of files) {
        if (!file.size) continue;
        parts.push(file);
        const last = new Uint8Array(await file.slice(file.size - 1).arrayBuffer());
        if (last[0] !== 10) parts.push('\n');
      }
    } catch (error) {
      refuse(failureWords('A file', error));
      return;
    }
    return runStream(new Blob(parts));
  }

  // ---- Folders of cases ------------------------------------------------------
  // Each case folder's input.txt run in the run's worker, named by its path
  // as heron-batch names it (the engine's escapes).
  async function runFolders(cases) {
    const run = startRun('files');
    if (!cases.length) {
      endRun(run, 'Not run: no folder here holds an input.txt', new Float64Array(256), 'no cases');
      return;
    }
    const counts = new Float64Array(256);
    table.statuses = [];
    try {
      const {texts: names} = await run.engine.request({kind: 'escape', texts: cases.map((folder) => folder.name)});
      for (const [index, {input}] of cases.entries()) {
        const {result, readError} = await run.engine.request({kind: 'case', input, holdAfter: heron.testing.holdAfter});
        if (!run.live()) return;
        const name = names[index];
        table.names.push(name);
        if (readError) {
          table.results.push(`not run: ${failureWords('input.txt', new Error(readError))}`);
          table.statuses.push('-');
        } else {
          table.results.push((result.report || result.output || '').replace(/\r\n$/, ''));
          table.statuses.push(result.status);
          counts[result.status] += 1;
        }
        table.caseWidth = Math.max(table.caseWidth, [...name].length);
        table.resultWidth = Math.max(table.resultWidth, [...table.results[table.results.length - 1]].length);
        table.rows += 1;
        progress((index + 1) / cases.length, run.started, `${table.rows.toLocaleString('en')} of ${count(cases.length, 'case')}`);
        showCounts(counts, table.rows);
        scheduleRender();
      }
      endRun(run, `Done: ${summary(counts, table.rows)}`, counts);
    } catch (error) {
      if (error instanceof Ended) stopped(run, counts);
      else endRun(run, `Failed: ${failureWords('The run', error)}`, counts, error.message);
    }
  }

  // ---- What starts a run -----------------------------------------------------
  // One rule for drops and pickers alike: files are files of lines, folders
  // hold cases; both at once are refused.
  dropZone('lines-drop', async (event) => {
    const {folders: tops, files, fileEntries} = folders.dropped(event.dataTransfer);
    if (tops.length && fileEntries.length) {
      refuse('files and folders were dropped together; drop files of lines, or folders of cases, not both');
    } else if (tops.length) {
      try {
        runFolders(await folders.fromEntries(tops));
      } catch (error) {
        refuse(error.plain ? error.message : failureWords('Reading the folders', error));
      }
    } else if (files.length) {
      runLineFiles(files);
    }
  });
  picked('lines-file', runLineFiles);
  picked('cases-folder', (files) => runFolders(folders.fromPicked(files)));
  $('lines-form').addEventListener('submit', (event) => {
    event.preventDefault();
    const text = $('lines-input').value;
    const why = notLatin1(text);
    if (why) refuse(why);
    else runStream(new Blob([latin1Bytes(text)]));
  });

  $('stop').addEventListener('click', () => slot.stop());

  // heron-batch's formats: the result lines in line mode; for folders, one
  // line per case as its --report writes them (name, status, report line).
  $('download').addEventListener('click', () => {
    const parts = table.mode === 'lines' ? table.chunks.map((chunk) => chunk.blob) : table.names.map((name, i) =>
      `${name}\t${table.statuses[i]}\t${table.results[i].startsWith('Runtime error') ? table.results[i] : ''}\n`);
    download(new Blob(parts, {type: 'text/plain'}), 'results.txt');
  });

  render();
})();
