// heron-wasm: heron's run of one case, its trace and heron-batch's line mode, from the
// library compiled to WebAssembly (embedded in heron-module.js).
'use strict';

const createHeronModule = require('./heron-module.js');
const heronCore = require('./heron-core.js');

let started = null;
const core = () => started || (started = createHeronModule().then(heronCore));

module.exports = {
  // {status, report, output} for input.txt holding `input` (a Latin-1 string or a Uint8Array).
  runCase: async (input) => (await core()).runCase(input),
  // {same, output}: whether heron would leave exactly `stored` as output.txt
  // (its bytes, or null where there is none), and heron's own bytes (null
  // where it leaves no output.txt).
  checkCase: async (input, stored) => (await core()).checkCase(input, stored),
  // The trace of that case: {text: the table, json: the object}, as heron-batch --trace
  // (--format json) writes them.
  traceCase: async (input) => (await core()).traceCase(input),
  // heron-batch's output lines for the lines of `text` (a Latin-1 string or a Uint8Array).
  runLines: async (text) => (await core()).runLines(text),
  // The library's version.
  version: async () => (await core()).version,
};
