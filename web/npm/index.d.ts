export interface Outcome {
  /** Exit status, 0..255. */
  status: number;
  /** The line heron prints (CR LF included), '' when none. */
  report: string;
  /** The bytes output.txt holds as a Latin-1 string (CR LF included), null when it is left untouched. */
  output: string | null;
}
/** An 80-bit extended value: 20 hex digits and 21 significant decimal digits. */
export interface TraceExtended {
  hex: string;
  digits: string;
}
/** A port's value at a step, and whether it is the program's value in the port's precision. */
export interface TracePortValue {
  value: string;
  same: boolean;
}
/** One step of the run, in the program's order. Strings that carry bytes map each byte to one code point. */
export interface TraceStep {
  step: 'read' | 'store' | 'add' | 'subtract' | 'multiply' | 'divide' | 'square_root' | 'render';
  /** 'a', 'b', 'c', 'p' or 's' for read, store and render. */
  variable?: string;
  /** false for the step a fault ended the run in. */
  completed: boolean;
  flags: Array<'invalid' | 'denormal' | 'zero_divide' | 'overflow' | 'underflow' | 'inexact'>;
  /** Arithmetic: its operands; store and render: the value stored or written. */
  operands?: TraceExtended[];
  /** read: the token, its byte offset in the input and the pending I/O result (106: not a number). */
  token?: string;
  token_offset?: number;
  io_result?: number;
  /** read and arithmetic: the 80-bit result. */
  result?: TraceExtended;
  /** store: the double (16 hex digits, the shortest decimal that reads back, 21 digits). */
  stored?: {hex: string; shortest: string; digits: string};
  /** render: the characters written. */
  text?: string;
  double_port: TracePortValue;
  long_double_port: TracePortValue;
}
/** A port's own line and the first step where it leaves the program's path (null: never). */
export interface TracePort {
  line: string;
  first_departure: number | null;
  same_line: boolean;
}
/** The trace as heron-batch --trace --format json writes it, without the line's own fields. */
export interface TraceJson {
  status: number;
  report: string;
  output: string | null;
  result_line: string;
  steps: TraceStep[];
  double_port: TracePort;
  long_double_port: TracePort;
}
export interface Trace {
  /** The readable table, one line a step, as heron-batch --trace prints it (LF line ends). */
  text: string;
  json: TraceJson;
}
/** One run of heron with input.txt holding `input` (a string of Latin-1 characters, or bytes). */
export function runCase(input: string | Uint8Array): Promise<Outcome>;
/** Whether a stored output.txt is what heron would leave, and what heron leaves. */
export interface Check {
  /** true when heron would leave exactly the stored bytes (or, with none stored, no output.txt). */
  same: boolean;
  /** The bytes heron leaves in output.txt as a Latin-1 string, null when it leaves none. */
  output: string | null;
}
/**
 * Compares a stored output.txt (its bytes as a Latin-1 string or a Uint8Array, null where there is none) with
 * what heron leaves for `input`, as `heron-batch --check` does for a case folder.
 */
export function checkCase(input: string | Uint8Array, stored: string | Uint8Array | null): Promise<Check>;
/**
 * Why the case whose input.txt holds `input` gives what it gives: its steps, beside a plain double and a
 * long double port. Rejects an input longer than 65,536 bytes with a RangeError.
 */
export function traceCase(input: string | Uint8Array): Promise<Trace>;
/** heron-batch's output lines (without line feeds) for the lines of `text`, one per line. */
export function runLines(text: string | Uint8Array): Promise<string[]>;
/** The library's version, "MAJOR.MINOR.PATCH". */
export function version(): Promise<string>;
declare const heron: {
  runCase: typeof runCase;
  checkCase: typeof checkCase;
  traceCase: typeof traceCase;
  runLines: typeof runLines;
  version: typeof version;
};
export default heron;
