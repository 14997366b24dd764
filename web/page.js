// The page around the program: the terminal widget, the folder the user
// picks, one run of the program (vusk.js, built with Emscripten) per Start.
//
// Files: the picked folder is read whole into the program's in-memory file
// system as drive C: (VUSK_DRIVE_C). The program saves as it does on any
// host, into a temporary file renamed over the target; before that rename
// the complete file is written into the real folder through the File
// System Access API, whose writable stream replaces the file only when
// closed, and when that fails the program's save fails
// (hosts/web/write_back.cpp). Nothing is written anywhere else. In the
// demo (#demo) the drive is the README's examples, built into vusk.js, and
// nothing is written back.
//
// For tests and scripting: window.vusk.rows(), .type(text), .paste(text),
// .files(), .exitCode() (null while the program runs).
"use strict";

(function () {
  // The numbers of console_session.h's DeviceEvent that the widget gives:
  // it has a fixed size and never goes away under the program.
  const DeviceEvent = { input: 0, timeout: 1 };
  const demoDrive = "/demo";  // Where vusk.js holds the examples.
  const folderDrive = "/c";
  const element = (id) => document.getElementById(id);
  const encoder = new TextEncoder();

  const term = new Terminal({ cols: 80, rows: 25, scrollback: 0, cursorBlink: false, fontSize: 16,
    fontFamily: '"DejaVu Sans Mono", "Noto Sans Mono CJK JP", "MS Gothic", Osaka, monospace' });
  term.open(element("terminal"));

  // ---- The keyboard the program waits on ---------------------------------

  const keyboard = { chunks: [], waiter: null, timer: null, accepting: false };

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

  // The device the program's web host (hosts/web/terminal.cpp) calls.
  const device = {
    start() { keyboard.accepting = true; },
    write(bytes) {
      term.write(bytes);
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
      return taken.subarray(0, length);
    },
    columns() { return term.cols; },
    rows() { return term.rows; },
    writeBack: (from, to) => completeSave(from, to),
  };

  // ---- The page's state ---------------------------------------------------

  const state = { folder: null, run: null, running: false, exitCode: null, written: [] };

  function say(text, kind) {
    const message = element("message");
    message.textContent = text;
    message.className = kind || "";
  }

  const folderApi = typeof window.showDirectoryPicker === "function";
  const isDemo = () => location.hash === "#demo";

  function showMode() {
    element("folder-button").disabled = !folderApi || isDemo();
    if (isDemo()) {
      element("folder-name").textContent = "the bundled examples (demo)";
    } else if (!folderApi) {
      say("This browser cannot give the page a folder of yours: it lacks the File System Access API. " +
          "Use a current Chromium-based browser (Chrome, Edge, Opera, Brave), or try the demo on the bundled examples.", "warning");
    } else {
      element("folder-name").textContent = state.folder ? state.folder.name : "none chosen";
    }
  }

  // ---- The user's folder --------------------------------------------------

  function deniedText(name) {
    return "The browser did not allow this page to read and write the folder" + (name ? " «" + name + "»" : "") +
      ". Choose the folder again and allow the page to view and edit its files.";
  }

  async function chooseFolder() {
    try {
      state.folder = await window.showDirectoryPicker({ id: "vusk-drive-c", mode: "readwrite" });
      say("");
    } catch (error) {
      if (error.name === "AbortError") say("No folder was chosen.");
      else say(deniedText(), "error");
    }
    showMode();
  }

  // Asks again where the permission lapsed (a page opened afresh); false
  // when the user or the browser refused it.
  async function folderPermitted(folder) {
    const mode = { mode: "readwrite" };
    try {
      if ((await folder.queryPermission(mode)) === "granted") return true;
      return (await folder.requestPermission(mode)) === "granted";
    } catch (error) {
      return false;
    }
  }

  // Every file and directory below folder, paths relative to it ("hvq/mac").
  async function readFolder(folder, prefix, into) {
    for await (const [name, handle] of folder.entries()) {
      const path = prefix ? prefix + "/" + name : name;
      if (handle.kind === "directory") {
        into.directories.push(path);
        await readFolder(handle, path, into);
      } else {
        const file = await handle.getFile();
        into.files.push({ path, bytes: new Uint8Array(await file.arrayBuffer()) });
      }
    }
    return into;
  }

  // The shallowest directory that holds HVQ.CFG (any case), else the root.
  function directoryOfHvqCfg(files) {
    const found = files.map((path) => path.split("/"))
      .filter((parts) => parts[parts.length - 1].toUpperCase() === "HVQ.CFG")
      .map((parts) => parts.slice(0, -1).join("/"))
      .sort((a, b) => a.split("/").length - b.split("/").length || a.localeCompare(b));
    return found.length > 0 ? found[0] : "";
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

  // The arguments field split at blanks; a blank between double quotes
  // belongs to the argument, the quotes do not: -L"c:\my logs\x.log".
  function splitArguments(text) {
    const found = text.match(/(?:[^\s"]+|"[^"]*")+/g) || [];
    return found.map((argument) => argument.replace(/"/g, ""));
  }

  function subfolderOf(text) {
    return text.replace(/\\/g, "/").split("/").filter((p) => p !== "" && p !== ".").join("/");
  }

  // A directory of the drive named case-insensitively, as DOS would find it.
  function findDirectory(directories, wanted) {
    if (wanted === "") return "";
    const exact = directories.find((d) => d === wanted);
    return exact !== undefined ? exact : directories.find((d) => d.toUpperCase() === wanted.toUpperCase());
  }

  // A save the program is completing: the temporary file from is about to
  // replace to (hosts/web/write_back.cpp). A file of the picked folder
  // is first written there; false when that failed, and the save fails.
  async function completeSave(from, to) {
    const run = state.run;
    const path = run.FS.lookupPath(to, { parent: true }).path + "/" + to.split("/").pop();
    if (!path.startsWith(run.drive + "/")) return true;  // Outside drive C:, in the page only.
    const record = { name: path.slice(run.drive.length + 1), bytes: new Uint8Array(0), saved: false, status: "" };
    state.written.push(record);
    try {
      record.bytes = run.FS.readFile(from);
      if (run.folder !== null) await writeBack(run.folder, record.name, record.bytes);
      Object.assign(record, { saved: true, status: run.folder === null ? "kept in the page" : "written back" });
      return true;
    } catch (error) {
      record.status = "NOT saved: " + error.message + "; the old file is unchanged";
      return false;
    }
  }

  // Runs before the program starts: the environment it finds and, for a
  // picked folder, its files on the drive.
  function fillDrive(module, drive, contents) {
    Object.assign(module.ENV, { VUSK_DRIVE_C: drive, LANG: "C.UTF-8" });
    if (contents === null) return;
    module.FS.mkdir(drive);
    for (const path of contents.directories) module.FS.mkdir(drive + "/" + path);
    for (const file of contents.files) module.FS.writeFile(drive + "/" + file.path, file.bytes);
  }

  // Every directory and file below drive, as paths relative to it ("hvq/mac").
  function driveListing(FS, drive) {
    const listing = { directories: [], files: [] };
    const walk = (relative) => {
      for (const name of FS.readdir(relative ? drive + "/" + relative : drive)) {
        if (name === "." || name === "..") continue;
        const path = relative ? relative + "/" + name : name;
        if (FS.isDir(FS.stat(drive + "/" + path).mode)) {
          listing.directories.push(path);
          walk(path);
        } else {
          listing.files.push(path);
        }
      }
    };
    walk("");
    return listing;
  }

  function showResult(code) {
    element("exit").textContent = "The program ended with exit code " + code + ".";
    const list = element("written");
    list.replaceChildren();
    for (const file of state.written) {
      const item = document.createElement("li");
      const link = document.createElement("a");
      link.textContent = file.name;
      link.download = file.name.split("/").pop();
      link.href = URL.createObjectURL(new Blob([file.bytes]));
      item.append(link, " (" + file.bytes.length + " bytes): " + file.status);
      if (!file.saved) item.className = "error";
      list.append(item);
    }
    if (state.written.length === 0) list.append(Object.assign(document.createElement("li"), { textContent: "No file was written." }));
    element("result").hidden = false;
  }

  function ended(code) {
    keyboard.accepting = false;
    state.exitCode = code;
    startable(true);
    showResult(code);
  }

  // The folder's files, or null when the run cannot start (said why).
  async function folderContents() {
    if (!folderApi) {
      showMode();
      return null;
    }
    if (state.folder === null) {
      say("Choose the folder first: the one your PC-98 emulator mounts as drive C:.", "warning");
      return null;
    }
    if (!(await folderPermitted(state.folder))) {
      say(deniedText(state.folder.name), "error");
      return null;
    }
    say("Reading the folder «" + state.folder.name + "»…");
    try {
      return await readFolder(state.folder, "", { directories: [], files: [] });
    } catch (error) {
      say(error.name === "NotAllowedError" || error.name === "SecurityError" ? deniedText(state.folder.name)
        : "The folder could not be read: " + error.message, "error");
      return null;
    }
  }

  function startable(can) {
    state.running = !can;
    element("start").disabled = !can;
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
    const contents = demo ? null : await folderContents();
    if (!demo && contents === null) {
      startable(true);
      return;
    }
    const drive = demo ? demoDrive : folderDrive;
    const module = await createVusk({
      page: device,
      noInitialRun: true,
      preRun: [(m) => fillDrive(m, drive, contents)],
      print: (text) => term.write(text + "\r\n"),
      printErr: (text) => term.write(text + "\r\n"),
      onExit: ended,
      onAbort: () => {
        say("The program failed inside the page.", "error");
        ended(1);
      },
    });
    const asked = subfolderOf(element("subfolder").value);
    const listing = driveListing(module.FS, drive);
    const directory = asked === "" ? directoryOfHvqCfg(listing.files) : findDirectory(listing.directories, asked);
    if (directory === undefined) {
      say("The folder has no subfolder «" + asked + "».", "error");
      startable(true);
      return;
    }
    module.FS.chdir(directory === "" ? drive : drive + "/" + directory);
    state.run = { FS: module.FS, drive, folder: demo ? null : state.folder };
    say(demo ? "Demo: the program runs on the bundled examples; nothing is written to your disk." : "");
    Object.assign(state, { exitCode: null, written: [] });
    element("result").hidden = true;
    keyboard.chunks = [];
    term.reset();
    term.focus();
    module.callMain(splitArguments(element("arguments").value));
  }

  // ---- The form -----------------------------------------------------------

  // 80 columns as wide as the window allows, between 10 and 20 pixels.
  function fitFont() {
    const context = document.createElement("canvas").getContext("2d");
    context.font = "100px " + term.options.fontFamily;
    const columnPerPixel = context.measureText("0123456789").width / 10 / 100;
    const width = element("terminal").parentElement.clientWidth - 16;
    const size = Math.max(10, Math.min(20, Math.floor(width / 80 / columnPerPixel)));
    if (term.options.fontSize !== size) term.options.fontSize = size;
  }

  // The program ends by throwing Emscripten's ExitStatus, which escapes
  // from a resumed wait as an error of the page; its exit code has been
  // taken by then.
  const isExit = (thrown) => thrown && thrown.name === "ExitStatus";
  window.addEventListener("error", (event) => { if (isExit(event.error)) event.preventDefault(); });
  window.addEventListener("unhandledrejection", (event) => { if (isExit(event.reason)) event.preventDefault(); });

  element("folder-button").addEventListener("click", chooseFolder);
  element("run").addEventListener("submit", (event) => {
    event.preventDefault();
    start();
  });
  window.addEventListener("hashchange", () => {
    showMode();
    if (isDemo()) start();
  });
  window.addEventListener("resize", fitFont);
  fitFont();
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
    files: () => state.written.filter((f) => f.saved).map((f) => ({ name: f.name, bytes: f.bytes })),
    exitCode: () => state.exitCode,
  };
})();
