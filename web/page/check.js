// Checking stored outputs: a folder of case folders, each input.txt run in
// the page and compared with the output.txt stored beside it, as
// heron-batch --check does: the cases that differ with both texts side by
// side, the counts, and the list to download in heron-batch's words.
'use strict';

(() => {
  const {$, Ended, Slot, heron, escapeViews, showBytes, showNone, latin1Bytes, count, failureWords, announce, download,
         folders, dropZone, picked, showList} = heronPage;
  const slot = new Slot();
  // Longer than any output.txt heron writes (64 bytes): a longer file differs anyway.
  const storedRoom = 65;
  const shownRows = 2000;
  let list = [];  // the differing cases' lines, in heron-batch --check's form
  let tally = null;

  // Bytes between double quotes as heron-batch --check writes them: the
  // engine's escapes, and '"' escaped too, as the library does in quoted text
  // (no escape the engine writes holds a '"').
  const quoted = (text) => `"${text.replace(/"/g, '\\"')}"`;

  const kindWords = {changed: 'the bytes differ', missing: 'none is stored, heron writes one',
                     unexpected: 'heron leaves none', unreadable: 'a file could not be read'};

  function showTally() {
    showList('check-counts', [
      [`cases: ${tally.cases.toLocaleString('en')}`, ''], [`same: ${tally.same.toLocaleString('en')}`, 'ok'],
      [`differ: ${(tally.cases - tally.same).toLocaleString('en')}`, tally.cases > tally.same ? 'err' : ''],
      ...['changed', 'missing', 'unexpected', 'unreadable'].filter((kind) => tally[kind])
          .map((kind) => [`${kind}: ${tally[kind].toLocaleString('en')}`, 'err'])]);
  }

  // heron-batch --check's summary after the list.
  const summaryLines = () => `cases: ${tally.cases}\nsame: ${tally.same}\ndiffer: ${tally.cases - tally.same}\n` +
    ['changed', 'missing', 'unexpected', 'unreadable'].filter((kind) => tally[kind])
        .map((kind) => `  ${kind}: ${tally[kind]}\n`).join('');

  // `stored` and `output`: escaped views (escapeViews), null for none, or a string saying why.
  function addRow(name, kind, stored, output, report) {
    if ($('check-rows').children.length >= shownRows) {
      $('check-more').hidden = false;
      return;
    }
    const row = document.createElement('tr');
    const cell = () => row.appendChild(document.createElement('td'));
    cell().textContent = name;
    cell().textContent = `${kind}: ${kindWords[kind]}`;
    for (const [bytes, none] of [[stored, 'none'], [output, `none (${report})`]]) {
      const pre = cell().appendChild(document.createElement('pre'));
      if (typeof bytes === 'string') showNone(pre, bytes);
      else if (bytes === null) showNone(pre, none);
      else showBytes(pre, bytes);
    }
    $('check-rows').append(row);
  }

  const escapedName = async (run, name) => (await run.engine.request({kind: 'escape', texts: [name]})).texts[0];

  // Reads the stored output.txt's first bytes: null when there is none.
  const storedBytes = async (file) => (file ? new Uint8Array(await file.slice(0, storedRoom).arrayBuffer()) : null);

  async function check(cases) {
    const run = slot.begin();
    list = [];
    tally = {cases: 0, same: 0, changed: 0, missing: 0, unexpected: 0, unreadable: 0};
    $('check-rows').textContent = '';
    $('check-more').hidden = true;
    $('check-stop').disabled = false;
    $('check-download').disabled = true;
    $('check-progress').value = 0;
    showTally();
    const end = (text) => {
      if (!run.live()) return;
      $('check-stop').disabled = true;
      $('check-download').disabled = tally.cases === 0;
      $('check-text').textContent = text;
      announce(text);
    };
    if (!cases.length) {
      end('Not checked: no folder here holds an input.txt');
      return;
    }
    $('check-text').textContent = 'Checking…';
    try {
      for (const [index, {name, input, output}] of cases.entries()) {
        let stored;
        let failed = null;
        try {
          stored = await storedBytes(output);
        } catch (error) {
          failed = `output.txt: ${error.message}`;
        }
        let answer = null;
        if (failed === null) {
          answer = await run.engine.request({kind: 'check', input, stored, holdAfter: heron.testing.holdAfter});
          if (answer.readError) failed = `input.txt: ${answer.readError}`;
        }
        if (!run.live()) return;
        ++tally.cases;
        if (failed !== null) {
          ++tally.unreadable;
          const nameText = await escapedName(run, name);
          if (!run.live()) return;
          list.push(`${nameText}\tunreadable\t${failed}\n`);
          addRow(nameText, 'unreadable', failureWords(failed.split(':')[0], new Error(failed)), '', '');
        } else if (answer.result.same) {
          ++tally.same;
        } else {
          const heronBytes = answer.result.output === null ? null : latin1Bytes(answer.result.output);
          const kind = heronBytes === null ? 'unexpected' : stored === null ? 'missing' : 'changed';
          ++tally[kind];
          const report = answer.report.replace(/\r\n$/, '');
          const longer = stored !== null && stored.length > storedRoom - 1;
          const nameText = await escapedName(run, name);
          const [storedView, heronView] = await escapeViews(run.engine, [
            stored && {bytes: longer ? stored.subarray(0, storedRoom - 1) : stored, size: output.size},
            heronBytes && {bytes: heronBytes}]);
          if (!run.live()) return;
          list.push(`${nameText}\t${kind}\tstored ${storedView ? quoted(storedView.text) : 'none'}` +
                    `${longer ? '...' : ''}\theron ${heronView ? quoted(heronView.text) : `none (${report})`}\n`);
          addRow(nameText, kind, storedView, heronView, report);
        }
        $('check-progress').value = (index + 1) / cases.length;
        $('check-text').textContent = `${tally.cases.toLocaleString('en')} of ${count(cases.length, 'case')} checked`;
        showTally();
      }
      end(`Done: ${count(tally.cases, 'case')}, ${tally.same.toLocaleString('en')} the same, ` +
          `${(tally.cases - tally.same).toLocaleString('en')} differ`);
    } catch (error) {
      if (!run.live()) return;
      end(error instanceof Ended ? `Stopped after ${count(tally.cases, 'case')}, ` +
                                   `${(tally.cases - tally.same).toLocaleString('en')} differ`
                                 : `Failed: ${failureWords('The check', error)}`);
    }
  }

  dropZone('check-drop', async (event) => {
    const {folders: tops} = folders.dropped(event.dataTransfer);
    if (!tops.length) {
      slot.begin();
      $('check-text').textContent = 'Not checked: drop a folder of case folders here, not files';
      announce($('check-text').textContent);
      return;
    }
    try {
      check(await folders.fromEntries(tops));
    } catch (error) {
      slot.begin();
      $('check-text').textContent =
          `Not checked: ${error.plain ? error.message : failureWords('Reading the folders', error)}`;
    }
  });
  picked('check-folder', (files) => check(folders.fromPicked(files)));
  $('check-stop').addEventListener('click', () => slot.stop());
  $('check-download').addEventListener('click', () => download(new Blob([...list, summaryLines()], {type: 'text/plain'}),
                                                               'check.txt'));
})();
