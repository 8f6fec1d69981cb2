// The page in Debian's chromium, served on 127.0.0.1 and opened from file://:
// a person's use (typing a case, dropping files, Stop, the keyboard alone),
// window.heron against native heron-batch, accessibility, a phone's width,
// and no request beyond the page's own files.
import assert from 'node:assert/strict';
import {mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {dirname, join} from 'node:path';
import {execFileSync} from 'node:child_process';
import {after, before, describe, it} from 'node:test';

import {caseView, dropEntries, dropFile, dropFiles, escaped, forgetEnd, shownBytes, shownRows, typeCase, waitCase, waitEnd,
        waitFor} from './page_helpers.mjs';
import {edgeLines, fileUrl, generator, heronBatch, launch, nativeLines, nativeTable, nativeTraces, pageDir, randomLine,
        serve, tableWithoutLongDoublePort, webBuild, withoutLongDoublePort} from './support.mjs';


const five = '3 4 5\n1 2 10\n6 8 10\nabc\n5 12 13\n';

describe('the page in chromium', () => {
  let browser;
  let server;
  const requests = [];

  before(async () => {
    server = await serve(pageDir);
    browser = await launch();
    browser.context.on('request', (request) => requests.push(request.url()));
  });
  after(async () => {
    await browser?.close();
    server?.close();
    const origin = new URL(server.url).origin;
    const foreign = requests.filter((url) => !(url.startsWith('file:') || url.startsWith('blob:') ||
                                              url.startsWith('data:') || url.startsWith(origin)));
    assert.deepEqual(foreign, [], 'requests beyond the page\'s own files');
  });

  for (const origin of ['served on 127.0.0.1', 'opened from file://']) {
    describe(origin, () => {
      let page;
      before(async () => {
        page = await browser.context.newPage();
        const errors = [];
        page.on('pageerror', (error) => errors.push(error.message));
        page.on('console', (message) => message.type() === 'error' && errors.push(message.text()));
        page.errors = errors;
        await page.goto(origin.startsWith('served') ? server.url : fileUrl());
      });
      after(async () => {
        assert.deepEqual(page.errors, [], 'errors on the page (a Content-Security-Policy refusal shows here)');
        await page.close();
      });

      it('shows what a typed case prints and writes, and says it in words', async () => {
        await page.check('#case-escapes');
        const table = [
          ['3 4 5', '0 (success)', null, 's=6.00\r\n', /^Area: 6\.00$/],
          ['1 2 10', '207 (error)', 'Runtime error 207 at 004010A5\r\n', null, /^Error 207: These sides form no triangle/],
          ['3 4 x', '106 (error)', 'Runtime error 106 at 00401057\r\n', null,
           /^Error 106: A side is not a number .* The side that stopped it: “x”\.$/],
          ['abc 1e400 1', '205 (error)', 'Runtime error 205 at 0040103C\r\n', null,
           /^Error 205: A side is too large.* The side that stopped it: “1e400”\.$/],
          ['3\\x004\\t5\\x1a9', '0 (success)', null, 's=6.00\r\n', /^Area: 6\.00$/],
          ['1e6000 1 1', '207 (error)', 'Runtime error 207 at 004010A5\r\n', null, /^Error 207: /],
          ['1e19 1e19 1e19', '0 (success)', null, 's= 4.3E+0037\r\n', /^Area: 4\.3 × 10\^37 \(written 4\.3E\+0037\)$/],
          ['', '0 (success)', null, 's=0.00\r\n', /^Area: 0\.00$/],
        ];
        for (const [text, status, report, output, words] of table) {
          assert.deepEqual(await typeCase(page, text), {status, report, output}, text);
          assert.match(await page.textContent('#case-words'), words, text);
        }
        // The byte view shows the bytes the case read, the unprintable ones marked.
        await typeCase(page, '3\\x004\\r\\n5\\xff');
        assert.equal(await shownBytes(page, 'case-bytes'), '3\x004\r\n5\xff');
        assert.equal(await page.$$eval('#case-bytes .ctl', (marks) => marks.map((mark) => mark.textContent).join(' ')),
                     '\\x00 \\r \\n \\xFF');
      });

      it('gives heron-batch\'s lines for 2,000 random lines through window.heron.runLines', async () => {
        const random = generator();
        const lines = [...edgeLines];
        for (let i = 0; i < 2000; ++i) lines.push(randomLine(random));
        const text = `${lines.join('\n')}\n`;
        assert.deepEqual(await page.evaluate((text) => window.heron.runLines(text), text), nativeLines(text));
        assert.deepEqual(await page.evaluate(() => window.heron.runCase(new Uint8Array([49, 32, 50, 32, 49, 48]))),
                         {status: 207, report: 'Runtime error 207 at 004010A5\r\n', output: null});
      });

      it('escapes names through the engine as heron-batch does', async () => {
        const names = ['a\tb\\c\r', 'x\u202Ey.txt', '\u0085\u001b[31m', 'caf\u00e9', '\u{1F600}', 'e'.repeat(70000)];
        assert.deepEqual(await page.evaluate((names) => window.heron.escape(names), names),
                         ['a\\tb\\\\c\\r', 'x\\u{202E}y.txt', '\\u{0085}\\x1B[31m', 'caf\u00e9', '\u{1F600}',
                          'e'.repeat(70000)]);
      });
    });
  }

  describe('served on 127.0.0.1', () => {
    let page;
    let folder;  // two case folders: a (3 4 5) and b (abc)
    before(async () => {
      page = await browser.context.newPage();
      await page.goto(server.url);
      folder = join(mkdtempSync(join(tmpdir(), 'heron-small-')), 'small');
      for (const [name, text] of [['a', '3 4 5'], ['b', 'abc']]) {
        mkdirSync(join(folder, name), {recursive: true});
        writeFileSync(join(folder, name, 'input.txt'), text);
      }
    });
    after(async () => {
      await page.close();
      rmSync(dirname(folder), {recursive: true, force: true});
    });

    it('gives heron-batch\'s line for 300 random lines typed into the form', async () => {
      const random = generator(seed() + 1);
      const lines = [];
      for (let i = 0; i < 300; ++i) lines.push(randomLine(random));
      const native = nativeLines(`${lines.join('\n')}\n`);
      await page.check('#case-escapes');
      for (const [i, line] of lines.entries()) {
        const shown = await typeCase(page, escaped(line));
        const result = (shown.report ?? shown.output).replace(/\r\n$/, '');
        assert.equal(result, native[i], `line ${i + 1}: ${JSON.stringify(line)}`);
        assert.equal(shown.status.split(' ')[0], result.startsWith('Runtime error') ? result.split(' ')[2] : '0');
      }
    });

    it('explains cases as heron-batch --trace does, through window.heron.traceCase', async () => {
      // The two cases: the table and the JSON object (beside the long double port, which is
      // the platform's own long double).
      for (const line of ['0.8 2.3 3.1', '185e45 185e45 185e45']) {
        const trace = await page.evaluate((line) => window.heron.traceCase(line), line);
        assert.deepEqual(withoutLongDoublePort(trace.json), withoutLongDoublePort(nativeTraces([line])[0]), line);
        assert.equal(tableWithoutLongDoublePort(trace.text), tableWithoutLongDoublePort(nativeTable(line)), line);
      }
      // WebAssembly's long double is not the unit's format: its port leaves at the first read, where
      // an x86 one keeps to the program's path.
      const {json} = await page.evaluate(() => window.heron.traceCase('0.8 2.3 3.1'));
      assert.equal(json.long_double_port.first_departure, 0);
      assert.equal(json.long_double_port.line, 's=0.00');
      // The edge cases and random lines, and an input too long to trace refused with a message.
      const random = generator(seed() + 3);
      const lines = edgeLines.filter((line) => line !== '');
      for (let i = 0; i < 500; ++i) lines.push(randomLine(random));
      const native = nativeTraces(lines);
      const traces = await page.evaluate((lines) => Promise.all(lines.map((line) => window.heron.traceCase(line))),
                                         lines);
      for (const [i, line] of lines.entries()) {
        assert.deepEqual(withoutLongDoublePort(traces[i].json), withoutLongDoublePort(native[i]), JSON.stringify(line));
      }
      await assert.rejects(page.evaluate(() => window.heron.traceCase(' '.repeat(65537))), /at most 65,536 bytes/);
      assert.equal((await page.evaluate(() => window.heron.traceCase(`${' '.repeat(65531)}3 4 5`))).json.output,
                   's=6.00\r\n');
    });

    it('says in words where a program in plain doubles would differ', async () => {
      await page.uncheck('#case-escapes');
      const doubles = 'A program doing the same sums in plain 64-bit doubles would';
      for (const [line, words] of [
        ['3 4 5', `${doubles} take the same steps to the same result.`],
        ['0.8 2.3 3.1', new RegExp(`^${doubles} give “s=-nan” \\(not a number\\) instead: its values first differ at ` +
                                   'step (\\d+) \\(an addition\\), because heron keeps 64 bits')],
        ['3 4 x', new RegExp(`^${doubles} give “s=-nan” \\(not a number\\) instead: it reads the side “x” otherwise ` +
                             '\\(step (\\d+)\\)\\.$')],
      ]) {
        await page.fill('#case-input', line);
        await page.evaluate(() => { document.getElementById('case-trace').hidden = true; });
        await page.click('#case-explain');
        await waitFor(page, () => !document.getElementById('case-trace').hidden);
        const said = await page.textContent('#case-trace-words');
        if (typeof words === 'string') {
          assert.equal(said, words, line);
        } else {
          const step = words.exec(said);
          assert.ok(step, `${line}: ${said}`);
          assert.equal(Number(step[1]), nativeTraces([line])[0].double_port.first_departure, line);
        }
      }
    });

    it('runs a dropped input.txt with its exact bytes', async () => {
      await dropFile(page, '#case-drop', 'input.txt', '3 4 5\r\n\x1a');
      await waitFor(page, () => /\\r/.test(document.getElementById('case-bytes').textContent));
      assert.equal(await shownBytes(page, 'case-bytes'), '3 4 5\r\n\x1a');
      assert.equal(await shownBytes(page, 'case-output'), 's=6.00\r\n');
    });

    it('streams a dropped file of lines into the table, the counts and the download', async () => {
      const random = generator(seed() + 2);
      const lines = [];
      for (let i = 0; i < 40000; ++i) lines.push(randomLine(random));
      const text = `${lines.join('\n')}\n`;
      const native = nativeLines(text);
      await forgetEnd(page);
      await dropFile(page, '#lines-drop', 'lines.txt', text);
      await waitEnd(page);
      assert.match(await page.textContent('#progress-text'), /^Done: 40,000 cases/);
      // The counts per result, as heron-batch's output has them.
      const expected = new Map([['cases', 40000], ['successes', 0]]);
      for (const line of native) {
        const key = line.startsWith('Runtime error') ? `error ${line.split(' ')[2]}` : 'successes';
        expected.set(key, (expected.get(key) || 0) + 1);
      }
      const counts = await page.$$eval('#counts li', (items) => items.map((item) => item.textContent));
      assert.deepEqual(new Map(counts.map((item) => {
        const [key, value] = item.split(': ');
        return [key, Number(value.replace(/,/g, ''))];
      })), expected);
      // Only the rows on screen are drawn, whichever part of the results is shown.
      const first = await shownRows(page);
      assert.ok(first.length > 3 && first.length < 60, `${first.length} rows drawn`);
      assert.deepEqual(first.slice(0, 3), [['1', native[0]], ['2', native[1]], ['3', native[2]]]);
      await page.$eval('#results-body', (body) => { body.scrollTop = body.scrollHeight; });
      await waitFor(page, () => [...document.querySelectorAll('#results-rows [role="row"]')]
          .some((row) => row.children[0].textContent === '40000'));
      const last = (await shownRows(page)).find(([number]) => number === '40000');
      assert.deepEqual(last, ['40000', native[39999]]);
      assert.equal(await page.getAttribute('#results-table', 'aria-rowcount'), '40001');
      // The download is heron-batch's output, byte for byte.
      const [download] = await Promise.all([page.waitForEvent('download'), page.click('#download')]);
      const saved = readFileSync(await download.path()).toString('latin1');
      assert.equal(saved, `${native.join('\n')}\n`);
    });

    it('stops a long run on Stop, keeping what ran', async () => {
      await forgetEnd(page);
      // The seam holds the run after 8 MiB (as a line that never ends would), so that it cannot end by itself.
      await page.evaluate(() => {
        window.heron.testing.holdAfter = 8 << 20;
        const data = new DataTransfer();
        data.items.add(new File([new Blob(Array(64).fill('3 4 5\n'.repeat(50000)))], 'many.txt'));
        document.getElementById('lines-drop').dispatchEvent(new DragEvent('drop', {dataTransfer: data}));
      });
      await waitFor(page, () => /^[1-9][\d,]* cases, \d+%/.test(document.getElementById('progress-text').textContent));
      await page.click('#stop');
      await waitEnd(page);
      const run = await page.evaluate(() => window.heron.lastRun);
      assert.match(await page.textContent('#progress-text'), new RegExp(`^Stopped: ${run.cases.toLocaleString('en')} cases, `));
      assert.ok(run.stopped && run.cases > 0 && run.cases < 3200000, JSON.stringify(run));
      assert.ok(await page.isDisabled('#stop'));
      assert.ok(await page.isEnabled('#download'));
      const rows = await page.getAttribute('#results-table', 'aria-rowcount');
      assert.equal(Number(rows), run.cases + 1);
      // The download holds what ran, and nothing more arrives once stopped.
      const [download] = await Promise.all([page.waitForEvent('download'), page.click('#download')]);
      assert.equal(readFileSync(await download.path(), 'latin1'), 's=6.00\n'.repeat(run.cases));
      await page.evaluate(() => { window.heron.testing.holdAfter = Infinity; });
    });

    it('stops inside a line of 1.2 GB', async () => {
      await forgetEnd(page);
      // One line of digits made of one 1 MiB part 1,200 times over (the browser shares the part); the
      // seam holds the run inside it, after 64 MiB, until Stop.
      await page.evaluate(() => {
        window.heron.testing.holdAfter = 64 << 20;
        const part = new Blob(['1'.repeat(1 << 20)]);
        const data = new DataTransfer();
        data.items.add(new File(Array(1200).fill(part), 'long.txt'));
        document.getElementById('lines-drop').dispatchEvent(new DragEvent('drop', {dataTransfer: data}));
      });
      await waitFor(page, () => /^0 cases, [1-9]\d*%/.test(document.getElementById('progress-text').textContent));
      await page.click('#stop');
      await waitEnd(page);
      assert.equal(await page.textContent('#progress-text'), 'Stopped: 0 cases, 0 successes');
      assert.ok(await page.isDisabled('#stop'));
      await page.evaluate(() => { window.heron.testing.holdAfter = Infinity; });
      // The next run has a fresh engine.
      await forgetEnd(page);
      await page.click('#lines-run');
      await waitEnd(page);
      assert.equal(await page.textContent('#progress-text'), 'Done: 3 cases, 2 successes, error 207: 1');
    });

    it('ends a run when another starts: nothing of the old one reaches the new table', async () => {
      for (const [kind, start] of [['typed lines', (p) => p.click('#lines-run')],
                                   ['a dropped file', (p) => dropFile(p, '#lines-drop', 'five.txt', five)],
                                   ['a chosen folder', (p) => p.setInputFiles('#cases-folder', folder)]]) {
        await forgetEnd(page);
        await page.evaluate(() => {
          const data = new DataTransfer();
          data.items.add(new File(Array(60).fill(new Blob(['3 4 5\n'.repeat(50000)])), 'three-million.txt'));
          document.getElementById('lines-drop').dispatchEvent(new DragEvent('drop', {dataTransfer: data}));
        });
        // The first run is under way: it has shown rows.
        await waitFor(page, () => /^[1-9][\d,]* cases, \d+%/.test(document.getElementById('progress-text').textContent));
        await page.fill('#lines-input', five);
        await start(page);
        await waitEnd(page);
        const expected = kind === 'a chosen folder' ? 'Done: 2 cases, 1 success, error 106: 1'
                                                    : 'Done: 5 cases, 3 successes, error 106: 1, error 207: 1';
        assert.equal(await page.textContent('#progress-text'), expected, kind);
        // Whatever the old run's worker had sent is gone with it: the table and counts stay the new run's.
        await page.evaluate(() => new Promise((done) => setTimeout(done, 300)));
        assert.equal(await page.textContent('#progress-text'), expected, kind);
        const rows = await shownRows(page);
        assert.deepEqual(rows.map(([, result]) => result),
                         kind === 'a chosen folder' ? ['s=6.00', 'Runtime error 106 at 00401057'] : nativeLines(five), kind);
        assert.match(await page.$eval('#counts', (list) => list.textContent), kind === 'a chosen folder' ? /^cases: 2/ : /^cases: 5/);
        const [download] = await Promise.all([page.waitForEvent('download'), page.click('#download')]);
        const saved = readFileSync(await download.path(), 'latin1');
        assert.equal(saved.split('\n').length - 1, rows.length, kind);
      }
    });

    it('shows the state of this case: running, its result, or why it was not run', async () => {
      await page.uncheck('#case-escapes');
      await typeCase(page, '3 4 5');
      // A case that has not ended yet (held by the seam) shows that it runs, and nothing of the last one.
      await page.evaluate(() => {
        window.heron.testing.holdAfter = 1 << 20;
        const data = new DataTransfer();
        data.items.add(new File([new Blob(Array(4).fill(' '.repeat(1 << 20)))], 'input.txt'));
        document.getElementById('case-drop').dispatchEvent(new DragEvent('drop', {dataTransfer: data}));
      });
      await waitFor(page, () => document.getElementById('case-words').textContent === 'Running…');
      assert.deepEqual(await caseView(page), {words: 'Running…', status: '', report: '', output: '', bytes: ''});
      // A newer case ends it and shows its own result.
      await page.evaluate(() => { window.heron.testing.holdAfter = Infinity; });
      assert.deepEqual(await typeCase(page, '6 8 10'), {status: '0 (success)', report: null, output: 's=24.00\r\n'});
      // A typed case that cannot run says why, at the right character (one beyond U+FFFF counts as one),
      // and shows nothing of the last result.
      // The position is counted in the text as typed, before its line ends become CR LF.
      for (const [text, character] of [['3 4\n\u20ac 5', '5 (“€”, U+20AC)'], ['3 \u{1D11E} \u20ac', '3 (“\u{1D11E}”, U+1D11E)']]) {
        await page.fill('#case-input', text);
        await page.click('#case-run');
        await waitCase(page);
        const view = await caseView(page);
        assert.equal(view.words, `Not run: character ${character} is not one of the 256 one-byte characters (Latin-1) ` +
                                 'that typed cases can hold; choose a file for other bytes');
        assert.deepEqual({...view, words: ''}, {words: '', status: '', report: '', output: '', bytes: ''});
        await typeCase(page, '3 4 5');
      }
      // A case run while another is explained: the explanation never lands under the newer result (both
      // start in one task, before the engine can answer either).
      await page.evaluate(() => {
        document.getElementById('case-input').value = '0.8 2.3 3.1';
        document.getElementById('case-explain').click();
        document.getElementById('case-input').value = '6 8 10';
        document.getElementById('case-form').requestSubmit();
      });
      await waitCase(page);
      assert.equal(await page.textContent('#case-words'), 'Area: 24.00');
      await page.evaluate(() => window.heron.traceCase('3 4 5'));  // the engine has answered the explanation too
      assert.ok(await page.isHidden('#case-trace'));
      // Several files dropped on the one-case zone are refused, with the reason.
      await dropFiles(page, '#case-drop', [['input.txt', '3 4 5'], ['other.txt', '1 2 3']]);
      await waitCase(page);
      assert.match(await page.textContent('#case-words'), /^Not run: drop one file here/);
    });

    it('reads dropped files as lines, one after another, as heron-batch does', async () => {
      const files = [['input.txt', '3 4 5'], ['b.txt', '1 2 10\r\n6 8 10\n'], ['empty.txt', ''], ['c.txt', 'abc']];
      const dir = mkdtempSync(join(tmpdir(), 'heron-files-'));
      try {
        for (const [name, text] of files) writeFileSync(join(dir, name), text, 'latin1');
        const native = execFileSync(heronBatch, ['-j1', ...files.map(([name]) => join(dir, name))]).toString('latin1');
        for (const dropped of [files, files.slice(0, 1)]) {
          await forgetEnd(page);
          await dropFiles(page, '#lines-drop', dropped);
          await waitEnd(page);
          const expected = dropped.length === 1 ? ['s=6.00'] : native.split('\n').slice(0, -1);
          assert.deepEqual((await shownRows(page)).map(([, result]) => result), expected);
        }
      } finally {
        rmSync(dir, {recursive: true, force: true});
      }
    });

    it('runs dropped folders as cases named by their paths, and refuses what it cannot tell apart', async () => {
      const cases = {'input.txt': 'abc', a: {'input.txt': '3 4 5\r\n', 'output.txt': 's=6.00\r\n'},
                     'a-b': {'input.txt': '6 8 10'}, b: {c: {'input.txt': '1 2 10'}, 'notes.txt': 'x'}, e: {},
                     // A right-to-left override in a name is shown as heron-batch names it.
                     'r\u202eo': {'input.txt': '3 4 5'}};
      await forgetEnd(page);
      await dropEntries(page, '#lines-drop', {cases});
      await waitEnd(page);
      assert.deepEqual(await shownRows(page), [
        ['cases', 'Runtime error 106 at 00401057'],
        ['cases/a', 's=6.00'],
        ['cases/a-b', 's=24.00'],
        ['cases/b/c', 'Runtime error 207 at 004010A5'],
        ['cases/r\\u{202E}o', 's=6.00'],
      ]);
      for (const [tops, why] of [
        [{cases, 'lines.txt': '3 4 5\n'}, 'Not run: files and folders were dropped together; drop files of lines, ' +
                                         'or folders of cases, not both'],
        [{empty: {e: {'output.txt': 's=6.00\r\n'}}}, 'Not run: no folder here holds an input.txt'],
      ]) {
        await forgetEnd(page);
        await dropEntries(page, '#lines-drop', tops);
        await waitEnd(page);
        assert.equal(await page.textContent('#progress-text'), why);
      }
      // Two dropped folders of one name would give their cases the same names.
      await page.evaluate(() => {
        const event = new Event('drop', {bubbles: true, cancelable: true});
        const folder = {isFile: false, isDirectory: true, name: 'cases', fullPath: '/cases',
                        createReader: () => ({readEntries: (done) => done([])})};
        Object.defineProperty(event, 'dataTransfer', {value: {items: [folder, {...folder}].map((e) => ({webkitGetAsEntry: () => e})),
                                                              files: []}});
        document.getElementById('lines-drop').dispatchEvent(event);
      });
      await waitEnd(page);
      assert.match(await page.textContent('#progress-text'), /^Not run: two dropped folders are both named “cases”, so their cases could not be told apart/);
      // A dropped folder on the check's zone is checked as a chosen one is.
      await page.evaluate(() => { document.getElementById('check-text').textContent = ''; });
      await dropEntries(page, '#check-drop', {cases});
      await waitFor(page, () => /^Done/.test(document.getElementById('check-text').textContent));
      assert.equal(await page.textContent('#check-text'), 'Done: 5 cases, 3 the same, 2 differ');
      assert.deepEqual(await page.$$eval('#check-rows tr', (rows) => rows.map((row) => row.children[0].textContent)),
                       ['cases/a-b', 'cases/r\\u{202E}o']);
    });

    it('keeps the page when a file is dropped beside the zones', async () => {
      const prevented = await page.evaluate(() => {
        const data = new DataTransfer();
        data.items.add(new File(['3 4 5'], 'input.txt'));
        const options = {dataTransfer: data, bubbles: true, cancelable: true};
        const heading = document.querySelector('h1');
        return [!heading.dispatchEvent(new DragEvent('dragover', options)),
                !heading.dispatchEvent(new DragEvent('drop', options))];
      });
      assert.deepEqual(prevented, [true, true]);
      assert.ok(await page.isVisible('#drop-note'));
      assert.match(await page.textContent('#drop-note'), /drop it on one of the dashed zones/);
    });

    it('runs each input.txt of a chosen folder as a case named by its folder', async () => {
      const tree = mkdtempSync(join(tmpdir(), 'heron-tree-'));
      try {
        const files = {'a/input.txt': '3 4 5\r\n', 'b/c/input.txt': '1 2 10', 'b/notes.txt': 'x', 'input.txt': 'abc'};
        for (const [path, text] of Object.entries(files)) {
          mkdirSync(dirname(join(tree, 'cases', path)), {recursive: true});
          writeFileSync(join(tree, 'cases', path), text, 'latin1');
        }
        await forgetEnd(page);
        await page.setInputFiles('#cases-folder', join(tree, 'cases'));
        await waitEnd(page);
        assert.deepEqual(await shownRows(page), [
          ['cases', 'Runtime error 106 at 00401057'],
          ['cases/a', 's=6.00'],
          ['cases/b/c', 'Runtime error 207 at 004010A5'],
        ]);
        const [download] = await Promise.all([page.waitForEvent('download'), page.click('#download')]);
        assert.equal(readFileSync(await download.path(), 'latin1'),
                     'cases\t106\tRuntime error 106 at 00401057\ncases/a\t0\t\ncases/b/c\t207\tRuntime error 207 at 004010A5\n');
      } finally {
        rmSync(tree, {recursive: true, force: true});
      }
    });
  });

  it('is used with the keyboard alone, in a sensible focus order', async () => {
    const page = await browser.context.newPage();
    await page.goto(server.url);
    const order = [];
    for (let i = 0; i < 15; ++i) {
      await page.keyboard.press('Tab');
      order.push(await page.evaluate(() => document.activeElement.id || document.activeElement.tagName));
    }
    // Stop and Download are disabled until a run: the results come after the pickers.
    assert.deepEqual(order, ['case-input', 'case-ends', 'case-escapes', 'case-run', 'case-explain', 'case-file',
                             'lines-input', 'lines-run', 'lines-file', 'cases-folder', 'results-body', 'check-folder',
                             'check-list', 'error-table', 'code-table']);
    // Type a case and run it from the keyboard: Tab to Run, Enter.
    await page.reload();
    await page.keyboard.press('Tab');
    await page.keyboard.press('Control+A');
    await page.keyboard.type('6 8 10');
    for (let i = 0; i < 3; ++i) await page.keyboard.press('Tab');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'case-run');
    await page.keyboard.press('Enter');
    await waitFor(page, () => document.getElementById('case-status').textContent !== '');
    assert.equal(await page.textContent('#case-status'), '0 (success)');
    assert.equal(await shownBytes(page, 'case-output'), 's=24.00\r\n');
    assert.equal(await page.textContent('#announce'), 'Area: 24.00');
    // Explain, the next stop, shows the steps below the result and says so politely; the table is
    // in the focus order after the file picker, so that it scrolls with the arrow keys.
    assert.ok(await page.isHidden('#case-trace'));
    await page.keyboard.press('Tab');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'case-explain');
    await page.keyboard.press('Enter');
    await waitFor(page, () => !document.getElementById('case-trace').hidden);
    const table = await page.textContent('#case-trace-text');
    assert.match(table, /^ #  step {8}of/);
    assert.match(table, /\n18  render      s {17}"24\.00"/);
    assert.match(await page.textContent('#announce'),
                 /^Explained in 19 steps\. A program doing the same sums in plain 64-bit doubles would take the same steps/);
    // After Explain: the file picker, the words' key ("What these are"), the steps.
    await page.focus('#case-explain');
    for (const key of ['Tab', 'Tab', 'Tab']) await page.keyboard.press(key);
    assert.equal(await page.evaluate(() => document.activeElement.id), 'case-trace-text');
    // Running another case takes the old explanation away.
    await page.click('#case-run');
    assert.ok(await page.isHidden('#case-trace'));
    // Ctrl+Enter runs the lines from their text box.
    await page.focus('#lines-input');
    await forgetEnd(page);
    await page.keyboard.press('Control+Enter');
    await waitEnd(page);
    assert.match(await page.textContent('#announce'), /^Done: 3 cases, 2 successes, error 207: 1/);
    await page.close();
  });
});

function seed() {
  return Number(process.env.HERON_WEB_SEED || 2026);
}
