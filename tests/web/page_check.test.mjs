// The page in Debian's chromium, continued: checking stored outputs against
// heron-batch --check on the same tree, window.heron.checkCase, the error
// table against its one source and docs/web.md, and how the page looks and
// is focused in light and dark colour schemes at a desktop's and a phone's width.
import assert from 'node:assert/strict';
import {mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync} from 'node:fs';
import {createRequire} from 'node:module';
import {tmpdir} from 'node:os';
import {join} from 'node:path';
import {after, before, describe, it} from 'node:test';

import {loadErrors} from '../../web/errors.mjs';
import {dropFile, forgetEnd, shownBytes, shownText, typeCase, unescaped, waitCase, waitEnd, waitFor} from './page_helpers.mjs';
import {checkTree, generator, latin1Bytes, launch, nativeCheck, pageDir, seed, serve, webBuild} from './support.mjs';

const axePath = createRequire(import.meta.url).resolve('axe-core/axe.min.js');
const waitCheck = (page) => waitFor(page, () => /^(Done|Stopped|Not checked|Failed)/.test(
    document.getElementById('check-text').textContent));

// WCAG's contrast ratio of two CSS colours "rgb(r, g, b)".
function contrast(a, b) {
  const luminance = (color) => {
    const [r, g, bl] = color.match(/[\d.]+/g).slice(0, 3).map((value) => {
      const c = Number(value) / 255;
      return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
    });
    return 0.2126 * r + 0.7152 * g + 0.0722 * bl;
  };
  const [x, y] = [luminance(a), luminance(b)].sort((p, q) => q - p);
  return (x + 0.05) / (y + 0.05);
}

describe('checking stored outputs, errors and looks in chromium', () => {
  let browser;
  let server;
  let page;
  let tree;
  before(async () => {
    server = await serve(pageDir);
    browser = await launch();
    page = await browser.context.newPage();
    page.errors = [];
    page.on('pageerror', (error) => page.errors.push(error.message));
    await page.goto(server.url);
    tree = checkTree(generator(seed + 5), 400);
  });
  after(async () => {
    assert.deepEqual(page.errors, []);
    await browser?.close();
    server?.close();
    if (tree) rmSync(tree.dir, {recursive: true, force: true});
  });

  it('lists the cases heron-batch --check lists, for a chosen folder with planted differences', async () => {
    const native = nativeCheck(tree.dir, tree.top);
    await page.setInputFiles('#check-folder', join(tree.dir, tree.top));
    await waitCheck(page);
    const lines = native.toString('utf8').split('\n');
    const summary = Object.fromEntries(lines.filter((line) => /^ *\w+: \d+$/.test(line))
        .map((line) => line.trim().split(': ')));
    assert.ok(Number(summary.changed) > 10 && Number(summary.missing) > 5 && Number(summary.unexpected) > 5,
              JSON.stringify(summary));
    assert.equal(await page.textContent('#check-text'),
                 `Done: ${summary.cases} cases, ${summary.same} the same, ${summary.differ} differ`);
    const counts = await page.$$eval('#check-counts li', (items) => items.map((item) => item.textContent.replace(/,/g, '')));
    assert.deepEqual(counts, lines.filter((line) => /^ *\w+: \d+$/.test(line)).map((line) => line.trim()));
    // The download is heron-batch's output byte for byte.
    const [download] = await Promise.all([page.waitForEvent('download'), page.click('#check-download')]);
    assert.equal(readFileSync(await download.path()).toString('hex'), native.toString('hex'));
    // Each differing case is a row, its two texts side by side, in the list's order.
    const listed = lines.filter((line) => line.includes('\t'));
    const rows = await page.$$eval('#check-rows tr', (trs) => trs.map((tr) => [...tr.children].map((td) => td.textContent)));
    assert.deepEqual(rows.map(([name, kind]) => [name, kind.split(':')[0]]),
                     listed.map((line) => line.split('\t').slice(0, 2)));
    const changed = tree.cases.find(({name}) => listed.some((line) => line.startsWith(`${name}\tchanged\t`)));
    const row = rows.find(([name]) => name === changed.name);
    assert.equal(row[1], 'changed: the bytes differ');
    const shown = await page.evaluate((name) => {
      const tr = [...document.querySelectorAll('#check-rows tr')].find((r) => r.children[0].textContent === name);
      return tr.children[2].querySelector('pre').id = 'shown-stored';
    }, changed.name);
    assert.equal(shown, 'shown-stored');
    assert.equal((await shownBytes(page, 'shown-stored')).slice(0, 64), changed.stored.slice(0, 64));
  });

  it('shows bytes as heron-batch shows them, in a case\'s bytes and in a stored output.txt', async () => {
    // C0 controls and DEL; a C1 control whole and as a lone byte; a right-to-left mark and override;
    // \x80 before A; CR LF; bytes that are not UTF-8 and a cut character; a tab, a backslash, an é.
    const bytes = 'a\x01\x1b[31m\x7f\xc2\x85\x9b\xe2\x80\x8f\xe2\x80\xae\x80A\r\n\xff\xfe\xc3(\t\\z\xc3\xa9';
    const dir = mkdtempSync(join(tmpdir(), 'heron-shown-'));
    try {
      mkdirSync(join(dir, 'top', 'case'), {recursive: true});
      writeFileSync(join(dir, 'top', 'case', 'input.txt'), '3 4 5\r\n');
      writeFileSync(join(dir, 'top', 'case', 'output.txt'), latin1Bytes(bytes));
      const native = /\tstored "(.*)"\theron "/.exec(nativeCheck(dir, 'top').toString('utf8'))[1];
      assert.equal(native, 'a\\x01\\x1B[31m\\x7F\\u{0085}\\x9B\\u{200F}\\u{202E}\\x80A\\r\\n\\xFF\\xFE\\xC3(\\t\\\\z\u00e9');
      assert.equal(unescaped(native), bytes);
      await page.evaluate(() => { document.getElementById('check-text').textContent = ''; });
      await page.setInputFiles('#check-folder', join(dir, 'top'));
      await waitCheck(page);
      await page.$eval('#check-rows tr td:nth-child(3) pre', (pre) => { pre.id = 'shown-marked'; });
      assert.equal(await shownText(page, 'shown-marked'), native);
      await page.evaluate(() => { document.getElementById('case-words').textContent = ''; });
      await dropFile(page, '#case-drop', 'input.txt', bytes);
      await waitCase(page);
      assert.equal(await shownText(page, 'case-bytes'), native);
      // Each escape is one mark, and the line breaks after \n as in the file.
      assert.equal(await page.$$eval('#case-bytes .ctl', (marks) => marks.map((mark) => mark.textContent).join(' ')),
                   '\\x01 \\x1B \\x7F \\u{0085} \\x9B \\u{200F} \\u{202E} \\x80 \\r \\n \\xFF \\xFE \\xC3 \\t \\\\');
      assert.match(await page.textContent('#case-bytes'), /\\n\n\\xFF/);
    } finally {
      rmSync(dir, {recursive: true, force: true});
    }
  });

  it('answers window.heron.checkCase as heron-batch --check decides, with heron\'s own bytes', async () => {
    const listed = new Set(nativeCheck(tree.dir, tree.top).toString('latin1').split('\n')
        .filter((line) => line.includes('\t')).map((line) => Buffer.from(line.split('\t')[0], 'latin1').toString('utf8')));
    const checks = await page.evaluate((cases) => Promise.all(cases.map(({input, stored}) => window.heron.checkCase(input, stored))),
                                       tree.cases.map(({input, stored}) => ({input, stored})));
    const outcomes = await page.evaluate((cases) => Promise.all(cases.map(({input}) => window.heron.runCase(input))), tree.cases);
    for (const [i, {name}] of tree.cases.entries()) {
      assert.deepEqual(checks[i], {same: !listed.has(name), output: outcomes[i].output}, name);
    }
    // Bytes as a Uint8Array, a missing output.txt, and a call without the stored bytes.
    assert.deepEqual(await page.evaluate(() => window.heron.checkCase('3 4 5', new Uint8Array([115, 61, 54, 46, 48, 48, 13, 10]))),
                     {same: true, output: 's=6.00\r\n'});
    assert.deepEqual(await page.evaluate(() => window.heron.checkCase('1 2 10', null)), {same: true, output: null});
    assert.deepEqual(await page.evaluate(() => window.heron.checkCase('1 2 10', '')), {same: false, output: null});
    await assert.rejects(page.evaluate(() => window.heron.checkCase('3 4 5')), /needs the stored bytes/);
  });

  it('stops a check on Stop', async () => {
    await page.evaluate(() => { window.heron.testing.holdAfter = 1; });
    await page.setInputFiles('#check-folder', join(tree.dir, tree.top));
    await waitFor(page, () => document.getElementById('check-text').textContent === 'Checking…');
    await page.click('#check-stop');
    await waitCheck(page);
    assert.equal(await page.textContent('#check-text'), 'Stopped after 0 cases, 0 differ');
    await page.evaluate(() => { window.heron.testing.holdAfter = Infinity; });
  });

  it('gives every error in words from the one table', async () => {
    const source = loadErrors();
    const shown = await page.$$eval('#error-table tbody tr', (rows) => rows.map((row) => row.children[1].textContent));
    assert.deepEqual(shown, source.errors.map((row) => row.cause));
    // Each example gives its error at its address, and the page says its cause.
    const examples = source.errors.filter((row) => row.example);
    assert.equal(examples.length, 6);
    for (const row of examples) {
      const result = await typeCase(page, row.example);
      assert.match(result.report, new RegExp(`^Runtime error ${row.error} at ${row.address}\r\n$`), row.example);
      assert.ok((await page.textContent('#case-words')).startsWith(`Error ${row.error}: ${row.cause}`), row.example);
    }
  });

  it('has focus rings of 3:1 or more, no serious accessibility violation, and reads at 1280 and 360 px, light and dark',
     async () => {
       for (const colorScheme of ['light', 'dark']) {
         for (const width of [1280, 360]) {
           const view = await browser.context.newPage();
           await view.emulateMedia({colorScheme});
           await view.setViewportSize({width, height: 900});
           await view.goto(server.url);
           await view.click('#case-explain');
           await waitFor(view, () => !document.getElementById('case-trace').hidden);
           await forgetEnd(view);
           await view.click('#lines-run');
           await waitEnd(view);
           await view.setInputFiles('#check-folder', join(tree.dir, tree.top));
           await waitCheck(view);
           const overflow = await view.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
           assert.ok(overflow <= 0, `${overflow} px wider than a ${width} px window (${colorScheme})`);
           // No word is broken across lines (the bytes shown and the steps' table aside, whose runs of bytes
           // wrap or scroll as they must; their notes in words count): each word of each text sits on one line (a line may end after a hyphen).
           const broken = await view.evaluate(() => {
             const found = [];
             const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
             for (let node = walker.nextNode(); node; node = walker.nextNode()) {
               const parent = node.parentElement;
               if (parent.closest('[hidden], .visually-hidden') || (parent.closest('pre') && !parent.closest('.none'))) continue;
               for (const match of node.textContent.matchAll(/[^\s-]+/g)) {
                 const range = document.createRange();
                 range.setStart(node, match.index);
                 range.setEnd(node, match.index + match[0].length);
                 const lines = new Set([...range.getClientRects()].map((rect) => Math.round(rect.top)));
                 if (lines.size > 1) found.push(match[0]);
               }
             }
             return found;
           });
           assert.deepEqual(broken, [], `words broken at ${width} px (${colorScheme})`);
           // Every stop of the focus order: its ring against what surrounds it.
           const rings = [];
           for (let i = 0; i < 40; ++i) {
             await view.keyboard.press('Tab');
             rings.push(await view.evaluate(() => {
               const element = document.activeElement;
               const style = getComputedStyle(element);
               let around = element.parentElement;
               while (around && /rgba\(0, 0, 0, 0\)|transparent/.test(getComputedStyle(around).backgroundColor)) {
                 around = around.parentElement;
               }
               return {id: element.id || element.tagName, outline: style.outlineStyle, color: style.outlineColor,
                       background: around ? getComputedStyle(around).backgroundColor : 'rgb(255, 255, 255)'};
             }));
           }
           for (const ring of rings.filter((r) => r.id !== 'BODY')) {
             assert.notEqual(ring.outline, 'none', `${ring.id} (${colorScheme})`);
             const ratio = contrast(ring.color, ring.background);
             assert.ok(ratio >= 3, `${ring.id}: focus ring ${ring.color} on ${ring.background}: ${ratio.toFixed(2)}:1`);
           }
           await view.evaluate(readFileSync(axePath, 'utf8'));
           const violations = await view.evaluate(async () => (await window.axe.run()).violations
               .filter((violation) => violation.impact === 'serious' || violation.impact === 'critical')
               .map((violation) => `${violation.id}: ${violation.nodes.map((node) => node.target.join(' ')).join(', ')}`));
           assert.deepEqual(violations, [], `${width} px, ${colorScheme}`);
           await view.focus('#case-input');
           await view.screenshot({path: join(webBuild, `web-${width}-${colorScheme}.png`), fullPage: true});
           if (width === 1280 && colorScheme === 'light' && process.env.HERON_WEB_SCREENSHOT) {
             await view.screenshot({path: process.env.HERON_WEB_SCREENSHOT, fullPage: true});
           }
           await view.close();
         }
       }
     });
});
