// Case folders from what a person gives the page: a chosen folder (the
// browser gives each file's path below it) or dropped folders (walked here).
// A case folder is one holding input.txt; it is named by its path, the
// dropped or chosen folder first, and the cases come in heron-batch's walk
// order: a folder before the folders inside it, those in byte order.
'use strict';

heronPage.folders = (() => {
  const utf8 = new TextEncoder();
  // Walk order: compare the names part by part, each part by its UTF-8 bytes.
  function walkOrder(a, b) {
    const left = a.split('/');
    const right = b.split('/');
    for (let i = 0; i < Math.min(left.length, right.length); ++i) {
      if (left[i] === right[i]) continue;
      const x = utf8.encode(left[i]);
      const y = utf8.encode(right[i]);
      for (let j = 0; j < Math.min(x.length, y.length); ++j) if (x[j] !== y[j]) return x[j] - y[j];
      return x.length - y.length;
    }
    return left.length - right.length;
  }

  // [{name, input, output}] (Files; output null where there is none) from a
  // map of folder name to its input.txt and output.txt.
  function casesOf(folders) {
    return [...folders].filter(([, files]) => files.input).sort(([a], [b]) => walkOrder(a, b))
        .map(([name, files]) => ({name, input: files.input, output: files.output || null}));
  }

  function note(folders, path, file) {
    const slash = path.lastIndexOf('/');
    const folder = slash < 0 ? '.' : path.slice(0, slash);
    const base = path.slice(slash + 1);
    if (base !== 'input.txt' && base !== 'output.txt') return;
    if (!folders.has(folder)) folders.set(folder, {});
    folders.get(folder)[base === 'input.txt' ? 'input' : 'output'] = file;
  }

  // The cases of a folder chosen with a folder picker.
  function fromPicked(files) {
    const folders = new Map();
    for (const file of files) note(folders, file.webkitRelativePath || file.name, file);
    return casesOf(folders);
  }

  // The cases of dropped folders (FileSystemEntry objects). Throws with a
  // message in plain words (`plain` set) when two dropped folders have the
  // same name, which would make their cases' names the same.
  async function fromEntries(entries) {
    const tops = entries.map((entry) => entry.name);
    const twice = tops.find((name, i) => tops.indexOf(name) !== i);
    if (twice !== undefined) {
      throw Object.assign(new Error(`two dropped folders are both named “${twice}”, so their cases could not be ` +
                                    'told apart; drop them one at a time'), {plain: true});
    }
    const folders = new Map();
    const visit = async (entry) => {
      if (entry.isFile) {
        if (entry.name === 'input.txt' || entry.name === 'output.txt') {
          note(folders, entry.fullPath.replace(/^\//, ''), await new Promise((resolve, reject) => entry.file(resolve, reject)));
        }
        return;
      }
      const reader = entry.createReader();
      for (;;) {
        const batch = await new Promise((resolve, reject) => reader.readEntries(resolve, reject));
        if (!batch.length) break;
        for (const child of batch) await visit(child);
      }
    };
    for (const entry of entries) await visit(entry);
    return casesOf(folders);
  }

  // What was dropped: {files, folders}, the entries of each kind.
  function dropped(data) {
    const entries = [...data.items].map((item) => item.webkitGetAsEntry && item.webkitGetAsEntry()).filter(Boolean);
    return {folders: entries.filter((entry) => entry.isDirectory), files: [...data.files],
            fileEntries: entries.filter((entry) => entry.isFile)};
  }

  return {fromPicked, fromEntries, dropped, walkOrder};
})();
