// What the web tests share: where the built page, package and native
// heron-batch are, random cases, native results, a static server on
// 127.0.0.1 and Debian's chromium through playwright-core.
import {execFileSync, spawnSync} from 'node:child_process';
import {mkdirSync, mkdtempSync, readFileSync, rmSync, statSync, writeFileSync} from 'node:fs';
import {createServer} from 'node:http';
import {tmpdir} from 'node:os';
import {dirname, extname, join, resolve} from 'node:path';
import {fileURLToPath} from 'node:url';

import {chromium} from 'playwright-core';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
export const webBuild = resolve(process.env.HERON_WEB_BUILD || join(root, 'build/web'));
export const pageDir = join(webBuild, 'page');
export const heronBatch = resolve(process.env.HERON_BATCH || join(root, 'build/dev/src/batch/heron-batch'));
export const screenshotPath = join(root, 'docs/web-screenshot.png');
export const seed = Number(process.env.HERON_WEB_SEED || 2026);

// A small deterministic generator (mulberry32), so a failing case can be
// found again from the seed.
export function generator(start = seed) {
  let state = start >>> 0;
  const next = () => {
    state = (state + 0x6d2b79f5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
  return (n) => Math.floor(next() * n);
}

function randomNumber(random) {
  let number;
  switch (random(4)) {
    case 0: number = String(random(1000)); break;
    case 1: number = `${random(100000)}.${random(1000)}`; break;
    case 2: number = `${random(10)}.${random(100000)}e${random(700) - 350}`; break;
    default: number = `${random(2 ** 31) * 2 ** 21 + random(2 ** 21)}e${random(10000) - 5000}`;
  }
  return random(8) === 0 ? `-${number}` : number;
}

// One line of heron-batch's input as a Latin-1 string: a triangle (maybe with
// words or a CR after it), an isosceles one, or garbage bytes without LF.
export function randomLine(random) {
  switch (random(3)) {
    case 0: {
      let line = `${randomNumber(random)} ${randomNumber(random)}  ${randomNumber(random)}`;
      if (random(4) === 0) line += ' trailing words';
      if (random(4) === 0) line += '\r';
      return line;
    }
    case 1: {
      const side = randomNumber(random);
      return `${side} ${side} ${randomNumber(random)}`;
    }
    default: {
      let line = '';
      for (let i = random(80); i > 0; --i) {
        let byte;
        do byte = random(256); while (byte === 10);
        line += String.fromCharCode(byte);
      }
      return line;
    }
  }
}

// Cases that matter beyond the random ones.
export const edgeLines = [
  '', '3 4 5', '3 4 5\r', ' 3\t4\v5 ', '1 2 10', '1e400 1 1', '1e6000 -1e6000 1', '1e6000 1 1',
  '1.5e308 1.5e308 1.5e308', '1e200 1e200 1e200', 'abc 1e400 1', '3,4,5', '\xEF\xBB\xBF3 4 5', '.',
  '-. -. -.', '5. .5 +.5e+1', '1e', '3 4', '3', '3 4 5\x1a garbage', '\x1a', '1e43 1e43 1e43',
  '12345678901234567890123456789012345678901234567890123456789012345678 1 1', '1e-5000 1 1',
  '3\x004\x005', '1e18 1e18 1e18', '2e18 2e18 2e18'];

export const latin1Bytes = (text) => Buffer.from(text, 'latin1');

// Native heron-batch's output lines for `text` (its lines are the cases).
export function nativeLines(text) {
  const dir = mkdtempSync(join(tmpdir(), 'heron-web-'));
  try {
    const file = join(dir, 'lines.txt');
    writeFileSync(file, latin1Bytes(text));
    const out = execFileSync(heronBatch, ['-j1', file], {maxBuffer: 1 << 30});
    const lines = out.toString('latin1').split('\n');
    lines.pop();
    return lines;
  } finally {
    rmSync(dir, {recursive: true, force: true});
  }
}

// Native heron-batch --trace --format json for each line of `lines` (Latin-1
// strings without LF): the trace objects without the line's own fields.
export function nativeTraces(lines) {
  const dir = mkdtempSync(join(tmpdir(), 'heron-web-'));
  try {
    const file = join(dir, 'lines.txt');
    writeFileSync(file, latin1Bytes(`${lines.join('\n')}\n`));
    const out = execFileSync(heronBatch, ['-j1', '--trace', '--format', 'json', file], {maxBuffer: 1 << 30});
    return out.toString('latin1').split('\n').filter(Boolean).map((line) => {
      const {line_number: _, input, input_cut: cut, traced, ...trace} = JSON.parse(line);
      return trace;
    });
  } finally {
    rmSync(dir, {recursive: true, force: true});
  }
}

// The trace without its long double port: that port is the platform's long
// double, 80-bit on x86 and IEEE quadruple in WebAssembly, so only the
// program's steps and the double port are the same everywhere.
export function withoutLongDoublePort(trace) {
  const {long_double_port: _, steps, ...rest} = trace;
  return {...rest, steps: steps.map(({long_double_port: __, ...step}) => step)};
}

// The same for the text table: the ports column's marks and the long double port's line go.
export const tableWithoutLongDoublePort = (text) => text.split('\n')
    .filter((line) => !line.startsWith('long double port'))
    .map((line) => line.replace(/\s+<- (double|long double|both ports)$/, '')).join('\n');

// Native heron-batch --trace's table for one line, without its "line 1: ..." heading.
export function nativeTable(line) {
  const out = execFileSync(heronBatch, ['-j1', '--trace'], {input: latin1Bytes(`${line}\n`)});
  return out.toString('latin1').split('\n').slice(1).join('\n');
}

// A static server of `dir` on 127.0.0.1 (any free port).
export async function serve(dir) {
  const types = {'.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.svg': 'image/svg+xml'};
  const server = createServer((request, response) => {
    const path = join(dir, decodeURIComponent(new URL(request.url, 'http://x').pathname));
    if (!path.startsWith(dir) || !statSync(path, {throwIfNoEntry: false})?.isFile()) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, {'Content-Type': types[extname(path)] || 'application/octet-stream'});
    response.end(readFileSync(path));
  });
  await new Promise((done) => server.listen(0, '127.0.0.1', done));
  return {url: `http://127.0.0.1:${server.address().port}/index.html`, close: () => server.close()};
}

// Debian's chromium, headless, with a fresh profile; never a downloaded browser.
export async function launch() {
  const profile = mkdtempSync(join(tmpdir(), 'heron-chromium-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: process.env.HERON_CHROMIUM || '/usr/bin/chromium',
    headless: true,
    acceptDownloads: true,
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
           '--disable-background-networking', '--disable-component-update', '--disable-sync'],
  });
  const close = async () => {
    await context.close();
    rmSync(profile, {recursive: true, force: true});
  };
  return {context, close};
}

// The page's URL opened from the file system.
export const fileUrl = () => `file://${join(pageDir, 'index.html')}`;

// A tree of case folders under `top` (in a new temporary folder) for
// heron-batch --check: `count` random cases whose stored output.txt is
// heron's own, another line's, heron's with LF for CR LF, longer than any
// output, missing, or present where heron leaves none; named so that the walk
// order matters (a, a-b, a/b), with a folder holding only output.txt, one
// holding no case, and names with blanks and non-ASCII letters.
// Returns {dir, top, cases: [{name, input, stored}]} (Latin-1 strings, stored null for none).
export function checkTree(random, count, top = 'cases') {
  const lines = [];
  for (let i = 0; i < count; ++i) lines.push(randomLine(random));
  lines.push(...edgeLines.filter((line) => !line.includes('\x1a')));
  const results = nativeLines(`${lines.join('\n')}\n`);
  const heronOutput = (result) => (result.startsWith('Runtime error') ? null : `${result}\r\n`);
  const names = ['', 'a', 'a-b', 'a/b', 'x y', 'Grüße', 'z/deep/er'];
  const cases = lines.map((input, i) => {
    const output = heronOutput(results[i]);
    const other = heronOutput(results[(i + 1) % results.length]);
    let stored;
    switch (random(7)) {
      case 0: stored = output && output.replace('\r\n', '\n'); break;
      case 1: stored = other; break;
      case 2: stored = output === null ? 'stale' : null; break;
      case 3: stored = `${'s=1'.repeat(30)}\r\n`; break;
      default: stored = output;
    }
    const name = i < names.length ? [top, names[i]].filter(Boolean).join('/') : `${top}/g${i % 5}/c${i}`;
    return {name, input, stored};
  });
  const dir = mkdtempSync(join(tmpdir(), 'heron-check-'));
  for (const {name, input, stored} of cases) {
    mkdirSync(join(dir, name), {recursive: true});
    writeFileSync(join(dir, name, 'input.txt'), latin1Bytes(input));
    if (stored !== null) writeFileSync(join(dir, name, 'output.txt'), latin1Bytes(stored));
  }
  mkdirSync(join(dir, top, 'only-output'), {recursive: true});
  writeFileSync(join(dir, top, 'only-output', 'output.txt'), 's=6.00\r\n');
  mkdirSync(join(dir, top, 'empty'), {recursive: true});
  return {dir, top, cases};
}

// heron-batch --check --tree `top`, run in `dir`: what it prints.
export function nativeCheck(dir, top) {
  const run = spawnSync(heronBatch, ['--check', '--tree', top], {cwd: dir, maxBuffer: 1 << 28});
  if (run.status !== 0 && run.status !== 3) throw new Error(`heron-batch --check: status ${run.status}: ${run.stderr}`);
  return run.stdout;
}
