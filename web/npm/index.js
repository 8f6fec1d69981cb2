// heron-wasm: heron's run of one case and heron-batch's line mode, from the
// library compiled to WebAssembly (embedded in heron-module.js).
'use strict';

const createHeronModule = require('./heron-module.js');
const heronCore = require('./heron-core.js');

let started = null;
const core = () => started || (started = createHeronModule().then(heronCore));

module.exports = {
  // {status, report, output} for input.txt holding `input` (a Latin-1 string or a Uint8Array).
  runCase: async (input) => (await core()).runCase(input),
  // heron-batch's output lines for the lines of `text` (a Latin-1 string or a Uint8Array).
  runLines: async (text) => (await core()).runLines(text),
  // The library's version.
  version: async () => (await core()).version,
};
