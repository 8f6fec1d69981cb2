// The error tables from their one source, web/page/errors.json: the page's
// (HTML, put into index.html by assemble.mjs) and docs/web.md's (Markdown,
// between its "errors" markers; tests/web checks that it is this output).
//
//   node web/errors.mjs    prints the Markdown
import {readFileSync} from 'node:fs';
import {dirname, join} from 'node:path';
import {fileURLToPath} from 'node:url';

export const sourcePath = join(dirname(fileURLToPath(import.meta.url)), 'page/errors.json');
export const loadErrors = () => JSON.parse(readFileSync(sourcePath, 'utf8'));

const escapeHtml = (text) => text.replace(/[&<>"]/g, (c) => ({'&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;'})[c]);

export function htmlTables({errors, systemCodes}) {
  const rows = errors.map((row) => `      <tr><td>${escapeHtml(row.error)}</td><td>${escapeHtml(row.cause)}</td>` +
                                   `<td>${escapeHtml(row.step)}</td><td><code>${row.address}</code></td>` +
                                   `<td>${row.example ? `<code>${escapeHtml(row.example)}</code>` : 'not on the page'}</td></tr>`);
  const codes = systemCodes.map(([code, meaning]) => `      <tr><td>${code}</td><td>${escapeHtml(meaning)}</td></tr>`);
  return [
    '<div class="wide" id="error-table" tabindex="0" role="region" aria-label="Errors"><table class="errors">',
    '    <caption>Every error heron can end with</caption>',
    '    <thead><tr><th scope="col">Error</th><th scope="col">What it means</th><th scope="col">Where</th>' +
        '<th scope="col">Address</th><th scope="col">Example</th></tr></thead>',
    '    <tbody>', ...rows, '    </tbody>', '  </table></div>',
    '  <div class="wide" id="code-table" tabindex="0" role="region" aria-label="System error numbers">' +
        '<table class="errors codes">',
    '    <caption>The system\'s error numbers</caption>',
    '    <thead><tr><th scope="col">Number</th><th scope="col">What failed</th></tr></thead>',
    '    <tbody>', ...codes, '    </tbody>', '  </table></div>'].join('\n');
}

const cell = (text) => text.replace(/\|/g, '\\|');
export function markdownTables({errors, systemCodes}) {
  return ['| Error | What it means | Where | Address | Example |', '|---|---|---|---|---|',
          ...errors.map((row) => `| ${cell(row.error)} | ${cell(row.cause)} | ${row.step} | \`${row.address}\` | ` +
                                 `${row.example ? `\`${row.example}\`` : 'not on the page'} |`),
          '', '| System number | What failed |', '|---|---|',
          ...systemCodes.map(([code, meaning]) => `| ${code} | ${cell(meaning)} |`)].join('\n');
}

if (process.argv[1] === fileURLToPath(import.meta.url)) console.log(markdownTables(loadErrors()));
