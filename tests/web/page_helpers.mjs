// What the page's tests do on the page: wait for it, read back the bytes it
// shows, drop files on it, wait for a run's end, read the table's rows.

// Polls `predicate` on the page until it holds (Playwright's own waiting
// evaluates strings, which the page's policy refuses).
export async function waitFor(page, predicate, argument, timeout = 120000) {
  const end = Date.now() + timeout;
  while (!(await page.evaluate(predicate, argument))) {
    if (Date.now() > end) throw new Error(`timed out waiting for ${predicate}`);
    await new Promise((done) => setTimeout(done, 20));
  }
}

// What the page shows of bytes: its escaped text (heron-batch's), without the
// line breaks it adds after each \n; null where it says there are none.
export async function shownText(page, id) {
  return page.evaluate((id) => {
    const element = document.getElementById(id);
    if (element.childNodes.length === 1 && element.firstChild.classList?.contains('none')) return null;
    let text = '';
    let afterFeed = false;
    for (const node of element.childNodes) {
      const mark = node.nodeType !== Node.TEXT_NODE;
      if (mark ? node.classList.contains('ctl') : !(afterFeed && node.textContent === '\n')) text += node.textContent;
      afterFeed = mark && node.textContent === '\\n';
    }
    return text;
  }, id);
}

// The bytes (a Latin-1 string) that escaped text stands for, read back by the
// escaper's table: \xHH a byte, \u{H...} a character, others as UTF-8.
export const unescaped = (text) => text.replace(/\\(x[0-9A-F]{2}|u\{[0-9A-F]+\}|.)|[^\0-\x7f]+/gu, (all, escape) => {
  const named = {t: '\t', n: '\n', r: '\r', '\\': '\\', '"': '"'};
  if (escape && escape[0] === 'x') return String.fromCharCode(parseInt(escape.slice(1), 16));
  if (escape && escape.length === 1) return named[escape];
  const character = escape ? String.fromCodePoint(parseInt(escape.slice(2, -1), 16)) : all;
  return Buffer.from(character, 'utf8').toString('latin1');
});

// What the page shows of bytes, read back as bytes (a Latin-1 string); null where there are none.
export async function shownBytes(page, id) {
  const text = await shownText(page, id);
  return text === null ? null : unescaped(text);
}

// Types `text` into the one-case form (escapes on) and runs it as a person would.
export async function typeCase(page, text) {
  await page.evaluate(() => { document.getElementById('case-words').textContent = ''; });
  await page.fill('#case-input', text);
  await page.click('#case-run');
  await waitCase(page);
  const status = await page.textContent('#case-status');
  return {status, report: await shownBytes(page, 'case-report'), output: await shownBytes(page, 'case-output')};
}

// Waits until the one-case view shows a result or why there is none.
export const waitCase = (page) => waitFor(page, () => !['', 'Running…'].includes(
    document.getElementById('case-words').textContent));

// The one-case view: its words and exact fields.
export async function caseView(page) {
  return page.evaluate(() => Object.fromEntries(['case-words', 'case-status', 'case-report', 'case-output', 'case-bytes']
      .map((id) => [id.slice(5), document.getElementById(id).textContent])));
}

// A line of heron-batch's input written with the page's escapes.
export const escaped = (line) => line.replace(/[^\x20-\x5b\x5d-\x7e]/g,
                                       (c) => `\\x${c.charCodeAt(0).toString(16).padStart(2, '0')}`);

// Drops a file of `bytes` (a Latin-1 string) named `name` on the zone `selector`.
export const dropFile = (page, selector, name, text) => dropFiles(page, selector, [[name, text]]);

// Drops files ([name, Latin-1 text] pairs) at once on `selector`.
export async function dropFiles(page, selector, files) {
  const transfer = await page.evaluateHandle((files) => {
    const data = new DataTransfer();
    for (const [name, base64] of files) data.items.add(new File([Uint8Array.from(atob(base64), (c) => c.charCodeAt(0))], name));
    return data;
  }, files.map(([name, text]) => [name, Buffer.from(text, 'latin1').toString('base64')]));
  await page.dispatchEvent(selector, 'drop', {dataTransfer: transfer});
}

// Forgets the last run's end, so that waitEnd waits for the next one.
export const forgetEnd = (page) => page.evaluate(() => { document.getElementById('progress-text').textContent = ''; });
export const waitEnd = (page) => waitFor(page, () => /^(Done|Stopped|Failed|Not run)/.test(
    document.getElementById('progress-text').textContent));

// The rows the table shows now: [case, result].
export const shownRows = (page) => page.$$eval('#results-rows [role="row"]',
                                         (rows) => rows.map((row) => [...row.children].map((cell) => cell.textContent)));


// Drops folders on `selector` as a file manager would: `tops` maps each
// dropped name to its content ({name: text or folder}; a text at the top is a
// dropped file). The browser gives no way to make a DataTransfer holding
// folders, so the event carries entries made here, which answer as the
// browser's FileSystemEntry objects do (isFile, isDirectory, name, fullPath,
// file(), createReader().readEntries() in batches).
export async function dropEntries(page, selector, tops) {
  await page.evaluate(([selector, tops]) => {
    const entry = (name, content, path) => {
      const fullPath = `${path}/${name}`;
      if (typeof content === 'string') {
        return {isFile: true, isDirectory: false, name, fullPath,
                file: (done) => setTimeout(() => done(new File([content], name)))};
      }
      const children = Object.entries(content).map(([child, value]) => entry(child, value, fullPath));
      return {isFile: false, isDirectory: true, name, fullPath,
              createReader: () => {
                let next = 0;
                // Two entries a batch, so that a walk must ask again.
                return {readEntries: (done) => setTimeout(() => done(children.slice(next, next += 2)))};
              }};
    };
    const entries = Object.entries(tops).map(([name, content]) => entry(name, content, ''));
    const files = entries.filter((e) => e.isFile).map((e) => new File([tops[e.name]], e.name));
    const event = new Event('drop', {bubbles: true, cancelable: true});
    Object.defineProperty(event, 'dataTransfer', {value: {
      items: entries.map((e) => ({webkitGetAsEntry: () => e})), files}});
    document.querySelector(selector).dispatchEvent(event);
  }, [selector, tops]);
}
