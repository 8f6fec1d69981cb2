// One case: the typed input.txt or a dropped or chosen one, its result in
// words beside its exact bytes, and Explain. The view always shows this
// case's state: running, its result, or why it was not run.
'use strict';

(() => {
  const {$, Ended, Slot, heron, escapeViews, showBytes, showNone, latin1Bytes, notLatin1, resultWords, failureWords,
         announce, dropZone, folders, picked} = heronPage;
  const slot = new Slot();

  // The typed case's bytes; throws with a message where there are none.
  function typedInput() {
    let text = $('case-input').value;
    // Checked as typed, so that the position is the one the person sees.
    const why = notLatin1(text);
    if (why) throw new Error(why);
    if ($('case-ends').value === 'crlf') text = text.replace(/\n/g, '\r\n');
    if ($('case-escapes').checked) {
      const named = {r: '\r', n: '\n', t: '\t', 0: '\0', '\\': '\\'};
      text = text.replace(/\\(x[0-9a-fA-F]{2}|[rnt0\\])/g,
                          (all, code) => code[0] === 'x' ? String.fromCharCode(parseInt(code.slice(1), 16)) : named[code]);
    }
    return latin1Bytes(text);
  }

  const fields = ['case-status', 'case-report', 'case-output', 'case-bytes'];
  // The view of a case not yet known: `state` says what goes on.
  function showState(state, kind) {
    $('case-result').hidden = false;
    $('case-trace').hidden = true;
    $('case-words').textContent = state;
    $('case-words').className = kind;
    for (const id of fields) $(id).textContent = '';
    $('case-result').setAttribute('aria-busy', String(kind === 'running'));
  }

  const notRun = (why) => {
    showState(`Not run: ${why}`, 'error');
    announce(`Not run: ${why}`);
  };

  // The offending side of an error in reading the sides, from the case's steps:
  // the token whose reading set error 106, or the one whose reading faulted.
  async function offendingSide(input, result) {
    const reading = / at 0040103C|\b106 at 00401057/.test(result.report);
    if (!reading || input.length > 65536) return null;
    try {
      const {json} = await heron.traceCase(input);
      const reads = json.steps.filter((step) => step.step === 'read');
      const step = result.status === 106 ? reads.find((read) => read.io_result === 106) : reads[reads.length - 1];
      return step ? step.token : null;
    } catch {
      return null;
    }
  }

  // Runs one case: `input` bytes or a File, `view` its first bytes and size.
  // Returns the run, whose live() says whether it is still the one shown.
  async function runOneCase(input, view) {
    const run = slot.begin();
    await showCase(run, input, view);
    return run;
  }

  async function showCase(run, input, view) {
    showState('Running…', 'running');
    try {
      const {result, readError} = await run.engine.request({kind: 'case', input, holdAfter: heron.testing.holdAfter});
      if (!run.live()) return;
      if (readError) {
        notRun(failureWords('The file', new Error(readError)));
        return;
      }
      let words = resultWords(result);
      const side = view.size <= view.bytes.length ? await offendingSide(view.bytes, result) : null;
      const [report, output, bytes] = await escapeViews(run.engine, [
        result.report ? {bytes: latin1Bytes(result.report)} : null,
        result.output === null ? null : {bytes: latin1Bytes(result.output)}, view]);
      if (!run.live()) return;
      if (side !== null) words += ` The side that stopped it: “${side}”.`;
      $('case-result').setAttribute('aria-busy', 'false');
      $('case-words').textContent = words;
      $('case-words').className = result.status === 0 ? 'ok' : 'error';
      $('case-status').textContent = result.status === 0 ? '0 (success)' : `${result.status} (error)`;
      $('case-status').className = result.status === 0 ? '' : 'error';
      if (report) showBytes($('case-report'), report);
      else showNone($('case-report'), 'nothing');
      if (result.output === null) showNone($('case-output'), 'left untouched (the run ended before opening it)');
      else showBytes($('case-output'), output);
      showBytes($('case-bytes'), bytes);
      announce(words);
    } catch (error) {
      if (!run.live() || error instanceof Ended) return;
      notRun(failureWords('Running the case', error));
    }
  }

  // The typed case's bytes, or null after saying why there are none.
  function typedCase() {
    try {
      return typedInput();
    } catch (error) {
      slot.begin();
      notRun(error.message);
      return null;
    }
  }

  $('case-form').addEventListener('submit', (event) => {
    event.preventDefault();
    const bytes = typedCase();
    if (bytes) runOneCase(bytes, {bytes, size: bytes.length});
  });

  // Explain: the typed case run, then its steps below the result and what a
  // plain double program would do, in words.
  const stepWords = (step) => {
    const names = {read: 'reading', store: 'storing', add: 'an addition', subtract: 'a subtraction',
                   multiply: 'a multiplication', divide: 'a division', square_root: 'the square root',
                   render: 'writing'};
    return `${names[step.step] || step.step}${step.variable ? ` of ${step.variable}` : ''}`;
  };
  function portWords(json) {
    const port = json.double_port;
    const doubles = 'A program doing the same sums in plain 64-bit doubles';
    if (port.first_departure === null) return `${doubles} would take the same steps to the same result.`;
    const step = json.steps[port.first_departure];
    // Where it leaves heron's path, and why: a token it reads otherwise, or 53 bits of precision against 64.
    const where = step && step.step === 'read'
      ? `it reads the side “${step.token}” otherwise (step ${port.first_departure})`
      : `its values first differ at step ${port.first_departure} (${step ? stepWords(step) : 'the end'}), ` +
        'because heron keeps 64 bits of precision between the steps where a double keeps 53';
    if (port.same_line) return `${doubles} would give the same result, though ${where}.`;
    return `${doubles} would give “${port.line}”${/nan/i.test(port.line) ? ' (not a number)' : ''} instead: ${where}.`;
  }

  $('case-explain').addEventListener('click', async () => {
    const bytes = typedCase();
    if (!bytes) return;
    const run = await runOneCase(bytes, {bytes, size: bytes.length});
    if (!run.live()) return;
    try {
      const trace = await heron.traceCase(bytes);
      if (!run.live()) return;
      $('case-trace-words').textContent = portWords(trace.json);
      $('case-trace-text').textContent = trace.text;
      $('case-trace').hidden = false;
      announce(`Explained in ${trace.json.steps.length} steps. ${portWords(trace.json)}`);
    } catch (error) {
      if (!run.live()) return;
      $('case-trace-words').textContent = `Not explained: ${error.message.replace(/^heron: /, '')}`;
      $('case-trace-text').textContent = '';
      $('case-trace').hidden = false;
      announce($('case-trace-words').textContent);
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
  async function runCaseFile(file) {
    let view;
    try {
      view = {bytes: new Uint8Array(await file.slice(0, 4096).arrayBuffer()), size: file.size};
    } catch (error) {
      slot.begin();
      notRun(failureWords(`The file ${file.name}`, error));
      return;
    }
    runOneCase(file, view);
  }

  dropZone('case-drop', (event) => {
    const {folders: tops, files} = folders.dropped(event.dataTransfer);
    if (tops.length || files.length !== 1) {
      slot.begin();
      notRun('drop one file here, the case\'s input.txt; files of lines and folders go to “Many cases” below');
      return;
    }
    runCaseFile(files[0]);
  });
  picked('case-file', ([file]) => runCaseFile(file));
})();
