// The page's many-cases mode against native heron-batch -j1 in the same run:
// 10^6 random lines (and 2*10^5 lines of one kind each, to show where the
// WebAssembly build loses), each file run through the page opened from
// file:// in Debian's chromium as a person would (the file chosen in the
// page), timed by the page from the start of the run to its last result.
// While the random file runs, clicks on the page measure how long the page
// takes to answer (an event's time from its creation to its handler).
//
//   node bench/web/run.mjs [LINES]      (tools/check-web --bench runs it)
// Environment as tests/web: HERON_WEB_BUILD, HERON_BATCH.
import {execFileSync} from 'node:child_process';
import {mkdtempSync, rmSync, writeFileSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join} from 'node:path';

import {fileUrl, generator, heronBatch, launch, randomLine} from '../../tests/web/support.mjs';

const lineCount = Number(process.argv[2] || 1e6);
const folder = mkdtempSync(join(tmpdir(), 'heron-web-bench-'));

function writeLines(name, count, line) {
  const parts = [];
  for (let i = 0; i < count; ++i) parts.push(line(i));
  const path = join(folder, name);
  writeFileSync(path, Buffer.from(`${parts.join('\n')}\n`, 'latin1'));
  return path;
}

// Best of `times` runs of native heron-batch -j1, in seconds.
function native(path, times) {
  let best = Infinity;
  for (let i = 0; i < times; ++i) {
    const start = process.hrtime.bigint();
    execFileSync(heronBatch, ['-j1', path], {stdio: ['ignore', 'ignore', 'inherit']});
    best = Math.min(best, Number(process.hrtime.bigint() - start) / 1e9);
  }
  return best;
}

async function pageRun(page, path, clicks) {
  await page.evaluate(() => { window.heron.lastRun = null; });
  await page.setInputFiles('#lines-file', path);
  const delays = [];
  for (;;) {
    const run = await page.evaluate(() => window.heron.lastRun);
    if (run) return {seconds: run.milliseconds / 1000, cases: run.cases, delays};
    if (clicks) {
      await page.click('h1');
      delays.push(await page.evaluate(() => window.clickDelay));
    }
    await new Promise((done) => setTimeout(done, 100));
  }
}

const random = generator(7);
const files = [
  ['random lines', lineCount, writeLines('random.txt', lineCount, () => randomLine(random))],
  ['"3 4 5" (success)', 200000, writeLines('success.txt', 200000, () => '3 4 5')],
  ['"1 2 10" (error 207)', 200000, writeLines('e207.txt', 200000, () => '1 2 10')],
  ['"abc" (error 106)', 200000, writeLines('e106.txt', 200000, () => 'abc')],
];

const browser = await launch();
try {
  const page = await browser.context.newPage();
  await page.goto(fileUrl());
  await page.evaluate(() => {
    document.querySelector('h1').addEventListener('click', (event) => {
      window.clickDelay = performance.now() - event.timeStamp;
    });
  });
  const chromiumVersion = execFileSync(process.env.HERON_CHROMIUM || '/usr/bin/chromium', ['--version']).toString().trim();
  console.log(`${chromiumVersion}; heron-batch ${heronBatch}`);
  console.log('input                      cases     native -j1    page (wasm)   page/native');
  for (const [name, count, path] of files) {
    // Native and page runs alternate, best of three each, so that a busy spell of the machine
    // falls on both rather than on one.
    let nativeSeconds = Infinity;
    let best = null;
    for (let i = 0; i < 3; ++i) {
      nativeSeconds = Math.min(nativeSeconds, native(path, 1));
      const run = await pageRun(page, path, name === 'random lines');
      if (run.cases !== count) throw new Error(`${name}: the page ran ${run.cases} of ${count} cases`);
      if (!best || run.seconds < best.seconds) best = {...run, delays: best ? best.delays.concat(run.delays) : run.delays};
    }
    const rate = (seconds) => `${(count / seconds / 1e6).toFixed(2)} M/s`.padStart(12);
    console.log(`${name.padEnd(24)} ${String(count).padStart(8)}  ${rate(nativeSeconds)}  ${rate(best.seconds)}` +
                `   ${(nativeSeconds / best.seconds).toFixed(2)}`);
    if (best.delays.length) {
      const sorted = best.delays.filter((delay) => delay !== undefined).sort((a, b) => a - b);
      console.log(`  clicks during the runs: ${sorted.length}, answered within ` +
                  `${sorted[Math.floor(sorted.length / 2)].toFixed(1)} ms (median), ${sorted.at(-1).toFixed(1)} ms (most)`);
    }
  }
} finally {
  await browser.close();
  rmSync(folder, {recursive: true, force: true});
}
