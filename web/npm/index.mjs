// The ES module face of heron-wasm (index.js).
import heron from './index.js';

export const {runCase, checkCase, traceCase, runLines, version} = heron;
export default heron;
