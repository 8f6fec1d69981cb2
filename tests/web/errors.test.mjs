// The error tables' one source, web/page/errors.json, against what the rest
// of the documentation says heron can end with: README's table of run-time
// errors and docs/failures.md's system numbers each have their row, and
// docs/web.md's tables are made from it (node web/errors.mjs).
import assert from 'node:assert/strict';
import {readFileSync} from 'node:fs';
import {dirname, join, resolve} from 'node:path';
import {fileURLToPath} from 'node:url';
import {describe, it} from 'node:test';

import {loadErrors, markdownTables} from '../../web/errors.mjs';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
const read = (path) => readFileSync(join(root, path), 'utf8');
// The rows of the Markdown table whose head starts with `head`, as arrays of cells.
function markdownRows(text, head) {
  const lines = text.split('\n');
  const start = lines.findIndex((line) => line.startsWith(head));
  assert.ok(start >= 0, `a table headed ${head}`);
  const rows = [];
  for (let i = start + 2; i < lines.length && lines[i].startsWith('|'); ++i) {
    rows.push(lines[i].split('|').slice(1, -1).map((cell) => cell.trim()));
  }
  return rows;
}

describe('the error table', () => {
  const source = loadErrors();

  it('is what docs/web.md shows', () => {
    const block = /<!-- errors: begin[^\n]*-->\n\n([\s\S]*?)\n\n<!-- errors: end -->/.exec(read('docs/web.md'));
    assert.ok(block, 'docs/web.md has the errors block');
    assert.equal(block[1], markdownTables(source), 'docs/web.md\'s error tables are `node web/errors.mjs`');
  });

  it('has a row for every error README tables, at its address', () => {
    const rows = markdownRows(read('README.md'), '| Error | Cause |');
    assert.ok(rows.length >= 12, `${rows.length} rows in README's table`);
    for (const [error, , , where] of rows) {
      const address = (/`([0-9A-F]{8})`/.exec(where) || [null, 'any'])[1];
      const at = source.errors.filter((row) => row.address === address);
      assert.ok(at.length, `a row at ${address} (${error})`);
      if (/OS code/.test(error)) assert.ok(at.some((row) => row.system), `a system row at ${address}`);
      for (const number of (error.replace(/OS code \([^)]*\)/, '').match(/\d+/g) || []).map(Number)) {
        assert.ok(at.some((row) => row.numbers.includes(number)), `error ${number} at ${address}`);
      }
    }
  });

  it('names every system number docs/failures.md tables', () => {
    const numbers = markdownRows(read('docs/failures.md'), '| Number | Windows name |').map(([number]) => Number(number));
    assert.ok(numbers.length >= 16);
    assert.deepEqual([...numbers].sort((a, b) => a - b), source.systemCodes.map(([code]) => code).sort((a, b) => a - b));
  });
});
