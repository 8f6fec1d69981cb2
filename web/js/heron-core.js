// The JavaScript face of the WebAssembly module, shared by the page's worker
// and the npm package: one case, line mode in slices, a trace, and escaping. Input reaches the
// module through a source, a function that copies the next bytes into the
// module's memory when the program asks for them.
'use strict';

function heronCore(module) {
  const run_case = module._heron_web_run_case;
  const lines_begin = module._heron_web_lines_begin;
  const lines_run = module._heron_web_lines_run;
  const lines_results = module._heron_web_lines_results;
  const lines_results_size = module._heron_web_lines_results_size;
  const lines_state = module._heron_web_lines_state;
  const lines_counts = module._heron_web_lines_counts;
  const trace_case = module._heron_web_trace_case;
  // heron_web_trace_input_room in heron_web.h.
  const traceInputRoom = 65536;
  // heron_web_lines_slice in heron_web.h.
  const sliceLimit = 16384;

  let source = null;
  module.heronPull = (pointer, size) => (source === null ? 0 : source(module.HEAPU8, pointer, size));

  // The bytes of a Latin-1 string, or the bytes given.
  function toBytes(input) {
    if (input instanceof Uint8Array) return input;
    if (typeof input !== 'string') throw new TypeError('heron: input must be a string or a Uint8Array');
    const bytes = new Uint8Array(input.length);
    for (let i = 0; i < input.length; ++i) {
      const code = input.charCodeAt(i);
      if (code > 255) {
        throw new RangeError(`heron: character ${i + 1} (U+${code.toString(16).toUpperCase().padStart(4, '0')}) ` +
                             'is not Latin-1; give a Uint8Array for other encodings');
      }
      bytes[i] = code;
    }
    return bytes;
  }

  function latin1(heap, at, size) {
    let text = '';
    for (let i = 0; i < size; ++i) text += String.fromCharCode(heap[at + i]);
    return text;
  }

  // A source over bytes in memory; its bytesRead() tells how far it got.
  function bytesSource(bytes) {
    let next = 0;
    const read = (heap, pointer, size) => {
      const count = Math.min(size, bytes.length - next);
      heap.set(bytes.subarray(next, next + count), pointer);
      next += count;
      return count;
    };
    read.bytesRead = () => next;
    return read;
  }

  // One case: {status, report, output}; report '' when none, output null when
  // output.txt is left untouched.
  function runCase(input) {
    return runCaseFrom(bytesSource(toBytes(input)));
  }

  // The same with input.txt's bytes from a source.
  function runCaseFrom(read) {
    source = read;
    try {
      const at = run_case();
      const heap = module.HEAPU8;
      const words = new Int32Array(heap.buffer, at, 4);
      const report = latin1(heap, at + 16, words[2]);
      const output = words[1] !== 0 ? latin1(heap, at + 48, words[3]) : null;
      return {status: words[0], report, output};
    } finally {
      source = null;
    }
  }

  // Whether heron would leave exactly `stored` as output.txt (its bytes as a
  // Latin-1 string or a Uint8Array; null where there is none), and heron's
  // own bytes (null where it leaves no output.txt): {same, output}.
  function checkCase(input, stored) {
    return checkCaseFrom(bytesSource(toBytes(input)), stored);
  }

  // The same with input.txt's bytes from a source.
  function checkCaseFrom(read, stored) {
    return checkOutcome(runCaseFrom(read), stored);
  }

  // {same, output} for a run's outcome and the stored bytes.
  function checkOutcome(outcome, stored) {
    if (stored === undefined) throw new TypeError('heron: checkCase needs the stored bytes, or null where there are none');
    const bytes = stored === null ? null : toBytes(stored);
    const storedText = bytes === null ? null : latin1(bytes, 0, bytes.length);
    return {same: outcome.output === storedText, output: outcome.output};
  }

  // Explain: the trace of one case, {text: the table, json: the object parsed}.
  function traceCase(input) {
    return traceCaseFrom(bytesSource(toBytes(input)));
  }

  // The same with input.txt's bytes from a source.
  function traceCaseFrom(read) {
    source = read;
    try {
      const traced = trace_case();
      if (traced === 0) {
        throw new RangeError(`heron: traceCase takes an input of at most ${traceInputRoom.toLocaleString('en')} ` +
                             'bytes; this one is longer');
      }
      if (traced < 0) throw new Error(`heron: the input could not be read${read.error ? ` (${read.error})` : ''}`);
      const heap = module.HEAPU8;
      const text = latin1(heap, module._heron_web_trace_text(), module._heron_web_trace_text_size());
      const json = latin1(heap, module._heron_web_trace_json(), module._heron_web_trace_json_size());
      return {text, json: JSON.parse(json)};
    } finally {
      source = null;
    }
  }

  // Line mode over `read`, a source as above (-1 when reading fails). Returns
  // a run whose step() runs up to `max` more cases and returns
  // {results: Uint8Array (a copy, each line ended by LF), cases, done, failed}.
  function startLines(read) {
    source = read;
    lines_begin();
    return {
      step(max = sliceLimit) {
        source = read;
        const cases = lines_run(Math.min(max, sliceLimit));
        const heap = module.HEAPU8;
        const at = lines_results();
        const results = heap.slice(at, at + lines_results_size());
        const state = lines_state();
        return {results, cases, done: state !== 0, failed: state === 2};
      },
      // Cases per exit status so far (index 0: successes).
      counts() {
        return new Float64Array(module.HEAPU8.buffer, lines_counts(), 256).slice();
      },
    };
  }

  // heron-batch's output lines (without line feeds) for the lines of `input`.
  function runLines(input) {
    const run = startLines(bytesSource(toBytes(input)));
    const decoder = new TextDecoder('latin1');
    const lines = [];
    for (;;) {
      const slice = run.step();
      if (slice.cases > 0) {
        const text = decoder.decode(slice.results);
        const parts = text.split('\n');
        parts.pop();
        for (const part of parts) lines.push(part);
      }
      if (slice.done) return lines;
    }
  }

  // heron_web_escape_room in heron_web.h.
  const escapeRoom = 65536;
  const utf8Encoder = new TextEncoder();
  const utf8Decoder = new TextDecoder('utf-8');

  // Bytes as heron-batch shows them, by the library's one table (heron/escape.h): a string is taken
  // as its UTF-8 bytes (a file's name), a Uint8Array as it is. Returns a string.
  function escape(input) {
    const bytes = typeof input === 'string' ? utf8Encoder.encode(input) : input;
    let text = '';
    for (let at = 0; at < bytes.length;) {
      let end = Math.min(bytes.length, at + escapeRoom);
      // A piece ends between two characters, not inside one.
      for (let back = 0; end < bytes.length && back < 3 && (bytes[end] & 0xC0) === 0x80; ++back) --end;
      module.HEAPU8.set(bytes.subarray(at, end), module._heron_web_escape_input());
      const size = module._heron_web_escape(end - at);
      const out = module._heron_web_escaped();
      text += utf8Decoder.decode(module.HEAPU8.subarray(out, out + size));
      at = end;
    }
    return text;
  }

  const version = latin1(module.HEAPU8, module._heron_web_version(), 16).split('\0')[0];
  return {runCase, runCaseFrom, checkCase, checkCaseFrom, checkOutcome, traceCase, traceCaseFrom, runLines, startLines,
          bytesSource, toBytes, escape, version, sliceLimit, traceInputRoom};
}

if (typeof module === 'object' && module.exports) module.exports = heronCore;
