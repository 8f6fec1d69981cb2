// The npm package as a user gets it: the tarball `npm pack` made, installed
// into an empty folder with `npm install`, then used from Node by require and
// by import; its results against native heron-batch.
import assert from 'node:assert/strict';
import {execFileSync} from 'node:child_process';
import {mkdtempSync, readdirSync, rmSync, writeFileSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join} from 'node:path';
import {after, before, describe, it} from 'node:test';

import {checkTree, edgeLines, generator, nativeCheck, nativeLines, nativeTraces, randomLine, seed, webBuild,
        withoutLongDoublePort} from './support.mjs';

describe('the npm package heron-wasm', () => {
  let folder;
  // Runs `script` (CommonJS or an ES module) in the consumer's folder, with the JSON of `data` on its
  // standard input, and returns what it prints as JSON.
  const runNode = (name, script, data) => {
    writeFileSync(join(folder, name), script);
    return JSON.parse(execFileSync(process.execPath, [name], {cwd: folder, input: JSON.stringify(data),
                                                               maxBuffer: 1 << 28}).toString());
  };

  before(() => {
    const tarballs = readdirSync(webBuild).filter((name) => /^heron-wasm-.*\.tgz$/.test(name));
    assert.equal(tarballs.length, 1, `one heron-wasm tarball in ${webBuild}`);
    folder = mkdtempSync(join(tmpdir(), 'heron-npm-'));
    writeFileSync(join(folder, 'package.json'), '{"name": "consumer", "private": true}\n');
    execFileSync('npm', ['install', '--offline', '--no-audit', '--no-fund', '--silent', join(webBuild, tarballs[0])],
                 {cwd: folder, stdio: 'inherit'});
  });
  after(() => rmSync(folder, {recursive: true, force: true}));

  it('runs cases through require and import alike', () => {
    const cases = [
      ['3 4 5', {status: 0, report: '', output: 's=6.00\r\n'}],
      ['1 2 10', {status: 207, report: 'Runtime error 207 at 004010A5\r\n', output: null}],
      ['abc', {status: 106, report: 'Runtime error 106 at 00401057\r\n', output: null}],
      ['', {status: 0, report: '', output: 's=0.00\r\n'}],
      ['1e300 1e300 1e300', {status: 205, report: 'Runtime error 205 at 004010A5\r\n', output: null}],
    ];
    const inputs = cases.map(([input]) => input);
    const required = runNode('require.cjs', `
      const heron = require('heron-wasm');
      (async () => {
        const inputs = JSON.parse(require('fs').readFileSync(0, 'utf8'));
        const results = [];
        for (const input of inputs) results.push(await heron.runCase(input));
        results.push(await heron.runCase(new Uint8Array([51, 32, 52, 32, 53, 13, 10])));
        const trace = await heron.traceCase('0.8 2.3 3.1');
        console.log(JSON.stringify({results, version: await heron.version(), trace}));
      })();`, inputs);
    const imported = runNode('import.mjs', `
      import {runCase} from 'heron-wasm';
      import {readFileSync} from 'node:fs';
      const inputs = JSON.parse(readFileSync(0, 'utf8'));
      const results = [];
      for (const input of inputs) results.push(await runCase(input));
      results.push(await runCase(new Uint8Array([51, 32, 52, 32, 53, 13, 10])));
      console.log(JSON.stringify({results}));`, inputs);
    const expected = [...cases.map(([, outcome]) => outcome), {status: 0, report: '', output: 's=6.00\r\n'}];
    assert.deepEqual(required.results, expected);
    assert.deepEqual(imported.results, expected);
    assert.match(required.version, /^\d+\.\d+\.\d+(\+dirty)?$/);  // +dirty: built from changed files
    // The trace, as heron-batch --trace gives it (beside the long double port, the platform's own).
    assert.deepEqual(withoutLongDoublePort(required.trace.json), withoutLongDoublePort(nativeTraces(['0.8 2.3 3.1'])[0]));
    assert.match(required.trace.text, /double port {6}\(strtod, %\.2f\): {3}"s=-nan"  leaves at step 7, other text/);
  });

  it('gives heron-batch\'s lines for 2,000 random lines and the edge cases', () => {
    const random = generator();
    const lines = [...edgeLines];
    for (let i = 0; i < 2000; ++i) lines.push(randomLine(random));
    // A line longer than the module's buffer runs as it is read.
    lines.push(`${'7'.repeat(300000)} 1 1`, `${' '.repeat(400000)}3 4 5`);
    const text = `${lines.join('\n')}\n`;
    const got = runNode('lines.cjs', `
      const heron = require('heron-wasm');
      const text = Buffer.from(require('fs').readFileSync(0, 'utf8'), 'base64').toString('latin1');
      heron.runLines(text).then((lines) => console.log(JSON.stringify(lines)));`,
    Buffer.from(text, 'latin1').toString('base64'));
    assert.deepEqual(got, nativeLines(text));
  });

  it('splits whole inputs into lines as heron-batch does', () => {
    // Line ends, a last line without its line feed, and lines around the module's 256 KiB buffer.
    const buffer = 256 * 1024;
    const texts = ['', '\n', '\n\n', '3 4 5', '3 4 5\r\n1 2 10', '\r\n\r', 'abc\n\n3 4 5\n',
                   `${'1'.repeat(buffer - 1)}\n3 4 5`, `${' '.repeat(buffer)}\n3 4 5\n`,
                   `3 4 5\n${' '.repeat(buffer + 1)}6 8 10`, `${'9 '.repeat(buffer)}`];
    const got = runNode('texts.cjs', `
      const heron = require('heron-wasm');
      const texts = JSON.parse(require('fs').readFileSync(0, 'utf8'));
      Promise.all(texts.map((text) => heron.runLines(text))).then((lines) => console.log(JSON.stringify(lines)));`,
    texts);
    assert.deepEqual(got, texts.map(nativeLines));
  });

  it('checks stored outputs as heron-batch --check does', () => {
    const tree = checkTree(generator(seed + 7), 300);
    try {
      const listed = new Set(nativeCheck(tree.dir, tree.top).toString('latin1').split('\n')
          .filter((line) => line.includes('\t')).map((line) => Buffer.from(line.split('\t')[0], 'latin1').toString('utf8')));
      const got = runNode('check.cjs', `
        const heron = require('heron-wasm');
        const cases = JSON.parse(require('fs').readFileSync(0, 'utf8'));
        Promise.all(cases.map(async ({input, stored}) => ({check: await heron.checkCase(input, stored),
                                                            run: await heron.runCase(input)})))
            .then((results) => console.log(JSON.stringify(results)));`, tree.cases);
      for (const [i, {name}] of tree.cases.entries()) {
        assert.deepEqual(got[i].check, {same: !listed.has(name), output: got[i].run.output}, name);
      }
      assert.ok(listed.size > 30 && listed.size < tree.cases.length - 30, `${listed.size} differ`);
    } finally {
      rmSync(tree.dir, {recursive: true, force: true});
    }
  });

  it('refuses characters beyond Latin-1 with a message', () => {
    const got = runNode('wide.cjs', `
      require('heron-wasm').runCase('3 4 \\u20ac').then(() => console.log('"ran"'),
                                                      (error) => console.log(JSON.stringify(error.message)));`, null);
    assert.match(got, /not Latin-1/);
  });
});
