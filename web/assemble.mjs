// Puts the page and the npm package together from the built module and the
// sources beside this script. The page's worker starts from a Blob URL (a
// worker script cannot be loaded from file://), so its whole source (module,
// core, worker) goes into engine.js as one string.
//
//   node assemble.mjs --module heron-module.js --version V --page DIR --npm DIR
import {copyFileSync, mkdirSync, readFileSync, writeFileSync} from 'node:fs';
import {dirname, join} from 'node:path';
import {fileURLToPath} from 'node:url';

import {htmlTables, loadErrors} from './errors.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const options = {};
const args = process.argv.slice(2);
for (let i = 0; i + 1 < args.length; i += 2) options[args[i].replace(/^--/, '')] = args[i + 1];
for (const name of ['module', 'version', 'page', 'npm']) {
  if (!options[name]) {
    console.error(`assemble.mjs: --${name} is missing`);
    process.exit(2);
  }
}

const read = (path) => readFileSync(path, 'utf8');
const fill = (text) => text.replaceAll('@HERON_VERSION@', options.version);
const moduleSource = read(options.module);
const core = read(join(here, 'js/heron-core.js'));

mkdirSync(options.page, {recursive: true});
const workerSource = [moduleSource, core, read(join(here, 'js/worker.js'))].join('\n');
writeFileSync(join(options.page, 'engine.js'),
              '// The worker\'s source (generated): the WebAssembly module, its core and the worker.\n' +
              `var heronWorkerSource = ${JSON.stringify(workerSource)};\n`);
// The error table's one source gives the page's table and the words the page's script says.
const errors = loadErrors();
writeFileSync(join(options.page, 'errors.js'),
              '// The errors heron can end with (generated from errors.json).\n' +
              `var heronErrors = ${JSON.stringify({errors: errors.errors, systemCodes: errors.systemCodes})};\n`);
for (const name of ['index.html', 'style.css', 'common.js', 'folders.js', 'one-case.js', 'many.js', 'check.js', 'icon.svg']) {
  writeFileSync(join(options.page, name),
                fill(read(join(here, 'page', name))).replace('@HERON_ERROR_TABLES@', () => htmlTables(errors)));
}

mkdirSync(options.npm, {recursive: true});
copyFileSync(options.module, join(options.npm, 'heron-module.js'));
writeFileSync(join(options.npm, 'heron-core.js'), core);
for (const name of ['package.json', 'index.js', 'index.mjs', 'index.d.ts', 'README.md']) {
  writeFileSync(join(options.npm, name), fill(read(join(here, 'npm', name))));
}
