// The page's worker: runs the module so that the page never waits on it.
// Requests carry an id; a many-cases run answers in slices (results, counts,
// bytes read) and with the bytes read as each chunk of the file is taken, so
// that the page shows progress inside a long line too. A run is stopped by
// ending its worker (the page starts a fresh one), which stops it at once
// wherever it is, inside a line of any length included.
'use strict';

// A case that ends with an error throws a WebAssembly exception, which V8
// makes an Error: without a stack trace to capture, throwing costs less.
Error.stackTraceLimit = 0;
const ready = createHeronModule().then(heronCore);
const chunkSize = 1 << 20;

// A source over a Blob (a File too), read in chunks with FileReaderSync:
// never the whole file at once. Reports the bytes taken so far, and calls
// onChunk(offset) after each chunk read. `holdAfter` is the tests' seam for a
// line that never ends: once that many bytes are read the worker spins until
// it is ended.
function blobSource(blob, onChunk = () => {}, holdAfter = Infinity) {
  const reader = new FileReaderSync();
  let offset = 0;
  let chunk = new Uint8Array(0);
  let taken = 0;
  const read = (heap, pointer, size) => {
    if (taken === chunk.length) {
      if (offset >= blob.size) return 0;
      try {
        chunk = new Uint8Array(reader.readAsArrayBuffer(blob.slice(offset, offset + chunkSize)));
      } catch (error) {
        read.error = String(error && error.message ? error.message : error);
        return -1;
      }
      offset += chunk.length;
      taken = 0;
      if (chunk.length === 0) return 0;
      onChunk(offset);
      if (offset >= holdAfter) for (;;);
    }
    const count = Math.min(size, chunk.length - taken);
    heap.set(chunk.subarray(taken, taken + count), pointer);
    taken += count;
    return count;
  };
  read.bytesRead = () => offset - (chunk.length - taken);
  return read;
}

function sourceOf(core, input, onChunk, holdAfter) {
  if (typeof Blob !== 'undefined' && input instanceof Blob) return blobSource(input, onChunk, holdAfter);
  return core.bytesSource(core.toBytes(input));
}

// A turn of the event loop without setTimeout's clamping.
const channel = new MessageChannel();
const turns = [];
channel.port1.onmessage = () => turns.shift()();
const nextTurn = () => new Promise((resolve) => {
  turns.push(resolve);
  channel.port2.postMessage(null);
});

async function stream(core, request) {
  const {id, input} = request;
  const sliceCases = request.sliceCases || core.sliceLimit;
  const read = sourceOf(core, input, (bytesRead) => postMessage({id, kind: 'progress', bytesRead}), request.holdAfter);
  const run = core.startLines(read);
  for (;;) {
    const slice = run.step(sliceCases);
    const counts = run.counts();
    postMessage({id, kind: 'slice', results: slice.results, cases: slice.cases, counts,
                 bytesRead: read.bytesRead()}, [slice.results.buffer]);
    if (slice.done) {
      postMessage({id, kind: 'end', failed: slice.failed ? read.error || 'the file could not be read' : null,
                   counts, bytesRead: read.bytesRead()});
      return;
    }
    await nextTurn();
  }
}

onmessage = async (event) => {
  const request = event.data;
  let core;
  try {
    core = await ready;
    if (request.kind === 'version') {
      postMessage({id: request.id, kind: 'version', version: core.version});
    } else if (request.kind === 'case' || request.kind === 'check') {
      // readError: why a file could not be read, where it could not.
      const read = sourceOf(core, request.input, undefined, request.holdAfter);
      const outcome = core.runCaseFrom(read);
      const result = request.kind === 'case' ? outcome : core.checkOutcome(outcome, request.stored);
      postMessage({id: request.id, kind: request.kind, result, report: outcome.report, readError: read.error || null});
    } else if (request.kind === 'trace') {
      postMessage({id: request.id, kind: 'trace', result: core.traceCaseFrom(sourceOf(core, request.input))});
    } else if (request.kind === 'lines') {
      postMessage({id: request.id, kind: 'lines', lines: core.runLines(request.input)});
    } else if (request.kind === 'escape') {
      postMessage({id: request.id, kind: 'escape', texts: request.texts.map((text) => core.escape(text))});
    } else if (request.kind === 'stream') {
      await stream(core, request);
    }
  } catch (error) {
    postMessage({id: request.id, kind: 'error', message: String(error && error.message ? error.message : error)});
  }
};
