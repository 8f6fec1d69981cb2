export interface Outcome {
  /** Exit status, 0..255. */
  status: number;
  /** The line heron prints (CR LF included), '' when none. */
  report: string;
  /** The bytes output.txt holds as a Latin-1 string (CR LF included), null when it is left untouched. */
  output: string | null;
}
/** One run of heron with input.txt holding `input` (a string of Latin-1 characters, or bytes). */
export function runCase(input: string | Uint8Array): Promise<Outcome>;
/** heron-batch's output lines (without line feeds) for the lines of `text`, one per line. */
export function runLines(text: string | Uint8Array): Promise<string[]>;
/** The library's version, "MAJOR.MINOR.PATCH". */
export function version(): Promise<string>;
declare const heron: {runCase: typeof runCase; runLines: typeof runLines; version: typeof version};
export default heron;
