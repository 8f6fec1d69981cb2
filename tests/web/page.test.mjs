// The page in Debian's chromium, served on 127.0.0.1 and opened from file://:
// a person's use (typing a case, dropping files, Stop, the keyboard alone),
// window.heron against native heron-batch, accessibility, a phone's width,
// and no request beyond the page's own files.
import assert from 'node:assert/strict';
import {mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync} from 'node:fs';
import {createRequire} from 'node:module';
import {tmpdir} from 'node:os';
import {dirname, join} from 'node:path';
import {after, before, describe, it} from 'node:test';

import {edgeLines, fileUrl, generator, launch, nativeLines, nativeTable, nativeTraces, pageDir, randomLine, serve,
        tableWithoutLongDoublePort, webBuild, withoutLongDoublePort} from './support.mjs';

const axePath = createRequire(import.meta.url).resolve('axe-core/axe.min.js');

// Polls `predicate` on the page until it holds (Playwright's own waiting
// evaluates strings, which the page's policy refuses).
async function waitFor(page, predicate, argument, timeout = 120000) {
  const end = Date.now() + timeout;
  while (!(await page.evaluate(predicate, argument))) {
    if (Date.now() > end) throw new Error(`timed out waiting for ${predicate}`);
    await new Promise((done) => setTimeout(done, 20));
  }
}

// What the page shows of bytes, read back from its marks (CR, LF, ^Z, \xNN...);
// null where it says there are none.
async function shownBytes(page, id) {
  return page.evaluate((id) => {
    const element = document.getElementById(id);
    if (element.childNodes.length === 1 && element.firstChild.classList?.contains('none')) return null;
    const names = {NUL: '\0', TAB: '\t', LF: '\n', CR: '\r', '^Z': '\x1a'};
    let bytes = '';
    let afterFeed = false;
    for (const node of element.childNodes) {
      if (node.nodeType === Node.TEXT_NODE) {
        if (!(afterFeed && node.textContent === '\n')) bytes += node.textContent;
        afterFeed = false;
      } else if (node.classList.contains('ctl')) {
        const name = node.textContent;
        bytes += names[name] ?? String.fromCharCode(parseInt(name.slice(2), 16));
        afterFeed = name === 'LF';
      }
    }
    return bytes;
  }, id);
}

// Types `text` into the one-case form (escapes on) and runs it as a person would.
async function typeCase(page, text) {
  await page.evaluate(() => { document.getElementById('case-status').textContent = ''; });
  await page.fill('#case-input', text);
  await page.click('#case-run');
  await waitFor(page, () => document.getElementById('case-status').textContent !== '');
  const status = await page.textContent('#case-status');
  return {status, report: await shownBytes(page, 'case-report'), output: await shownBytes(page, 'case-output')};
}

// A line of heron-batch's input written with the page's escapes.
const escaped = (line) => line.replace(/[^\x20-\x5b\x5d-\x7e]/g,
                                       (c) => `\\x${c.charCodeAt(0).toString(16).padStart(2, '0')}`);

// Drops a file of `bytes` (a Latin-1 string) named `name` on the zone `selector`.
async function dropFile(page, selector, name, text) {
  const transfer = await page.evaluateHandle(([name, base64]) => {
    const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
    const data = new DataTransfer();
    data.items.add(new File([bytes], name));
    return data;
  }, [name, Buffer.from(text, 'latin1').toString('base64')]);
  await page.dispatchEvent(selector, 'drop', {dataTransfer: transfer});
}

// Forgets the last run's end, so that waitEnd waits for the next one.
const forgetEnd = (page) => page.evaluate(() => { document.getElementById('progress-text').textContent = ''; });
const waitEnd = (page) => waitFor(page, () => /^(Done|Stopped|Failed|Reading)/.test(
    document.getElementById('progress-text').textContent));

// The rows the table shows now: [case, result].
const shownRows = (page) => page.$$eval('#results-rows [role="row"]',
                                         (rows) => rows.map((row) => [...row.children].map((cell) => cell.textContent)));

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

      it('shows what a typed case prints and writes', async () => {
        await page.check('#case-escapes');
        const table = [
          ['3 4 5', '0 (success)', null, 's=6.00\r\n'],
          ['1 2 10', '207 (error)', 'Runtime error 207 at 004010A5\r\n', null],
          ['3 4 x', '106 (error)', 'Runtime error 106 at 00401057\r\n', null],
          ['3\\x004\\t5\\x1a9', '0 (success)', null, 's=6.00\r\n'],
          ['1e6000 1 1', '207 (error)', 'Runtime error 207 at 004010A5\r\n', null],
          ['', '0 (success)', null, 's=0.00\r\n'],
        ];
        for (const [text, status, report, output] of table) {
          assert.deepEqual(await typeCase(page, text), {status, report, output}, text);
        }
        // The byte view shows the bytes the case read, the unprintable ones marked.
        await typeCase(page, '3\\x004\\r\\n5\\xff');
        assert.equal(await shownBytes(page, 'case-bytes'), '3\x004\r\n5\xff');
        assert.equal(await page.$$eval('#case-bytes .ctl', (marks) => marks.map((mark) => mark.textContent).join(' ')),
                     'NUL CR LF \\xFF');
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
    before(async () => {
      page = await browser.context.newPage();
      await page.goto(server.url);
    });
    after(() => page.close());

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

    it('runs a dropped input.txt with its exact bytes', async () => {
      await dropFile(page, '#case-drop', 'input.txt', '3 4 5\r\n\x1a');
      await waitFor(page, () => /CR/.test(document.getElementById('case-bytes').textContent));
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
      await page.evaluate(() => {
        const data = new DataTransfer();
        data.items.add(new File([new Blob(Array(64).fill('3 4 5\n'.repeat(50000)))], 'many.txt'));
        document.getElementById('lines-drop').dispatchEvent(new DragEvent('drop', {dataTransfer: data}));
      });
      await waitFor(page, () => /cases, \d+%/.test(document.getElementById('progress-text').textContent));
      await page.click('#stop');
      await waitEnd(page);
      assert.match(await page.textContent('#progress-text'), /^Stopped: /);
      const run = await page.evaluate(() => window.heron.lastRun);
      assert.ok(run.stopped && run.cases > 0 && run.cases < 3200000, JSON.stringify(run));
      assert.ok(await page.isDisabled('#stop'));
      assert.ok(await page.isEnabled('#download'));
      const rows = await page.getAttribute('#results-table', 'aria-rowcount');
      assert.equal(Number(rows), run.cases + 1);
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
    for (let i = 0; i < 12; ++i) {
      await page.keyboard.press('Tab');
      order.push(await page.evaluate(() => document.activeElement.id || document.activeElement.tagName));
    }
    // Stop and Download are disabled until a run: the results come after the pickers.
    assert.deepEqual(order, ['case-input', 'case-ends', 'case-escapes', 'case-run', 'case-explain', 'case-file',
                             'lines-input', 'lines-run', 'lines-file', 'cases-files', 'cases-folder', 'results-body']);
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
    assert.match(await page.textContent('#announce'), /Exit status 0/);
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
    assert.match(await page.textContent('#announce'), /^Explained in 19 steps: the double port keeps to the same path/);
    await page.focus('#case-explain');
    for (const key of ['Tab', 'Tab']) await page.keyboard.press(key);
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

  it('has no serious accessibility violations, reads on a phone\'s width, and looks right', async () => {
    const {context} = browser;
    for (const width of [1280, 360]) {
      const page = await context.newPage();
      await page.setViewportSize({width, height: 900});
      await page.goto(server.url);
      // Explain shows the result and the steps' table, which must scroll within itself on a phone.
      await page.click('#case-explain');
      await waitFor(page, () => !document.getElementById('case-trace').hidden);
      await forgetEnd(page);
      await page.click('#lines-run');
      await waitEnd(page);
      const overflow = await page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
      assert.ok(overflow <= 0, `${overflow} px wider than a ${width} px window`);
      if (width === 1280) {
        await page.screenshot({path: process.env.HERON_WEB_SCREENSHOT || join(webBuild, 'web-screenshot.png'),
                               fullPage: true});
      }
      await page.close();
    }
    // axe-core's script goes in through the test's own channel, which the page's policy does not govern.
    const page = await context.newPage();
    await page.goto(server.url);
    await page.click('#case-explain');
    await waitFor(page, () => !document.getElementById('case-trace').hidden);
    await forgetEnd(page);
    await page.click('#lines-run');
    await waitEnd(page);
    await page.evaluate(readFileSync(axePath, 'utf8'));
    const violations = await page.evaluate(async () => (await window.axe.run()).violations
        .filter((violation) => violation.impact === 'serious' || violation.impact === 'critical')
        .map((violation) => `${violation.id}: ${violation.nodes.map((node) => node.target.join(' ')).join(', ')}`));
    assert.deepEqual(violations, []);
    await page.close();
  });
});

function seed() {
  return Number(process.env.HERON_WEB_SEED || 2026);
}
