// The page around the program: the terminal widget, the folder the user
// gives it, one run of the program (vusk.js, built with Emscripten) per
// Start.
//
// A folder comes in one of three ways: the folder picker (File System
// Access, Chromium-based browsers), dropped on the page (a directory handle
// where the browser gives one, else a directory entry), or the "Open
// folder" file input (every browser, read-only). It becomes the program's
// drive C: (VUSK_DRIVE_C) one directory at a time: at Start the top
// directory's names, and each other directory's names when the program
// first looks into it (web/folder_on_demand.js); a file's bytes are read
// from the folder when the program reads the file, a block at a time
// (hosts/web/files.cpp), so no file is ever held whole. A name that the
// browser cannot give as it is stored would lead to no file, so it is left
// out and listed after the run.
//
// The program saves as it does on any host, into a temporary file renamed
// over the target; before that rename the complete file is written into a
// folder the page may write, through the File System Access API, whose
// writable stream replaces the file only when closed, and when that fails
// the program's save fails (hosts/web/write_back.cpp). Where the page
// cannot write (the file input, a dropped entry, the demo), each saved file
// is kept in the page and offered for download, one by one and as one .zip.
// In the demo (#demo) the drive is the README's examples, built into
// vusk.js.
//
// For tests and scripting: window.vusk.rows(), .type(text), .paste(text),
// .files() (saved), .downloads() (offered for download), .skipped(),
// .exitCode() (null while the program runs), .useFolder(handle) (a directory
// handle taken as the picker's answer is), .keysTaken() (the key bytes the
// program has taken so far, the widget's own answers among them), .shown()
// (resolves once the widget shows all the program has written so far).
"use strict";

(function () {
  // The numbers of console_session.h's DeviceEvent that the widget gives:
  // it has a fixed size and never goes away under the program.
  const DeviceEvent = { input: 0, timeout: 1 };
  const demoDrive = "/demo";  // Where vusk.js holds the examples.
  const folderDrive = "/c";  // Where the user's folder is, inside the page.
  const imageDirectory = "/image";  // Where the user's disk image is.
  const element = (id) => document.getElementById(id);
  const encoder = new TextEncoder();
  const decoder = new TextDecoder();

  // A Japanese monospace font first: its Latin letters are half the width
  // of its kana, as on the PC-98; a Latin font first spaces Japanese out.
  const term = new Terminal({ cols: 80, rows: 25, scrollback: 0, cursorBlink: false, fontSize: 16, allowProposedApi: true,
    fontFamily: '"Noto Sans Mono CJK JP", "IPAGothic", "MS Gothic", "Osaka-Mono", "DejaVu Sans Mono", monospace' });
  term.open(element("terminal"));

  // Every character that CP932 writes in two bytes takes two columns, as
  // on the PC-98, also those whose width Unicode leaves ambiguous, which
  // the widget would give one column: a Japanese font draws them full
  // width, so one column clips them (Firefox shows the help row's → as a
  // dash). The program asks the terminal how wide they are and draws its
  // screens to match. These are the code points of CP932's two-byte
  // characters that the widget's own table makes narrow (Python's cp932
  // codec against the widget's wide ranges), first and last of each run.
  const AMBIGUOUS_IN_CP932 = [
    [0xA7, 0xA8], [0xB0, 0xB1], [0xB4, 0xB4], [0xB6, 0xB6], [0xD7, 0xD7], [0xF7, 0xF7], [0x391, 0x3A1], [0x3A3, 0x3A9],
    [0x3B1, 0x3C1], [0x3C3, 0x3C9], [0x401, 0x401], [0x410, 0x44F], [0x451, 0x451], [0x2010, 0x2010], [0x2015, 0x2015],
    [0x2018, 0x2019], [0x201C, 0x201D], [0x2020, 0x2021], [0x2025, 0x2026], [0x2030, 0x2030], [0x2032, 0x2033],
    [0x203B, 0x203B], [0x2103, 0x2103], [0x2116, 0x2116], [0x2121, 0x2121], [0x212B, 0x212B], [0x2160, 0x2169],
    [0x2170, 0x2179], [0x2190, 0x2193], [0x21D2, 0x21D2], [0x21D4, 0x21D4], [0x2200, 0x2200], [0x2202, 0x2203],
    [0x2207, 0x2208], [0x220B, 0x220B], [0x2211, 0x2211], [0x221A, 0x221A], [0x221D, 0x2220], [0x2225, 0x2225],
    [0x2227, 0x222C], [0x222E, 0x222E], [0x2234, 0x2235], [0x223D, 0x223D], [0x2252, 0x2252], [0x2260, 0x2261],
    [0x2266, 0x2267], [0x226A, 0x226B], [0x2282, 0x2283], [0x2286, 0x2287], [0x22A5, 0x22A5], [0x22BF, 0x22BF],
    [0x2312, 0x2312], [0x2460, 0x2473], [0x2500, 0x2503], [0x250C, 0x250C], [0x250F, 0x2510], [0x2513, 0x2514],
    [0x2517, 0x2518], [0x251B, 0x251D], [0x2520, 0x2520], [0x2523, 0x2525], [0x2528, 0x2528], [0x252B, 0x252C],
    [0x252F, 0x2530], [0x2533, 0x2534], [0x2537, 0x2538], [0x253B, 0x253C], [0x253F, 0x253F], [0x2542, 0x2542],
    [0x254B, 0x254B], [0x25A0, 0x25A1], [0x25B2, 0x25B3], [0x25BC, 0x25BD], [0x25C6, 0x25C7], [0x25CB, 0x25CB],
    [0x25CE, 0x25CF], [0x25EF, 0x25EF], [0x2605, 0x2606], [0x2640, 0x2640], [0x2642, 0x2642], [0x266A, 0x266A],
    [0x266D, 0x266D], [0x266F, 0x266F], [0xE000, 0xE757],
  ];

  function twoColumnsInCp932(code) {
    let low = 0;
    let high = AMBIGUOUS_IN_CP932.length - 1;
    while (low <= high) {
      const middle = (low + high) >> 1;
      const [first, last] = AMBIGUOUS_IN_CP932[middle];
      if (code < first) high = middle - 1;
      else if (code > last) low = middle + 1;
      else return true;
    }
    return false;
  }

  // The widget's own widths for the rest; its table is not public, so it is
  // taken from the widget of the pinned version (web/package-lock.json),
  // and without it the widget keeps its own widths (the program then pads).
  const ownWidths = term._core && term._core.unicodeService && term._core.unicodeService._activeProvider;
  if (ownWidths) {
    const wcwidth = (code) => (twoColumnsInCp932(code) ? 2 : ownWidths.wcwidth(code));
    term.unicode.register({
      version: "pc98",
      wcwidth,
      // As the widget's own: a zero-width character joins the one before
      // it, which keeps its width.
      charProperties(code, preceding) {
        let width = wcwidth(code);
        let joins = width === 0 && preceding !== 0;
        if (joins) {
          const before = (preceding >> 1) & 3;
          if (before === 0) joins = false;
          else if (before > width) width = before;
        }
        return ((width & 3) << 1) | (joins ? 1 : 0);
      },
    });
    term.unicode.activeVersion = "pc98";
  }

  // ---- The keyboard the program waits on ---------------------------------

  const keyboard = { chunks: [], waiter: null, timer: null, accepting: false, editor: false, taken: 0 };

  function wake(event) {
    const waiter = keyboard.waiter;
    if (waiter === null) return;
    keyboard.waiter = null;
    clearTimeout(keyboard.timer);
    waiter(event);
  }

  function deliver(text) {
    if (!keyboard.accepting || text.length === 0) return;
    keyboard.chunks.push(encoder.encode(text));
    wake(DeviceEvent.input);
  }

  term.onData(deliver);
  // A key or a paste of the user's in the editor may change a setting (the
  // widget's own answers, such as a cursor position report, do not).
  const userTyped = () => { if (keyboard.editor) state.edited = true; };
  term.onKey(userTyped);
  term.textarea.addEventListener("paste", userTyped);
  // Reload and close keys typed into the terminal are the program's where
  // the browser lets a page have them (Ctrl-W it keeps: beforeunload asks).
  const browserKeys = (event) => event.key === "F5" || ((event.ctrlKey || event.metaKey) && /^[rRwW]$/.test(event.key));
  // Keys the widget leaves to the browser, so that the terminal is no trap:
  // Tab and Shift+Tab move the focus on and F6 to the browser's bar, as
  // anywhere on a page (the program has no use for them: a Tab is neither
  // a command nor text to it, and it swallows function keys), and Ctrl+V
  // pastes, as in every other text box of the browser, where the widget
  // would send ^V, which is nothing to the program either.
  const plainKey = (event) => !event.ctrlKey && !event.altKey && !event.metaKey;
  const keptByBrowser = (event) => (event.key === "Tab" && plainKey(event)) || (event.key === "F6" && plainKey(event)) ||
    (event.ctrlKey && !event.altKey && !event.shiftKey && (event.key === "v" || event.key === "V"));
  term.attachCustomKeyEventHandler((event) => {
    if (keptByBrowser(event)) return false;
    if (keyboard.accepting && browserKeys(event)) event.preventDefault();
    return true;
  });

  // A line of the program that names the host path of a file names a path
  // inside the page (/c/hvq/mac/smpl.mac); the user knows the file as the
  // path in the folder under the folder's name: «pc98»\hvq\mac\smpl.mac.
  // Outside the editor each of the program's lines comes in one write.
  const HOST_PATH = / はホストの (\/[^\r\n]*?) です\./g;

  // A path of the folder as the user knows it: «pc98»\hvq\mac\smpl.mac.
  const inFolder = (relative) => "«" + state.driveName + "»" + (relative ? "\\" + relative.replace(/\//g, "\\") : "");

  // Such a line follows a file the program could not open; in a folder,
  // the page says what the browser may have left out.
  function namedInFolder(text) {
    if (state.drive === null) return text;
    return text.replace(HOST_PATH, (line, host) => {
      if (host !== state.drive && !host.startsWith(state.drive + "/")) return line;
      const shown = inFolder(host.slice(state.drive.length + 1));
      explain("The program could not use " + shown + ". A browser gives a page no symbolic link of the folder, neither a " +
        "linked file nor a linked folder: if it is one, give the page the folder it leads to, or put a copy of the file " +
        "in its place.", "warning");
      return " はホストの " + shown + " です.";
    });
  }

  // What the browser left out or let go stale, said once a run: the first
  // reason is the one that explains the rest.
  function explain(text, kind) {
    if (!state.run || state.run.demo || state.run.explained) return;
    state.run.explained = true;
    say(text, kind);
  }

  // The device the program's web host (hosts/web/terminal.cpp) calls.
  const device = {
    start() {
      keyboard.accepting = true;
      focusShown();
    },
    write(bytes) {
      term.write(namedInFolder(decoder.decode(bytes, { stream: true })));
      return true;
    },
    wait(timeout) {
      if (keyboard.chunks.length > 0) return Promise.resolve(DeviceEvent.input);
      return new Promise((resolve) => {
        keyboard.waiter = resolve;
        if (timeout >= 0) keyboard.timer = setTimeout(() => wake(DeviceEvent.timeout), timeout);
      });
    },
    take(capacity) {
      const taken = new Uint8Array(capacity);
      let length = 0;
      while (keyboard.chunks.length > 0 && length < capacity) {
        const chunk = keyboard.chunks[0];
        const part = chunk.subarray(0, capacity - length);
        taken.set(part, length);
        length += part.length;
        if (part.length === chunk.length) keyboard.chunks.shift();
        else keyboard.chunks[0] = chunk.subarray(part.length);
      }
      keyboard.taken += length;
      return taken.subarray(0, length);
    },
    columns() { return term.cols; },
    rows() { return term.rows; },
    editorMode(on) { keyboard.editor = on; },
    writeBack: (from, to) => completeSave(from, to),
    readBlock,
    writeBlock,
    mayHold,
    savedIntoImage,
    listDirectory,
    release,
  };

  // ---- The page's state ---------------------------------------------------

  const state = { folder: null, drive: null, driveName: "", run: null, running: false, exitCode: null, written: [], skipped: [], edited: false };

  function say(text, kind) {
    const message = element("message");
    message.textContent = text;
    message.className = kind || "";
  }

  const folderApi = typeof window.showDirectoryPicker === "function";
  const isDemo = () => location.hash === "#demo";

  // While a run goes on, the folder it reads and writes is the one shown,
  // and no way in can change it.
  function showMode() {
    const locked = isDemo() || state.running;
    element("folder-button").hidden = !folderApi;
    element("folder-button").disabled = locked;
    element("folder-input").disabled = locked;
    element("leave-demo").hidden = !isDemo();
    const folder = state.run && !state.run.demo ? state.run.folder : state.folder;
    if (isDemo()) element("folder-name").textContent = "the bundled examples (demo)";
    else element("folder-name").textContent = folder ? "«" + folder.name + "»" + (folder.image ? " (disk image)" : "") + (folder.writable ? "" : " (read-only)") : "none chosen";
    element("image-button").hidden = typeof window.showOpenFilePicker !== "function";
    element("image-button").disabled = locked;
    element("image-input").disabled = locked;
  }

  // ---- The user's folder --------------------------------------------------

  function deniedText(name) {
    return "The browser did not allow this page to read and write the folder" + (name ? " «" + name + "»" : "") +
      ". Choose the folder again and allow the page to view and edit its files.";
  }

  // A folder: its name, the source of its top directory (a directory
  // handle, a directory entry or a tree of the input's files), and whether
  // saves may reach it.
  function takeFolder(folder) {
    if (state.running) {
      say("The program is running on «" + (state.run ? state.run.folder.name : state.folder.name) +
        "»: end it first, then give the page another folder.", "warning");
      element("folder-input").value = "";
      showMode();
      return;
    }
    state.folder = folder;
    say(folder.writable ? "" : folder.image ? "The page can read this image but not write it: the image with the saved files is offered for download."
      : "The page can read this folder but not write it: each file the program saves is offered for download.");
    showMode();
  }

  // A dropped folder may be read; writing it is asked for at Start, and
  // where refused, the run goes on read-only.
  const handleFolder = (handle, dropped = false, entry = null) => ({ name: handle.name, source: entry ? { handle, entry } : { handle }, writable: true, dropped });

  async function chooseFolder() {
    try {
      takeFolder(handleFolder(await window.showDirectoryPicker({ id: "vusk-drive-c", mode: "readwrite" })));
    } catch (error) {
      if (error.name === "AbortError") say("No folder was chosen.");
      else say(deniedText(), "error");
    }
  }

  function inputFolder() {
    const files = Array.from(element("folder-input").files);
    if (files.length === 0) {
      say("The chosen folder holds no file the browser would give the page.", "warning");
      return;
    }
    takeFolder({ name: files[0].webkitRelativePath.split("/")[0], source: { tree: inputTree(files) }, writable: false });
  }

  // A disk image: its file as the browser gives it, and the handle to write
  // it through where the browser gives one (Chromium), else its saves come
  // back as a patched copy to download.
  const imageFolder = (file, handle, dropped = false) => ({ name: (file || handle).name, image: { file, handle }, source: { handle },
    writable: handle !== null, dropped });

  async function chooseImage() {
    try {
      const [handle] = await window.showOpenFilePicker({ id: "vusk-image" });
      takeFolder(imageFolder(null, handle));
    } catch (error) {
      if (error.name === "AbortError") say("No disk image was chosen.");
      else say("The browser did not give the page the disk image: " + error.message, "error");
    }
  }

  function inputImage() {
    const file = element("image-input").files[0];
    if (file) takeFolder(imageFolder(file, null));
  }

  // Both ways of a drop must be asked for while the event lasts.
  async function droppedFolder(event) {
    event.preventDefault();
    if (isDemo()) return;
    const item = Array.from(event.dataTransfer.items).find((i) => i.kind === "file");
    const handle = item && item.getAsFileSystemHandle ? item.getAsFileSystemHandle() : null;
    const entry = item && item.webkitGetAsEntry ? item.webkitGetAsEntry() : null;
    const dropped = item ? item.getAsFile() : null;
    const directory = handle ? await handle.catch(() => null) : null;
    if (directory && directory.kind === "directory") takeFolder(handleFolder(directory, true, entry && entry.isDirectory ? entry : null));
    else if (entry && entry.isDirectory) takeFolder({ name: entry.name, source: { entry }, writable: false });
    else if (directory && directory.kind === "file") takeFolder(imageFolder(null, directory, true));
    else if (dropped) takeFolder(imageFolder(dropped, null, true));
    else say("Drop a folder (the one your PC-98 emulator mounts as drive C:) or its disk image.", "warning");
  }

  // Asks again where the permission lapsed (a page opened afresh, access
  // taken back in the browser's settings); false when it was refused.
  async function writePermitted(handle) {
    const mode = { mode: "readwrite" };
    try {
      if ((await handle.queryPermission(mode)) === "granted") return true;
      return (await handle.requestPermission(mode)) === "granted";
    } catch (error) {
      return false;
    }
  }

  // A name that the browser could not give as it is stored leads to no
  // file: Chromium gives an empty name where the stored one is not UTF-8,
  // other browsers U+FFFD in place of its bytes. A lost name is listed as
  // U+FFFD, with its size where the browser tells it, so that two of them
  // are told apart.
  const givenAsStored = (name) => name !== "" && !name.includes("\uFFFD");
  const skippedName = (name, isDirectory, size) => (name === "" ? "\uFFFD" : name) + (isDirectory ? "/" : "") +
    (size === undefined ? "" : " (" + size + (size === 1 ? " byte)" : " bytes)"));
  const sizeOf = (handle) => handle.getFile().then((file) => file.size, () => undefined);
  // Lost names still alike in one directory are numbered: «� (2 of 3)».
  function apart(names) {
    const counts = new Map();
    for (const name of names) counts.set(name, (counts.get(name) || 0) + 1);
    const seen = new Map();
    names.forEach((name, i) => {
      if (counts.get(name) === 1) return;
      seen.set(name, (seen.get(name) || 0) + 1);
      names[i] = name + " (" + seen.get(name) + " of " + counts.get(name) + ")";
    });
  }

  const allEntries = async (reader) => {
    const found = [];
    for (;;) {
      const batch = await new Promise((resolve, reject) => reader.readEntries(resolve, reject));
      if (batch.length === 0) return found;
      found.push(...batch);
    }
  };

  // The input gives files only, each with its path below the folder: a
  // tree of them, listed as a directory handle is.
  function inputTree(files) {
    const root = { directories: new Map(), files: new Map() };
    for (const file of files) {
      const parts = file.webkitRelativePath.split("/").slice(1);
      let directory = root;
      for (const part of parts.slice(0, -1)) {
        if (!directory.directories.has(part)) directory.directories.set(part, { directories: new Map(), files: new Map() });
        directory = directory.directories.get(part);
      }
      directory.files.set(parts[parts.length - 1], file);
    }
    return root;
  }

  // The names in one directory of the folder (a source: a directory
  // handle, a directory entry or a tree of the input's files):
  // { directories: [[name, source]], files: [[name, source of the file]],
  // skipped: [name] }.
  //
  // A dropped folder comes as both a handle and an entry: Chromium's
  // handles leave out names it would not let a page create (aux, con,
  // ~ab, a:b), which its entries still list, so those are listed as not
  // shown.
  async function listLevel(source) {
    const level = { directories: [], files: [], skipped: [] };
    const add = async (name, isDirectory, child, size) => {
      if (!givenAsStored(name)) level.skipped.push(skippedName(name, isDirectory, await size));
      else (isDirectory ? level.directories : level.files).push([name, child]);
    };
    if (source.handle) {
      const entries = source.entry ? new Map((await allEntries(source.entry.createReader())).map((e) => [e.name, e])) : new Map();
      const listed = new Set();
      for await (const [name, handle] of source.handle.entries()) {
        const directory = handle.kind === "directory";
        const entry = entries.get(name);
        listed.add(name);
        await add(name, directory, directory ? { handle, entry } : { handle, file: null }, directory ? undefined : sizeOf(handle));
      }
      for (const [name, entry] of entries) {
        if (!listed.has(name) && givenAsStored(name)) level.skipped.push(name + (entry.isDirectory ? "/" : "") + " (a name the browser does not let a page write)");
      }
    } else if (source.entry) {
      for (const entry of await allEntries(source.entry.createReader())) await add(entry.name, entry.isDirectory, entry.isDirectory ? { entry } : { entry, file: null });
    } else {
      for (const [name, tree] of source.tree.directories) await add(name, true, { tree });
      for (const [name, file] of source.tree.files) await add(name, false, { file, given: true }, file.size);
    }
    apart(level.skipped);
    return level;
  }

  // A path below another, either of them "" for none: joined("hvq", "mac").
  const joined = (path, relative) => [path, relative].filter((p) => p !== "").join("/");

  // A directory's names on the drive: its subdirectories not yet listed,
  // its files read when read.
  function fillLevel(module, path, level) {
    for (const [name, source] of level.directories) module.onDemand.unlisted(module.FS.mkdir(path + "/" + name), source);
    const relative = path.slice(state.drive.length + 1);
    for (const [name, source] of level.files) module.FS.create(path + "/" + name, 0o644).onDemand = Object.assign(source, { path: joined(relative, name) });
    state.skipped.push(...level.skipped.map((name) => joined(relative, name)));
  }

  // Lists a directory the program looks into (web/folder_on_demand.js).
  // One that cannot be listed is empty for the program and listed as
  // skipped.
  async function listDirectory(module, node) {
    const source = node.source;
    delete node.source;
    let level;
    try {
      level = await listLevel(source);
    } catch (error) {
      level = { directories: [], files: [], skipped: [] };
      state.skipped.push(module.FS.getPath(node).slice(state.drive.length + 1) + "/");
    }
    module.onDemand.listed(node);
    fillLevel(module, module.FS.getPath(node), level);
  }

  const nodeOf = (module, path) => module.FS.lookupPath(path).node;

  // The names of the drive's directory at path ("/c/hvq"), listing it
  // first when the program has not looked into it yet.
  async function namesIn(module, path) {
    const node = nodeOf(module, path);
    if (node.source) await listDirectory(module, node);
    return module.FS.readdir(path).filter((name) => name !== "." && name !== "..")
      .map((name) => ({ name, directory: module.FS.isDir(nodeOf(module, path + "/" + name).mode) }));
  }

  const HVQ_CFG_NAMES = ["HVQ.CFG", "hvq.cfg"];
  const isHvqCfg = (name) => name.toUpperCase() === "HVQ.CFG";

  // Whether the drive's directory at path holds HVQ.CFG; one not yet
  // listed is asked for the name alone, which costs no listing.
  async function holdsHvqCfg(module, path) {
    const source = nodeOf(module, path).source;
    if (!source) return (await namesIn(module, path)).some((entry) => !entry.directory && isHvqCfg(entry.name));
    if (source.tree) return [...source.tree.files.keys()].some(isHvqCfg);
    for (const name of HVQ_CFG_NAMES) {
      const found = source.handle ? await source.handle.getFileHandle(name).then(() => true, () => false)
        : await new Promise((resolve) => source.entry.getFile(name, {}, () => resolve(true), () => resolve(false)));
      if (found) return true;
    }
    return false;
  }

  // The shallowest directory that holds HVQ.CFG (the first by name of
  // those as deep), else the root; as paths relative to the drive.
  async function directoryOfHvqCfg(module, drive) {
    for (let level = [""]; level.length > 0;) {
      const found = [];
      for (const relative of level) if (await holdsHvqCfg(module, joined(drive, relative))) found.push(relative);
      if (found.length > 0) return found.sort((a, b) => a.localeCompare(b))[0];
      const next = [];
      for (const relative of level) {
        for (const entry of await namesIn(module, joined(drive, relative))) if (entry.directory) next.push(joined(relative, entry.name));
      }
      level = next;
    }
    return "";
  }

  // A directory of the drive named case-insensitively, as DOS would find
  // it (an exact name first); undefined when there is none.
  async function findDirectory(module, drive, wanted) {
    let relative = "";
    for (const part of wanted.split("/").filter((p) => p !== "")) {
      const entries = (await namesIn(module, joined(drive, relative))).filter((e) => e.directory);
      const match = entries.find((e) => e.name === part) || entries.find((e) => e.name.toUpperCase() === part.toUpperCase());
      if (match === undefined) return undefined;
      relative = joined(relative, match.name);
    }
    return relative;
  }

  // The file a source stands for, got from the folder when first read.
  async function fileOf(source) {
    if (source.file === null && source.handle) source.file = await source.handle.getFile();
    if (source.file === null) source.file = await new Promise((resolve, reject) => source.entry.file(resolve, reject));
    return source.file;
  }

  // A file read in order is streamed into one buffer, used again for each
  // block, where a block of its own each time would leave the browser's
  // garbage collector hundreds of megabytes to find in a large log; a
  // browser without byte streams gets a block of its own each time.
  async function streamedBlock(source, file, position, capacity) {
    let stream = source.stream;
    if (!stream || stream.position !== position || stream.buffer.byteLength < capacity) {
      if (stream) stream.reader.cancel().catch(() => {});
      stream = source.stream = { reader: file.slice(position).stream().getReader({ mode: "byob" }), position, buffer: new ArrayBuffer(capacity) };
    }
    const { value, done } = await stream.reader.read(new Uint8Array(stream.buffer, 0, capacity));
    if (done) return new Uint8Array(0);
    stream.buffer = value.buffer;
    stream.position += value.length;
    return value;
  }

  // An image read where a save wrote into it: its own bytes, then what
  // was written over them, in the order written; past its end, the bytes
  // a save grew it by.
  function patched(source, own, position, capacity) {
    const bytes = new Uint8Array(Math.max(0, Math.min(capacity, source.size - position)));
    bytes.set(own.subarray(0, bytes.length));
    for (const piece of source.written) {
      const from = Math.max(position, piece.position);
      const to = Math.min(position + bytes.length, piece.position + piece.bytes.length);
      if (from < to) bytes.set(piece.bytes.subarray(from - piece.position, to - piece.position), from - position);
    }
    return bytes;
  }

  // Bytes of a file of the folder from position on, at most capacity of
  // them; null when the browser could not read them.
  async function readBlock(source, position, capacity) {
    try {
      const file = await fileOf(source);
      if (source.written) return patched(source, new Uint8Array(await file.slice(position, position + capacity).arrayBuffer()), position, capacity);
      if (typeof ReadableStreamBYOBReader === "function") return await streamedBlock(source, file, position, capacity);
      return new Uint8Array(await file.slice(position, position + capacity).arrayBuffer());
    } catch (error) {
      // The browser's copy of a file the folder gave at its opening is
      // stale once the file changes on disk, and stays so; a stream of it
      // fails with a plain network error, a read of the file names why.
      const stale = error.name === "NotReadableError" || (source.file &&
        (await source.file.slice(0, 1).arrayBuffer().then(() => false, (failure) => failure.name === "NotReadableError")));
      if (stale) {
        const what = source.written ? ["«" + source.path + "»", "image"] : [inFolder(source.path), "folder"];
        explain(what[0] + " changed on disk after the page was given the " + what[1] + ", and the browser no longer reads " +
          "it: give the page the " + what[1] + " again, then Start.", "error");
      }
      return null;
    }
  }

  // What a save writes into the image stays in the page until the program
  // has ended (imageSaved).
  function writeBlock(source, position, bytes) {
    source.written.push({ position, bytes });
    source.size = Math.max(source.size, position + bytes.length);
  }

  // A save's hold on the image: the page cannot see whether the user's
  // emulator has it open, so the user answers.
  function mayHold(source) {
    return window.confirm("The page cannot see whether your emulator has «" + source.path + "» open: " +
      "quit the emulator (or eject the disk) first. Save into the image now?");
  }

  // A file a save put into the image, named as the program named it (its
  // DOS names are CP932, as the image keeps them); a later save of the
  // same file in the run replaces it.
  function savedIntoImage(path, bytes) {
    if (state.run && state.run.image) state.run.image.saved.set(new TextDecoder("shift_jis").decode(path).replaceAll("\\", "/"), bytes);
  }

  // A file closed by the program: its stream and file go.
  function release(source) {
    if (source.stream) source.stream.reader.cancel().catch(() => {});
    delete source.stream;
    if (!source.given) source.file = null;
  }

  async function writeBack(folder, path, bytes) {
    const parts = path.split("/");
    let directory = folder;
    for (const part of parts.slice(0, -1)) directory = await directory.getDirectoryHandle(part);
    const handle = await directory.getFileHandle(parts[parts.length - 1], { create: true });
    const stream = await handle.createWritable();
    try {
      await stream.write(bytes);
      await stream.close();
    } catch (error) {
      await stream.abort().catch(() => {});
      throw error;
    }
  }

  // ---- One run ------------------------------------------------------------

  // The arguments field split as a shell splits a command line: blanks
  // separate arguments; between single quotes everything is kept as it
  // is, between double quotes blanks too (\" there is a quote). A backslash
  // elsewhere stays, as DOS paths need it: -Lc:\hvq\log\today.log.
  function splitArguments(text) {
    const found = [];
    let current = null;
    let quote = null;
    for (let i = 0; i < text.length; ++i) {
      const c = text[i];
      if (quote === null && /\s/.test(c)) {
        if (current !== null) found.push(current);
        current = null;
        continue;
      }
      if (current === null) current = "";
      if (quote === null && (c === "'" || c === '"')) quote = c;
      else if (c === quote) quote = null;
      else if (quote === '"' && c === "\\" && text[i + 1] === '"') current += text[++i];
      else current += c;
    }
    if (current !== null) found.push(current);
    return found;
  }

  function subfolderOf(text) {
    return text.replace(/\\/g, "/").split("/").filter((p) => p !== "" && p !== ".").join("/");
  }

  // The complete temporary files of other saves beside path
  // (".NAME.vusk-XXXXXX", the one pattern the program names them by, so a
  // user's own dot file is never taken for one), as the files they were to
  // become. Only this run's own: one the folder held before (a killed
  // run's) has no bytes in the page.
  function otherTemporaries(run, from, directory) {
    return run.FS.readdir(directory).map((name) => [name, /^\.(.+)\.vusk-[A-Za-z0-9]{6}$/.exec(name)])
      .filter(([name, match]) => match && directory + "/" + name !== from && !nodeOf(run, directory + "/" + name).onDemand)
      .map(([name, match]) => ({ path: directory + "/" + match[1], bytes: run.FS.readFile(directory + "/" + name) }));
  }

  // Whether the browser refuses to create a file of the folder at path: a
  // folder on disk takes no name that a Windows forbids (aux, con, com1,
  // a:b), nor one that Chromium's own rules forbid (~ab), whatever the
  // disk; the browser's private storage takes them all.
  async function nameRefused(folder, path) {
    const parts = path.split("/");
    try {
      let directory = folder;
      for (const part of parts.slice(0, -1)) directory = await directory.getDirectoryHandle(part);
      await directory.getFileHandle(parts[parts.length - 1]);
    } catch (error) {
      return error.name === "TypeError";
    }
    return false;
  }

  // A save the program is completing: the temporary file from is about to
  // replace to (hosts/web/write_back.cpp). A file of a writable folder
  // is first written there; false when that failed, and the save fails.
  // When the browser refuses the page access, or refuses a name of the
  // save, this file and the others of the same save are offered for
  // download instead, and nothing of the save reaches the folder.
  async function completeSave(from, to) {
    const run = state.run;
    const directory = run.FS.lookupPath(to, { parent: true }).path;
    const path = directory + "/" + to.split("/").pop();
    if (!path.startsWith(run.drive + "/")) return true;  // Outside drive C:, in the page only.
    const record = (at, bytes) => ({ name: at.slice(run.drive.length + 1), bytes, saved: false, download: false, status: "" });
    const file = record(path, run.FS.readFile(from));
    state.written.push(file);
    if (!run.writable) {
      Object.assign(file, { saved: true, download: true, status: run.demo ? "kept in the page" : "kept in the page, to download" });
      return true;
    }
    const save = [file, ...otherTemporaries(run, from, directory).map((other) => record(other.path, other.bytes))];
    const offerSave = (status) => {
      for (const offered of save) {
        if (offered !== file) state.written.push(offered);
        Object.assign(offered, { download: true, status });
      }
      return false;
    };
    if (!(await writePermitted(run.handle))) {
      return offerSave("NOT saved: the browser did not allow the page to write the folder; download it instead");
    }
    const refused = [];
    for (const each of save) if (await nameRefused(run.handle, each.name)) refused.push(each.name.split("/").pop());
    if (refused.length > 0) {
      const names = refused.map((name) => "«" + name + "»").join(" and ");
      say("The browser does not let a page create a file named " + names + " in a folder, so nothing of this save was " +
        "written back: its files are offered for download below.", "error");
      Object.assign(run, { explained: true });
      state.namesRefused = true;
      return offerSave("NOT saved: the browser does not let a page create " + names + " in a folder, so neither file " +
        "of the save was written back; download it instead");
    }
    try {
      await writeBack(run.handle, file.name, file.bytes);
      Object.assign(file, { saved: true, status: "written back" });
      return true;
    } catch (error) {
      file.status = "NOT saved: " + error.message + "; the old file is unchanged";
      return false;
    }
  }

  function downloadLink(name, blob, text) {
    const link = document.createElement("a");
    link.textContent = text;
    link.download = name;
    link.href = URL.createObjectURL(blob);
    return link;
  }

  function zipOf(files) {
    const tree = {};
    for (const file of files) tree[file.name] = [file.bytes, { mtime: new Date() }];
    return new Blob([fflate.zipSync(tree)], { type: "application/zip" });
  }

  function showResult(code) {
    element("exit").textContent = "The program ended with exit code " + code + ".";
    const list = element("written");
    list.replaceChildren();
    for (const file of state.written) {
      const item = document.createElement("li");
      const blob = file.blob || new Blob([file.bytes]);
      item.append(downloadLink(file.name.split("/").pop(), blob, file.name), " (" + blob.size + " bytes): " + file.status);
      if (!file.saved) item.className = "error";
      list.append(item);
    }
    if (state.written.length === 0) list.append(Object.assign(document.createElement("li"), { textContent: "No file was written." }));
    const offered = state.written.filter((f) => f.download && f.bytes !== null);
    const demo = state.run === null || state.run.demo;
    const folderName = state.run === null ? "examples" : state.run.folder.name;
    element("downloads").hidden = offered.length === 0 || demo;
    if (offered.length > 0) {
      element("zip").replaceChildren(downloadLink(folderName + ".zip", zipOf(offered), folderName + ".zip"));
      element("where").textContent = (state.run !== null && state.run.image ? "Put the image in place of «" + folderName + "», the " +
        "emulator closed; or copy each file into the image at the path shown, replacing the file there, or unpack " +
        folderName + ".zip into it." : "Put each file into your folder «" + folderName + "» at the path shown, replacing the file " +
        "there, or unpack " + folderName + ".zip into that folder.") + (state.namesRefused ? " A browser may change the name of a " +
        "file downloaded alone (~ab.MAC may arrive as _ab.MAC): rename it back, or take the .zip, which keeps the names." : "");
    }
    const skipped = element("skipped");
    skipped.hidden = state.skipped.length === 0;
    skipped.textContent = "not shown to the program: " + state.skipped.join(", ");
    element("result").hidden = false;
    element("result").scrollIntoView({ block: "nearest" });
  }

  function ended(code) {
    keyboard.accepting = false;
    keyboard.editor = false;
    const run = state.run;
    (run && run.image ? imageSaved(run) : Promise.resolve()).then(() => {
      state.exitCode = code;
      showResult(code);
      Object.assign(state, { run: null, edited: false });
      startable(true);
    });
  }

  // A disk image for a run: its file as it is at Start, read in slices.
  async function imageSource(folder) {
    const file = folder.image.file || (await folder.image.handle.getFile());
    return { file, handle: folder.image.handle, given: true, path: folder.name, written: [], saved: new Map(), size: file.size };
  }

  // What the program wrote into the image, its writes in order, each over
  // the ones before: runs of bytes apart from each other, by position.
  function writtenRuns(source) {
    let runs = [];
    for (const piece of source.written) {
      const end = piece.position + piece.bytes.length;
      const kept = [];
      for (const run of runs) {
        const runEnd = run.position + run.bytes.length;
        if (runEnd <= piece.position || run.position >= end) {
          kept.push(run);
          continue;
        }
        if (run.position < piece.position) kept.push({ position: run.position, bytes: run.bytes.subarray(0, piece.position - run.position) });
        if (runEnd > end) kept.push({ position: end, bytes: run.bytes.subarray(end - run.position) });
      }
      kept.push(piece);
      runs = kept;
    }
    return runs.sort((a, b) => a.position - b.position);
  }

  // The image with the program's writes, made of slices of the original
  // and the written bytes: the browser holds no second copy of it.
  function patchedImage(source) {
    const parts = [];
    let at = 0;
    for (const run of writtenRuns(source)) {
      if (at < Math.min(run.position, source.file.size)) parts.push(source.file.slice(at, Math.min(run.position, source.file.size)));
      if (run.position > Math.max(at, source.file.size)) parts.push(new Uint8Array(run.position - Math.max(at, source.file.size)));
      parts.push(run.bytes);
      at = run.position + run.bytes.length;
    }
    if (at < source.file.size) parts.push(source.file.slice(at));
    return new Blob(parts, { type: "application/octet-stream" });
  }

  // A run's saves into its disk image, once the program has ended: through
  // the browser's writable stream of the image, which replaces the file as
  // a whole when it is closed, or, where the page may only read it, as the
  // patched image to download. An image changed on disk since it was given
  // (the browser no longer reads its old copy) is never overwritten.
  async function imageSaved(run) {
    const source = run.image;
    if (source.written.length === 0) return;
    const name = run.folder.name;
    const record = (status, saved, blob) => state.written.push({ name, bytes: null, blob, saved, download: blob !== undefined, status });
    // The saved files alone too, wherever the user's image did not get
    // them in place: they are the user's work, and small.
    const alone = (status, saved) => {
      for (const [path, bytes] of source.saved) state.written.push({ name: path, bytes, saved, download: true, status });
    };
    const unchanged = await source.file.slice(0, 1).arrayBuffer().then(() => true, () => false);
    if (!unchanged) {
      say("«" + name + "» changed on disk after it was given to the page: the saves are not written into it. Give the page the image again, then save again.", "error");
      record("NOT saved: the image changed on disk after it was given to the page, and is left as it is", false);
      alone("NOT saved into the image; download it instead", false);
      return;
    }
    if (!run.writable) {
      record("the image with the saved files, to download: put it in place of «" + name + "», the emulator closed", true, patchedImage(source));
      alone("in the image above; also alone, to download", true);
      return;
    }
    try {
      const stream = await source.handle.createWritable({ keepExistingData: true });
      try {
        for (const piece of source.written) await stream.write({ type: "write", position: piece.position, data: piece.bytes });
        await stream.close();
      } catch (error) {
        await stream.abort().catch(() => {});
        throw error;
      }
      record("the saved files written into the image", true);
    } catch (error) {
      record("NOT written into the image (" + error.message + "); the image with the saved files is offered to download instead", false, patchedImage(source));
      alone("NOT written into the image; in the image offered above, and alone, to download", false);
    }
  }

  // Whether the run may write the folder, or null when it cannot start
  // (said why).
  async function folderAccess() {
    const folder = state.folder;
    if (folder === null) {
      say("Choose or drop the folder first: the one your PC-98 emulator mounts as drive C:.", "warning");
      return null;
    }
    const writable = folder.writable && await writePermitted(folder.source.handle);
    if (folder.writable && !writable && !folder.dropped) {
      say(deniedText(folder.name), "error");
      return null;
    }
    say(folder.writable && !writable ? "The browser did not allow the page to write the folder «" + folder.name +
      "»: each file the program saves is offered for download." : "");
    return { writable };
  }

  // The folder's top directory on the drive; false when it cannot be read
  // (said why).
  async function fillRoot(module, folder) {
    try {
      module.FS.mkdir(state.drive);
      fillLevel(module, state.drive, await listLevel(folder.source));
      return true;
    } catch (error) {
      say(error.name === "NotAllowedError" || error.name === "SecurityError" ? deniedText(folder.name)
        : "The folder could not be read: " + error.message, "error");
      return false;
    }
  }

  function startable(can) {
    state.running = !can;
    element("start").disabled = !can;
    showMode();
    focusShown();
  }

  // A run that could not start says why and leaves Start usable.
  async function start() {
    if (state.running) return;
    startable(false);
    try {
      await startRun();
    } catch (error) {
      say("The program could not be started: " + error.message, "error");
      startable(true);
    }
  }

  async function startRun() {
    const demo = isDemo();
    const access = demo ? { writable: false } : await folderAccess();
    if (access === null) {
      startable(true);
      return;
    }
    const image = !demo && state.folder.image ? await imageSource(state.folder).catch(() => null) : null;
    if (!demo && state.folder.image && image === null) {
      say("The browser could not read the disk image «" + state.folder.name + "»: give it to the page again.", "error");
      startable(true);
      return;
    }
    // An image's host paths are the page's own: no line names them.
    const drive = state.drive = demo ? demoDrive : image ? null : folderDrive;
    const imagePath = image ? imageDirectory + "/" + image.path : null;
    state.driveName = demo ? "examples" : state.folder.name;
    const module = await createVusk({
      page: device,
      noInitialRun: true,
      // HOME undefined takes the runtime's default home away: a VUSK.CFG the
      // program asks for goes into the folder (the current directory), not
      // into a ~/.config inside the page.
      preRun: [(m) => Object.assign(m.ENV, { VUSK_DRIVE_C: imagePath || drive, LANG: "C.UTF-8", HOME: undefined })],
      print: (text) => term.write(text + "\r\n"),
      printErr: (text) => term.write(text + "\r\n"),
      onExit: ended,
      onAbort: () => {
        say("The program failed inside the page.", "error");
        ended(1);
      },
    });
    state.skipped = [];
    const asked = subfolderOf(element("subfolder").value);
    const argumentsGiven = splitArguments(element("arguments").value);
    let directory = "";
    if (image) {
      module.FS.mkdir(imageDirectory);
      Object.assign(module.FS.create(imagePath, 0o644), { onDemand: image, usedBytes: image.size });
      module.FS.chdir(imageDirectory);
      // The program alone sees inside the image: its --cd names the
      // current directory there.
      if (asked !== "") argumentsGiven.unshift("--cd", "c:\\" + asked.replace(/\//g, "\\"));
    } else {
      if (!demo && !(await fillRoot(module, state.folder))) {
        startable(true);
        return;
      }
      directory = asked === "" ? await directoryOfHvqCfg(module, drive) : await findDirectory(module, drive, asked);
      if (directory === undefined) {
        say("The folder has no subfolder «" + asked + "».", "error");
        startable(true);
        return;
      }
      module.FS.chdir(joined(drive, directory));
    }
    const folder = demo ? { name: "examples", source: {}, writable: false } : state.folder;
    state.run = { FS: module.FS, drive: imagePath || drive, demo, folder, handle: folder.source.handle, writable: access.writable, image };
    if (demo) say("Demo: the program runs on the bundled examples; nothing is written to your disk.");
    // HVQ's own folder given for the drive: c:\hvq\... is not in it.
    else if (!image && directory === "" && (await holdsHvqCfg(module, drive))) {
      explain("«" + folder.name + "» holds HVQ.CFG itself, as HVQ's own folder does: if it is the hvq folder inside your " +
        "drive C:, give the page the folder above it instead, the one your emulator mounts as drive C:.", "warning");
    }
    Object.assign(state, { exitCode: null, written: [], edited: false, namesRefused: false });
    element("result").hidden = true;
    keyboard.chunks = [];
    term.reset();
    term.focus();
    module.callMain(argumentsGiven);
  }

  // Leaving the demo drops its run where it waits: nothing of it is kept.
  function leaveDemo() {
    if (state.run === null || !state.run.demo) return;
    Object.assign(keyboard, { waiter: null, chunks: [], accepting: false, editor: false });
    Object.assign(state, { run: null, edited: false });
    term.reset();
    say("");
    startable(true);
  }

  // ---- The form -----------------------------------------------------------

  // The 80x25 terminal at the largest font that fits its room (beside the
  // controls, or below them in a narrow window), within readable bounds:
  // the room's size comes from the window alone, never from the terminal,
  // so every resize finds the font afresh and a window brought back to a
  // size gets the same font again. Below the smallest font the room
  // scrolls sideways.
  const FONT_SIZES = { smallest: 10, largest: 40 };
  // The terminal's padding and its focus ring, around the widget's screen.
  const TERMINAL_FRAME = 2 * 6 + 2 * 3;

  function roomForTerminal() {
    const room = element("terminal-room");
    const style = getComputedStyle(room);
    const keys = element("terminal-keys");
    const keysHeight = keys.offsetHeight + parseFloat(getComputedStyle(keys).marginBottom);
    const beside = getComputedStyle(document.body).display === "grid";
    const height = beside ? room.clientHeight : window.innerHeight;
    return {
      width: room.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight) - TERMINAL_FRAME,
      height: height - parseFloat(style.paddingTop) - parseFloat(style.paddingBottom) - keysHeight - TERMINAL_FRAME,
    };
  }

  const terminalScreen = () => element("terminal").querySelector(".xterm-screen");

  function fitsAt(size, room) {
    if (term.options.fontSize !== size) term.options.fontSize = size;
    const screen = terminalScreen();
    return screen.offsetWidth <= room.width && screen.offsetHeight <= room.height;
  }

  function fitFont() {
    const room = roomForTerminal();
    const screen = terminalScreen();
    const now = term.options.fontSize;
    // A first guess from the widget's cells at the size it has, then the
    // widget itself decides: its cells are rounded to whole pixels.
    const guess = Math.floor(Math.min(room.width / (screen.offsetWidth / now), room.height / (screen.offsetHeight / now)));
    let size = Math.max(FONT_SIZES.smallest, Math.min(FONT_SIZES.largest, guess));
    while (size > FONT_SIZES.smallest && !fitsAt(size, room)) --size;
    while (size < FONT_SIZES.largest && fitsAt(size + 1, room)) ++size;
    fitsAt(size, room);
  }

  // A run whose settings were edited and not yet saved is not left unasked.
  window.addEventListener("beforeunload", (event) => {
    if (!state.running || !state.edited) return;
    event.preventDefault();
    event.returnValue = "";
  });

  // "click to type" only where a click gives the keys to a program that
  // waits for them, beside the terminal and not over its rows.
  let terminalFocused = false;
  function focusShown() {
    element("terminal-room").classList.toggle("unfocused", keyboard.accepting && !terminalFocused);
  }
  element("terminal").addEventListener("focusin", () => { terminalFocused = true; focusShown(); });
  element("terminal").addEventListener("focusout", () => { terminalFocused = false; focusShown(); });
  element("click-to-type").addEventListener("click", () => term.focus());
  // Turned on, the screen reader gets the screen as it is at once.
  element("screen-reader").addEventListener("change", (event) => {
    term.options.screenReaderMode = event.target.checked;
    const ownLiveRegion = element("terminal").querySelector(".xterm-accessibility .live-region");
    if (ownLiveRegion) ownLiveRegion.setAttribute("aria-live", "off");
    announced = "";
    term.refresh(0, term.rows - 1);
  });

  // In screen reader mode the item the program highlights (in reverse, as
  // the title row is) is marked in the screen's rows and announced once,
  // alone, when it changes; the widget's own live region, which reads each
  // character the program writes, would run the old and the new value
  // together, and is kept silent.
  function highlightedRow() {
    const buffer = term.buffer.active;
    for (let y = 1; y < term.rows; ++y) {
      const line = buffer.getLine(buffer.viewportY + y);
      for (let x = 0; line && x < term.cols; ++x) {
        if (line.getCell(x).isInverse()) return { y, text: line.translateToString(true).trim() };
      }
    }
    return null;
  }

  let announced = "";
  let announcing = null;
  function announceHighlighted() {
    announcing = null;
    if (!term.options.screenReaderMode) return;
    const row = highlightedRow();
    const rows = element("terminal").querySelectorAll(".xterm-accessibility-tree > [role=listitem]");
    rows.forEach((item, y) => {
      if (row !== null && y === row.y) item.setAttribute("aria-current", "true");
      else item.removeAttribute("aria-current");
    });
    if (row === null || row.text === announced) return;
    announced = row.text;
    element("spoken").textContent = row.text;
  }
  // A key's redraw comes in a few writes: the announcement waits for the last.
  term.onRender(() => {
    if (!term.options.screenReaderMode) return;
    clearTimeout(announcing);
    announcing = setTimeout(announceHighlighted, 150);
  });

  element("folder-button").addEventListener("click", chooseFolder);
  element("folder-input").addEventListener("change", inputFolder);
  element("image-button").addEventListener("click", chooseImage);
  element("image-input").addEventListener("change", inputImage);
  document.addEventListener("dragover", (event) => event.preventDefault());
  document.addEventListener("drop", droppedFolder);
  element("run").addEventListener("submit", (event) => {
    event.preventDefault();
    start();
  });
  window.addEventListener("hashchange", () => {
    showMode();
    if (isDemo()) start();
    else leaveDemo();
  });
  window.addEventListener("resize", fitFont);
  fitFont();
  // The Japanese font may come after the first fit, with cells of its own.
  document.fonts.ready.then(fitFont);
  focusShown();
  showMode();
  if (isDemo()) start();

  window.vusk = {
    // The 25 rows as shown, without their trailing blanks.
    rows() {
      const buffer = term.buffer.active;
      const rows = [];
      for (let y = 0; y < term.rows; ++y) {
        const line = buffer.getLine(buffer.viewportY + y);
        rows.push(line ? line.translateToString(true).replace(/ +$/, "") : "");
      }
      return rows;
    },
    type: deliver,
    // Text as the widget pastes it (bracketed while the editor runs).
    paste: (text) => term.paste(text),
    files: () => state.written.filter((f) => f.saved && f.bytes !== null).map((f) => ({ name: f.name, bytes: f.bytes })),
    downloads: () => state.written.filter((f) => f.download && f.bytes !== null).map((f) => ({ name: f.name, bytes: f.bytes })),
    // The written image's own lines in the result: [{ name, saved, status }].
    image: () => state.written.filter((f) => f.bytes === null).map((f) => ({ name: f.name, saved: f.saved, status: f.status })),
    skipped: () => state.skipped.slice(),
    exitCode: () => state.exitCode,
    useFolder: (handle) => takeFolder(handleFolder(handle)),
    // A disk image's file handle, taken as the image picker's answer is.
    useImage: (handle) => takeFolder(imageFolder(null, handle)),
    keysTaken: () => keyboard.taken,
    // The widget draws what it is given a moment later, in the order given.
    shown: () => new Promise((resolve) => term.write("", resolve)),
  };
})();
