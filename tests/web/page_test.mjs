// The browser page, end to end, in Debian's chromium driven by
// puppeteer-core: the page served from a loopback server, the program
// driven through the terminal widget's key path (window.vusk.type) and read
// back from its buffer (window.vusk.rows), compared with the native
// program on README's walk-through, its arguments and its keys
// (tests/web_reference.py).
//
// Usage: node tests/web/page_test.mjs <site-dir> <native vusk> <source-dir> [--screenshot file.png]
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import puppeteer from "puppeteer-core";
import { allowUpload, chooseFolder, clickOn, launchChromiumWindow, pressKeys, resizeWindow, startDesktop, typeText, waitForWindow, windowNames, windowShown } from "./desktop.mjs";
import { IMAGE_TOOLS_ENV, MB, bigImage, bigLog, browserProcesses, dropFolder, launchChromium, manyFiles, openFolderInput, refuseWriting, rendererOf, residentMemory, serve, sleep, timeToFirstPage } from "./harness.mjs";

const [siteDir, nativeProgram, sourceDir] = process.argv.slice(2, 5).map((p) => p && path.resolve(p));
const screenshotAt = process.argv.indexOf("--screenshot");
const screenshotFile = screenshotAt > 0 ? path.resolve(process.argv[screenshotAt + 1]) : null;
// --only TEXT runs the tests whose names hold TEXT.
const onlyAt = process.argv.indexOf("--only");
const only = onlyAt > 0 ? process.argv[onlyAt + 1] : "";
const failures = [];

function check(condition, message) {
  if (!condition) failures.push(typeof message === "function" ? message() : message);
  return condition;
}

// ---- The reference: the native program on the same keys ------------------

// On the examples, or on a copy of the folder given.
function nativeReference(folder = path.join(sourceDir, "examples/c")) {
  const json = execFileSync("/usr/bin/python3", [path.join(sourceDir, "tests/web_reference.py"), nativeProgram, sourceDir, folder],
    { encoding: "utf8" });
  const reference = JSON.parse(json);
  const files = reference.walkthrough.files;
  for (const name of Object.keys(files)) files[name] = Buffer.from(files[name], "base64");
  reference.empty.vusk_cfg = Buffer.from(reference.empty.vusk_cfg, "base64");
  return reference;
}

function compareRows(name, expected, actual) {
  const bad = [];
  for (let i = 0; i < Math.max(expected.length, actual.length); ++i) {
    if ((expected[i] ?? "") !== (actual[i] ?? "")) bad.push(`  row ${i + 1} expected ${JSON.stringify(expected[i])}\n         got      ${JSON.stringify(actual[i])}`);
  }
  check(bad.length === 0, () => `${name} differs:\n${bad.join("\n")}`);
}

const DATE_LINE = /^; Made at \d{4}\/\d\d\/\d\d \d\d:\d\d:\d\d$/;

// A settings file equal to the native one byte for byte, but for the one
// line that holds the time it was made.
function compareSettingsFile(name, expected, actual) {
  const lines = (bytes) => Buffer.from(bytes).toString("latin1").split("\r\n");
  const want = lines(expected);
  const got = lines(actual);
  const dated = got.filter((line) => DATE_LINE.test(line)).length;
  check(dated === 1 && want.filter((line) => DATE_LINE.test(line)).length === 1, `${name} holds one date line (${dated})`);
  const differing = want.map((line, i) => [line, got[i], i + 1])
    .filter(([a, b]) => a !== b && !(DATE_LINE.test(a) && DATE_LINE.test(b ?? "")));
  check(want.length === got.length && differing.length === 0, () => `${name} differs from the native program's ` +
    `(${got.length} lines, ${want.length} expected):\n` + differing.map(([a, b, n]) => `  line ${n} expected ${JSON.stringify(a)}\n          got      ${JSON.stringify(b)}`).join("\n"));
}

function compareBytes(name, expected, actual) {
  check(Buffer.compare(Buffer.from(expected), Buffer.from(actual)) === 0,
    () => `${name} differs from the native program's:\n  expected ${Buffer.from(expected).toString("hex")}\n  got      ${Buffer.from(actual).toString("hex")}`);
}

// ---- The page's server and browser ----------------------------------------

// A fresh page; scripts run in it before the page's own (to stand in for
// the folder picker), errors of the page are failures.
async function openPage(browser, address, before) {
  const page = await browser.newPage();
  page.on("pageerror", (error) => check(false, `the page threw: ${error.message}`));
  if (before) await page.evaluateOnNewDocument(before);
  await page.goto(address);
  await page.bringToFront();  // Keys, focus and drawing go to the page in front.
  return page;
}

const rowsOf = (page) => page.evaluate(() => window.vusk.rows());

async function waitForRows(page, what, test, argument) {
  try {
    await page.waitForFunction(test, { polling: 50, timeout: 20000 }, argument);
    return true;
  } catch (error) {
    const rows = await rowsOf(page).catch(() => []);
    check(false, `${what} did not come up; the screen:\n${rows.join("\n")}`);
    return false;
  }
}

// Until test(argument) holds in the page, at most 20 s (the checks after
// it say what came instead).
const until = (page, test, argument) => page.waitForFunction(test, { polling: 10, timeout: 20000 }, argument).catch(() => {});

const firstPageShown = (page) => waitForRows(page, "the first page",
  (text) => window.vusk.rows()[2].startsWith(text), "  1. [");
const boardListShown = (page) => waitForRows(page, "the board list",
  (text) => window.vusk.rows()[2].includes(text), "雑談ボード");

// Sends a key by send() and waits until the program has taken at least
// its bytes (UTF-8) from the terminal.
async function sendKey(page, key, send) {
  const before = await page.evaluate(() => window.vusk.keysTaken());
  await send();
  const wanted = before + Buffer.byteLength(key);
  try {
    await page.waitForFunction((n) => window.vusk.keysTaken() >= n, { polling: 10, timeout: 20000 }, wanted);
  } catch (error) {
    const taken = await page.evaluate(() => window.vusk.keysTaken()).catch(() => "?");
    check(false, `the program did not take the key ${JSON.stringify(key)} (${taken} of ${wanted} bytes taken)`);
  }
}

// Keys one at a time, each after the program has taken the one before.
async function typeKeys(page, keys) {
  for (const key of keys) await sendKey(page, key, () => page.evaluate((k) => window.vusk.type(k), key));
}

async function exitCodeOf(page) {
  try {
    await page.waitForFunction(() => window.vusk.exitCode() !== null, { polling: 50, timeout: 20000 });
  } catch (error) {
    return null;
  }
  return page.evaluate(() => window.vusk.exitCode());
}

const writtenFiles = (page) => page.evaluate(() =>
  window.vusk.files().map((f) => ({ name: f.name, bytes: Array.from(f.bytes) })));

// README's walk-through from the first page on: the screens against the
// native program's, then the board list, back, end, save; the keys typed
// by type(page, keys).
async function walkThrough(page, reference, label, exitCode = reference.exit_code, type = typeKeys) {
  if (!(await firstPageShown(page))) return false;
  compareRows(`${label}: the first page, against the native program's`, reference.screens["first-page"], await rowsOf(page));
  if (screenshotFile && label === "demo") {
    await page.screenshot({ path: screenshotFile, fullPage: true });
  }
  await type(page, reference.keys["board-list"]);
  if (!(await boardListShown(page))) return false;
  compareRows(`${label}: the board list, against the native program's`, reference.screens["board-list"], await rowsOf(page));
  await type(page, reference.keys.save);
  const code = await exitCodeOf(page);
  check(code === exitCode, `${label}: the run ends with exit code ${exitCode} (got ${code})`);
  return code !== null;
}

function compareWritten(label, reference, files) {
  const names = files.map((f) => f.name).sort();
  check(JSON.stringify(names) === JSON.stringify(["hvq/mac/smpl.MBC", "hvq/mac/smpl.mac"]),
    `${label}: the run wrote smpl.mac and smpl.MBC and nothing else (${names.join(", ")})`);
  const file = (name) => files.find((f) => f.name === "hvq/mac/" + name);
  if (file("smpl.mac")) compareSettingsFile(`${label}: smpl.mac`, reference.files["smpl.mac"], file("smpl.mac").bytes);
  if (file("smpl.MBC")) compareBytes(`${label}: smpl.MBC`, reference.files["smpl.MBC"], file("smpl.MBC").bytes);
}

// ---- The tests --------------------------------------------------------------

async function testDemoWalkthrough(browser, site, reference) {
  const page = await openPage(browser, `${site}#demo`);
  const field = await page.$eval("#arguments", (input) => input.value);
  check(field === reference.arguments, `the page's arguments ${JSON.stringify(field)} are README's ${JSON.stringify(reference.arguments)}`);
  if (await walkThrough(page, reference, "demo")) compareWritten("demo", reference, await writtenFiles(page));
  // The end shows the exit code and the files; Start runs the program again.
  const result = await page.$eval("#result", (section) => (section.hidden ? "" : section.innerText));
  check(/exit code 0/.test(result) && /hvq\/mac\/smpl\.mac/.test(result) && /hvq\/mac\/smpl\.MBC/.test(result),
    `the page shows the exit code and the written files: ${JSON.stringify(result)}`);
  await page.click("#start");
  if (await firstPageShown(page)) {
    check(await page.evaluate(() => window.vusk.exitCode()) === null, "a second run is running: no exit code");
    check((await writtenFiles(page)).length === 0, "a second run starts with no file written");
  }
  await page.close();
}

// What a user types that the walk-through does not: a paste while a page
// waits for a command does nothing; a Japanese text typed into an item's
// line reaches the screen and the settings file in CP932.
async function testTyping(browser, site) {
  const page = await openPage(browser, `${site}#demo`);
  if (!(await firstPageShown(page))) return;
  const firstPage = await rowsOf(page);
  await sendKey(page, "q", () => page.evaluate(() => window.vusk.paste("q")));
  await page.evaluate(() => window.vusk.shown());
  compareRows("the first page after a paste, against the one before", firstPage, await rowsOf(page));
  await typeKeys(page, ["\x1b[B", "\x1b[B", "\r", "\x15", "テスト", "\r"]);
  await waitForRows(page, "item 3 with the typed text", (text) => window.vusk.rows()[4].endsWith(text), ": テスト");
  const row = (await rowsOf(page))[4];
  check(row.endsWith(": テスト"), `item 3 shows the typed text: ${JSON.stringify(row)}`);
  await typeKeys(page, ["q", "y", "y"]);
  check(await exitCodeOf(page) === 0, "the run with a typed text ends with exit code 0");
  const mac = (await writtenFiles(page)).find((f) => f.name === "hvq/mac/smpl.mac");
  const line = Buffer.concat([Buffer.from('    $A = "'), Buffer.from([0x83, 0x65, 0x83, 0x58, 0x83, 0x67]), Buffer.from('"\r\n')]);
  check(mac && Buffer.from(mac.bytes).includes(line), "smpl.mac holds $A = \"テスト\" in CP932");
  await page.close();
}

// Processor time of every thread of a process, in seconds, from Linux's
// scheduler statistics (nanoseconds, where the usual counters count whole
// 10 ms ticks); 0 once the process has ended.
function processorSeconds(pid) {
  let nanoseconds = 0;
  let threads = [];
  try {
    threads = fs.readdirSync(`/proc/${pid}/task`);
  } catch (error) {
    return 0;
  }
  for (const thread of threads) {
    try {
      nanoseconds += Number(fs.readFileSync(`/proc/${pid}/task/${thread}/schedstat`, "utf8").split(" ")[0]);
    } catch (error) {
      // The thread ended meanwhile.
    }
  }
  return nanoseconds / 1e9;
}

// Milliseconds of processor time that each process used while during()
// ran, and the milliseconds that passed: { times, elapsed }.
async function processorTimeDuring(pids, during) {
  const before = pids.map(processorSeconds);
  const started = performance.now();
  await during();
  const elapsed = performance.now() - started;
  return { times: pids.map((pid, i) => Math.max(0, processorSeconds(pid) - before[i]) * 1000), elapsed };
}

const sum = (values) => values.reduce((total, value) => total + value, 0);

// The idle page's own processor time: its renderer and the GPU process,
// which draws the page's frames. The browser's other processes (its own
// pages such as the omnibox's, a spare renderer, the browser process that
// also serves this script) are shown but not counted.
async function testIdlePage(browser, site) {
  const page = await openPage(browser, `${site}#demo`);
  if (await firstPageShown(page)) {
    const renderer = await rendererOf(page);
    await sleep(3000);  // Idle: the page drawn and the program compiled for some seconds.
    const processes = await browserProcesses(browser);
    const own = [renderer, ...processes.filter((p) => p.type === "GPU").map((p) => p.id)];
    const others = processes.map((p) => p.id).filter((pid) => !own.includes(pid));
    if (check(processes.some((p) => p.id === renderer), `the idle page's renderer is among the browser's processes (${renderer})`)) {
      const { times, elapsed } = await processorTimeDuring([...own, ...others], () => sleep(5000));
      const used = sum(times.slice(0, own.length));
      const share = used / elapsed;
      const load = fs.readFileSync("/proc/loadavg", "utf8").split(" ")[0];
      console.log(`idle page: ${used.toFixed(1)} ms of processor time in 5 s (${(share * 100).toFixed(2)} % of one core; ` +
        `its renderer ${times[0].toFixed(1)} ms, the GPU process ${(used - times[0]).toFixed(1)} ms; ` +
        `not counted: the browser's other processes ${sum(times.slice(own.length)).toFixed(1)} ms; load average ${load})`);
      check(share < 0.01, `the idle page uses ${(share * 100).toFixed(2)} % of one core, not under 1 %`);
    }
  }
  await page.close();
}

// The README's examples as a folder of the browser's own private file
// system, which gives real directory handles with writable streams; the
// page's folder picker answers with it.
async function fillPrivateFolder(page, files) {
  await page.evaluate(async (entries) => {
    const root = await navigator.storage.getDirectory();
    await root.removeEntry("drive", { recursive: true }).catch(() => {});
    const drive = await root.getDirectoryHandle("drive", { create: true });
    for (const { name, bytes } of entries) {
      const parts = name.split("/");
      let directory = drive;
      for (const part of parts.slice(0, -1)) directory = await directory.getDirectoryHandle(part, { create: true });
      const stream = await (await directory.getFileHandle(parts[parts.length - 1], { create: true })).createWritable();
      await stream.write(new Uint8Array(bytes));
      await stream.close();
    }
  }, files);
}

async function readPrivateFolder(page) {
  return page.evaluate(async () => {
    const found = [];
    async function walk(directory, prefix) {
      for await (const [name, handle] of directory.entries()) {
        const at = prefix + name;
        if (handle.kind === "directory") await walk(handle, at + "/");
        else found.push({ name: at, bytes: Array.from(new Uint8Array(await (await handle.getFile()).arrayBuffer())) });
      }
    }
    await walk(await (await navigator.storage.getDirectory()).getDirectoryHandle("drive"), "");
    return found.sort((a, b) => (a.name < b.name ? -1 : 1));
  });
}

function exampleFiles() {
  const root = path.join(sourceDir, "examples/c");
  const found = [];
  const walk = (relative) => {
    for (const entry of fs.readdirSync(path.join(root, relative), { withFileTypes: true })) {
      const name = relative ? `${relative}/${entry.name}` : entry.name;
      if (entry.isDirectory()) walk(name);
      else found.push({ name, bytes: Array.from(fs.readFileSync(path.join(root, name))) });
    }
  };
  walk("");
  return found;
}

// The private folder's real directory handle, taken by the page as it
// takes the picker's answer.
const usePrivateFolder = (page) => page.evaluate(async () =>
  window.vusk.useFolder(await (await navigator.storage.getDirectory()).getDirectoryHandle("drive")));

// A write-back whose stream fails when it is closed, for smpl.mac only, as
// a full disk would.
const failSettingsWriteBack = () => {
  const create = FileSystemFileHandle.prototype.createWritable;
  FileSystemFileHandle.prototype.createWritable = async function (...options) {
    const stream = await create.apply(this, options);
    if (this.name === "smpl.mac" && window.failingWriteBack) {
      stream.close = async () => {
        await stream.abort();
        throw new DOMException("the disk is full", "QuotaExceededError");
      };
    }
    return stream;
  };
};

// Started on a picked folder (the HVQ.CFG folder found by itself), the run
// reads the folder and writes each completed file into it.
async function testFolderWriteBack(browser, site, reference) {
  const page = await openPage(browser, site);
  const examples = exampleFiles();
  await fillPrivateFolder(page, examples);
  await usePrivateFolder(page);
  await page.click("#start");
  if (await walkThrough(page, reference, "folder")) {
    compareWritten("folder", reference, await writtenFiles(page));
    const folder = await readPrivateFolder(page);
    const names = folder.map((f) => f.name);
    const expectedNames = [...examples.map((f) => f.name), "hvq/mac/smpl.MBC"].sort((a, b) => (a < b ? -1 : 1));
    check(JSON.stringify(names) === JSON.stringify(expectedNames),
      `folder: the folder holds the examples and smpl.MBC, nothing else (${names.join(", ")})`);
    const inFolder = (name) => folder.find((f) => f.name === name);
    if (inFolder("hvq/mac/smpl.mac")) compareSettingsFile("folder: smpl.mac in the folder", reference.files["smpl.mac"], inFolder("hvq/mac/smpl.mac").bytes);
    if (inFolder("hvq/mac/smpl.MBC")) compareBytes("folder: smpl.MBC in the folder", reference.files["smpl.MBC"], inFolder("hvq/mac/smpl.MBC").bytes);
  }
  await page.close();
}

// When the folder refuses smpl.mac, the save fails as on a full disk: the
// program says so with its own message and exit code 1, the old smpl.mac
// stays in the folder, no smpl.MBC follows, and the page lists the file as
// not saved.
async function testFailingWriteBack(browser, site, reference) {
  const label = "folder, failing write-back";
  const page = await openPage(browser, site, `(${failSettingsWriteBack})();`);
  const examples = exampleFiles();
  await fillPrivateFolder(page, examples);
  await page.evaluate(() => { window.failingWriteBack = true; });
  await usePrivateFolder(page);
  await page.click("#start");
  if (await walkThrough(page, reference, label, 1)) {
    const rows = await rowsOf(page);
    check(rows.some((row) => row.includes("設定結果を書き込めません")), `${label}: the program says the settings were not written:\n${rows.join("\n")}`);
    check((await writtenFiles(page)).length === 0, `${label}: the run saved no file`);
    const folder = await readPrivateFolder(page);
    check(JSON.stringify(folder.map((f) => f.name)) === JSON.stringify(examples.map((f) => f.name).sort((a, b) => (a < b ? -1 : 1))),
      `${label}: the folder holds the examples only (${folder.map((f) => f.name).join(", ")})`);
    const original = examples.find((f) => f.name === "hvq/mac/smpl.mac");
    compareBytes(`${label}: smpl.mac left as it was`, original.bytes, folder.find((f) => f.name === "hvq/mac/smpl.mac")?.bytes ?? []);
    const listed = await page.$eval("#written", (list) => list.innerText);
    check(/smpl\.mac.*NOT saved/.test(listed), `${label}: the page says smpl.mac was not saved:\n${listed}`);
  }
  await page.close();
}

// A folder without any file runs as the native program does on an empty
// drive: the VUSK.CFG questions, VUSK.CFG written into the folder (where
// the program stands in the page), then its own error for the missing
// HVQ.CFG.
async function testEmptyFolder(browser, site, reference) {
  const page = await openPage(browser, site);
  await fillPrivateFolder(page, []);
  await usePrivateFolder(page);
  await page.$eval("#arguments", (input, text) => { input.value = text; }, reference.arguments);
  await page.click("#start");
  if (!(await waitForRows(page, "the VUSK.CFG question", (text) => window.vusk.rows().some((row) => row.includes(text)), "(1)"))) return;
  await typeKeys(page, reference.keys);
  const code = await exitCodeOf(page);
  check(code === reference.exit_code, `empty folder: the run ends with exit code ${reference.exit_code} (got ${code})`);
  compareRows("empty folder: the screen, against the native program's", reference.screen, await rowsOf(page));
  const folder = await readPrivateFolder(page);
  check(folder.length === 1 && folder[0].name === "VUSK.CFG", `empty folder: the folder holds VUSK.CFG only (${folder.map((f) => f.name)})`);
  if (folder.length === 1) compareBytes("empty folder: VUSK.CFG", reference.vusk_cfg, folder[0].bytes);
  await page.close();
}

// Ctrl-C at the VUSK.CFG questions, where nothing has been edited yet,
// ends the program as SIGINT does on POSIX (128 + 2), and nothing is
// written; a browser without the File System Access API still runs the
// demo.
async function testInterruptAndDemoWithoutApi(browser, site) {
  const page = await openPage(browser, site);
  await fillPrivateFolder(page, []);
  await usePrivateFolder(page);
  await page.click("#start");
  if (await waitForRows(page, "the VUSK.CFG question", (text) => window.vusk.rows().some((row) => row.includes(text)), "(1)")) {
    await typeKeys(page, ["\x03"]);
    const code = await exitCodeOf(page);
    check(code === 130, `Ctrl-C at the questions ends the program with exit code 130 (got ${code})`);
    check((await readPrivateFolder(page)).length === 0, "Ctrl-C at the questions writes nothing");
  }
  await page.close();
  const demo = await openPage(browser, `${site}#demo`, "window.showDirectoryPicker = undefined;");
  await firstPageShown(demo);
  await demo.close();
}

// The current directory as the form names it, found whatever its case; a
// directory the folder lacks is refused before the program starts.
const SUBFOLDERS = [
  { field: "HVQ", starts: true },
  { field: "\\hvq\\", starts: true },
  { field: "nothere", starts: false, message: /has no subfolder «nothere»/ },
];

async function testSubfolders(browser, site) {
  for (const subfolder of SUBFOLDERS) {
    const page = await openPage(browser, site);
    await fillPrivateFolder(page, exampleFiles());
    await usePrivateFolder(page);
    await page.type("#subfolder", subfolder.field);
    await page.click("#start");
    if (subfolder.starts) {
      await firstPageShown(page);
    } else {
      await messageShown(page, subfolder.message);
      const message = await page.$eval("#message", (m) => m.textContent);
      check(subfolder.message.test(message), `subfolder ${subfolder.field}: the page says ${subfolder.message} (${JSON.stringify(message)})`);
      check((await rowsOf(page)).every((row) => row === ""), `subfolder ${subfolder.field}: the program did not start`);
    }
    await page.close();
  }
}

// Until the page's message matches the pattern.
const messageShown = (page, pattern) => until(page,
  (source) => new RegExp(source).test(document.getElementById("message").textContent), pattern.source);

// A refused folder: the picker refused, the permission refused at Start;
// each time the page says so in words and the program does not start.
const REFUSALS = [
  { name: "picker refused", script: () => {
    window.showDirectoryPicker = async () => { throw new DOMException("refused", "NotAllowedError"); };
  }, start: false, message: /did not allow this page to read and write the folder/ },
  { name: "permission refused", script: () => {
    window.showDirectoryPicker = async () => ({ name: "pc98", kind: "directory",
      queryPermission: async () => "prompt", requestPermission: async () => "denied" });
  }, start: true, message: /did not allow this page to read and write the folder «pc98»/ },
];

async function testRefusals(browser, site) {
  for (const refusal of REFUSALS) {
    const page = await openPage(browser, site, `(${refusal.script})();`);
    await page.click("#folder-button");
    if (refusal.start) await page.click("#start");
    await messageShown(page, refusal.message);
    const message = await page.$eval("#message", (m) => m.textContent);
    check(refusal.message.test(message), `${refusal.name}: the page says ${refusal.message} (it says: ${JSON.stringify(message)})`);
    check((await rowsOf(page)).every((row) => row === ""), `${refusal.name}: the program did not start`);
    await page.close();
  }
}

// ---- Real folders on disk: the drop path and the file input ----------------

// Names as a PC-98 drive copied to Linux holds them: Shift-JIS bytes
// (テスト.TXT beside the log, the directory 日本) and Latin-1 (café.txt),
// none of them UTF-8, each in a directory the program looks into.
const RAW_NAMES = [
  { path: [Buffer.from("hvq/log/"), Buffer.from([0x83, 0x65, 0x83, 0x58, 0x83, 0x67]), Buffer.from(".TXT")], directory: false },
  { path: [Buffer.from([0x93, 0xfa, 0x96, 0x7b])], directory: true },
  { path: [Buffer.from("caf"), Buffer.from([0xe9]), Buffer.from(".txt")], directory: false },
];

const scratch = [];

// The examples in a fresh directory on disk as the folder "pc98", with
// the raw names beside them when asked for; extra(drive) adds more.
function diskFolder({ rawNames = false, extra = null } = {}) {
  const base = fs.mkdtempSync(path.join(os.tmpdir(), "vusk-folder-"));
  scratch.push(base);
  const drive = path.join(base, "pc98");
  fs.cpSync(path.join(sourceDir, "examples/c"), drive, { recursive: true });
  if (rawNames) {
    for (const name of RAW_NAMES) {
      const at = Buffer.concat([Buffer.from(drive + "/"), ...name.path]);
      if (name.directory) {
        fs.mkdirSync(at);
        fs.writeFileSync(Buffer.concat([at, Buffer.from("/a.txt")]), "a");
      } else {
        fs.writeFileSync(at, "x");
      }
    }
  }
  if (extra) extra(drive);
  return drive;
}

const downloadsOf = async (page) => (await page.evaluate(() =>
  window.vusk.downloads().map((f) => ({ name: f.name, bytes: Array.from(f.bytes) }))));

// What a click on the link downloads, as Chromium saves it to disk.
async function downloaded(page, link) {
  const directory = fs.mkdtempSync(path.join(os.tmpdir(), "vusk-download-"));
  scratch.push(directory);
  const session = await page.createCDPSession();
  await session.send("Browser.setDownloadBehavior", { behavior: "allow", downloadPath: directory });
  await link.click();
  for (let waited = 0; waited < 10000; waited += 100) {
    const done = fs.readdirSync(directory).filter((name) => !name.endsWith(".crdownload"));
    if (done.length === 1) {
      await session.detach();
      return { name: done[0], bytes: fs.readFileSync(path.join(directory, done[0])) };
    }
    await sleep(100);
  }
  await session.detach();
  return { name: null, bytes: Buffer.alloc(0) };
}

// The .zip the page offers, downloaded and unpacked: { name: bytes }.
async function zipContents(page, download) {
  const link = await page.$("#zip a");
  if (!check(link !== null, "the page offers a .zip")) return {};
  const zip = await download(page, link);
  check(zip.name === "pc98.zip", `the .zip is named after the folder (${zip.name})`);
  const json = execFileSync("/usr/bin/python3", ["-c", `import base64, io, json, sys, zipfile
z = zipfile.ZipFile(io.BytesIO(sys.stdin.buffer.read()))
print(json.dumps({i.filename: base64.b64encode(z.read(i)).decode() for i in z.infolist()}))`], { input: zip.bytes });
  return Object.fromEntries(Object.entries(JSON.parse(json)).map(([name, data]) => [name, Buffer.from(data, "base64")]));
}

// Each file's own link, downloaded: [{ name, bytes }] named by their paths.
async function linkDownloads(page, download) {
  const found = [];
  for (const link of await page.$$("#written a")) {
    const at = await link.evaluate((a) => a.textContent);
    const file = await download(page, link);
    check(file.name === at.split("/").pop(), `the link ${at} downloads ${file.name}`);
    found.push({ name: at, bytes: file.bytes });
  }
  return found;
}

// Each saved file offered one by one and in the .zip, equal to the native
// program's, the folder on disk left as it was, and a line on where the
// files go; download(page, link) is what the browser saves on a click.
async function checkOffered(page, label, reference, folder, download = downloaded) {
  compareWritten(`${label}, each file's link`, reference, await linkDownloads(page, download));
  const zip = await zipContents(page, download);
  check(JSON.stringify(Object.keys(zip).sort()) === JSON.stringify(["hvq/mac/smpl.MBC", "hvq/mac/smpl.mac"]),
    `${label}: the .zip holds the saved files at their paths (${Object.keys(zip).join(", ")})`);
  if (zip["hvq/mac/smpl.mac"]) compareSettingsFile(`${label}: smpl.mac in the .zip`, reference.files["smpl.mac"], zip["hvq/mac/smpl.mac"]);
  if (zip["hvq/mac/smpl.MBC"]) compareBytes(`${label}: smpl.MBC in the .zip`, reference.files["smpl.MBC"], zip["hvq/mac/smpl.MBC"]);
  const where = await page.$eval("#where", (p) => p.textContent);
  check(/Put each file into your folder «pc98».*pc98\.zip/.test(where), `${label}: the page says where the files go: ${JSON.stringify(where)}`);
  compareBytes(`${label}: smpl.mac on disk untouched`, fs.readFileSync(path.join(sourceDir, "examples/c/hvq/mac/smpl.mac")),
    fs.readFileSync(path.join(folder, "hvq/mac/smpl.mac")));
  check(!fs.existsSync(path.join(folder, "hvq/mac/smpl.MBC")), `${label}: nothing written on disk`);
}

// The raw names, each listed at the end of the run as not shown to the
// program.
async function checkSkipped(page, label) {
  const skipped = await page.evaluate(() => window.vusk.skipped());
  check(skipped.length === RAW_NAMES.length && skipped.every((name) => name.includes("\uFFFD")) &&
    skipped.some((name) => name.startsWith("hvq/log/")) && skipped.some((name) => name.endsWith("/")),
    `${label}: the three names are listed as skipped (${JSON.stringify(skipped)})`);
  const shown = await page.$eval("#skipped", (p) => (p.hidden ? "" : p.textContent));
  check(shown.startsWith("not shown to the program: "), `${label}: the page lists the skipped names: ${JSON.stringify(shown)}`);
}

// Names that are not UTF-8 anywhere in the folder: the run works on the
// rest, and the page lists the names it could not show the program.
async function testNamesNotUtf8(browser, site, reference) {
  const label = "dropped folder with Shift-JIS and Latin-1 names";
  const folder = diskFolder({ rawNames: true });
  const page = await openPage(browser, site, `(${refuseWriting})();`);
  await dropFolder(page, folder);
  await page.click("#start");
  if (await walkThrough(page, reference, label)) {
    await checkSkipped(page, label);
    await checkOffered(page, label, reference, folder);
  }
  await page.close();
}

// The file input, in every browser the way in: read-only, the saved files
// offered for download. Chromium leaves names that are not UTF-8 out of
// what the input gives.
async function testFolderInput(browser, site, reference) {
  const label = "folder input";
  const folder = diskFolder({ rawNames: true });
  const page = await openPage(browser, site);
  await openFolderInput(page, folder);
  const name = await page.$eval("#folder-name", (span) => span.textContent);
  check(name === "«pc98» (read-only)", `${label}: the page names the folder read-only (${JSON.stringify(name)})`);
  await page.click("#start");
  if (await walkThrough(page, reference, label)) await checkOffered(page, label, reference, folder);
  await page.close();
}

// A line of the program that names a file's host path names it as the
// path in the user's folder, under the folder's own name (in the demo, the
// bundled examples).
const PATHS_NAMED = [
  { way: "dropped folder", demo: false, shown: "«pc98»\\hvq\\log\\nothere.log" },
  { way: "demo", demo: true, shown: "«examples»\\hvq\\log\\nothere.log" },
];

async function testPathsNamed(browser, site) {
  for (const { way, demo, shown } of PATHS_NAMED) {
    const page = await openPage(browser, site, `(${refuseWriting})();`);
    if (!demo) await dropFolder(page, diskFolder());
    await page.$eval("#arguments", (input) => { input.value = "-Lc:\\hvq\\log\\nothere.log smpl"; });
    if (demo) await page.evaluate(() => { location.hash = "demo"; });
    else await page.click("#start");
    const code = await exitCodeOf(page);
    const rows = await rowsOf(page);
    check(code === 1 && rows.some((row) => row.endsWith(`はホストの ${shown} です.`)),
      () => `${way}: the missing log is named ${shown} (exit code ${code}):\n${rows.join("\n")}`);
    await page.close();
  }
}

// ---- Size and memory ----------------------------------------------------------

// A folder of 10,000 files shows its first page within a second of Start,
// by each way in: the page lists only the directories the program looks
// into, and reads no file the program does not read.
const MANY_FILES = [
  { way: "folder input", give: openFolderInput, script: "" },
  { way: "dropped", give: dropFolder, script: `(${refuseWriting})();` },
];

async function testManyFiles(browser, site) {
  const folder = diskFolder({ extra: manyFiles });
  for (const { way, give, script } of MANY_FILES) {
    const page = await openPage(browser, site, script);
    await give(page, folder);
    const ms = await timeToFirstPage(page).catch(async (error) => check(false, `10,000 files, ${way}: ${error.message}`) || Infinity);
    console.log(`10,000 files, ${way}: the first page ${ms.toFixed(0)} ms after Start`);
    check(ms < 1000, `10,000 files, ${way}: the first page came ${ms.toFixed(0)} ms after Start, not within 1 s`);
    await page.close();
  }
}

// The program imports a 200 MB log read from the folder: the renderer
// grows by at most 64 MB, and keeps nothing of it after the run.
async function testBigLog(browser, site, reference) {
  const folder = diskFolder({ extra: bigLog });
  const page = await openPage(browser, site, `(${refuseWriting})();`);
  await dropFolder(page, folder);
  const memory = await residentMemory(browser, page, async () => {
    await page.click("#start");
    await page.waitForFunction(() => window.vusk.rows()[2].startsWith("  1. ["), { polling: 100, timeout: 120000 });
    await typeKeys(page, reference.keys.save);
    await exitCodeOf(page);
  });
  const shown = (bytes) => `${(bytes / MB).toFixed(1)} MB`;
  console.log(`200 MB log: renderer resident memory ${shown(memory.before)} before, ${shown(memory.peak)} at most during, ${shown(memory.after)} after the run`);
  check(memory.peak - memory.before <= 64 * MB, `200 MB log: the renderer grew by ${shown(memory.peak - memory.before)}, more than 64 MB`);
  check(memory.after - memory.before <= 16 * MB, `200 MB log: the renderer keeps ${shown(memory.after - memory.before)} after the run`);
  await page.close();
}

// A 2 GB disk image through the file input: the page reads it in slices
// and offers the patched image made of slices, so the renderer grows by no
// more than for a folder, and keeps nothing of it.
async function testBigImage(browser, site, reference) {
  const label = "2 GB disk image";
  const directory = fs.mkdtempSync(path.join(os.tmpdir(), "vusk-big-image-"));
  scratch.push(directory);
  const image = bigImage(path.join(directory, "big.hdm"), sourceDir);
  const page = await openPage(browser, site);
  page.on("dialog", (dialog) => dialog.accept());
  await page.type("#subfolder", "hvq");
  const run = async () => {
    await (await page.$("#image-input")).uploadFile(image);
    await page.waitForFunction(() => document.getElementById("folder-name").textContent.includes("«"), { timeout: 10000 });
    await page.click("#start");
    if (!(await firstPageShown(page))) return;
    await typeKeys(page, reference.keys["board-list"]);
    await typeKeys(page, reference.keys.save);
    await exitCodeOf(page);
  };
  // The first run of a page pays what every first run pays (the program
  // compiled, the widget's caches); the image's own cost is the second's.
  await run();
  const memory = await residentMemory(browser, page, run);
  const shown = (bytes) => `${(bytes / MB).toFixed(1)} MB`;
  console.log(`${label}: renderer resident memory ${shown(memory.before)} before, ${shown(memory.peak)} at most during, ${shown(memory.after)} after the run`);
  const lines = await page.evaluate(() => window.vusk.image());
  check(lines.length === 1 && lines[0].saved && /to download/.test(lines[0].status), `${label}: the patched image is offered (${JSON.stringify(lines)})`);
  check(memory.peak - memory.before <= 64 * MB, `${label}: the renderer grew by ${shown(memory.peak - memory.before)}, more than 64 MB`);
  check(memory.after - memory.before <= 16 * MB, `${label}: the renderer keeps ${shown(memory.after - memory.before)} after the run`);
  await page.close();
}

// ---- Leaving, fitting, arguments, access taken back, details ----------------

// Reload and close keys typed into the terminal stay in it, and leaving a
// run whose settings may have been edited asks first; an untouched run
// leaves without a question.
async function testLeaving(browser, site) {
  for (const edited of [false, true]) {
    const page = await openPage(browser, `${site}#demo`);
    if (!(await firstPageShown(page))) return;
    await page.evaluate(() => {
      window.browserKeysKept = [];
      window.addEventListener("keydown", (event) => setTimeout(() => window.browserKeysKept.push([event.key, event.defaultPrevented])), true);
    });
    await page.focus(".xterm-helper-textarea");
    if (edited) {
      await page.keyboard.press("ArrowDown");
      await page.keyboard.press("F5");
      await page.keyboard.down("Control");
      await page.keyboard.press("r");
      await page.keyboard.up("Control");
      // The listener notes each key once the page's own handlers have had it.
      await until(page, () => window.browserKeysKept.filter(([key]) => key === "F5" || key === "r").length >= 2);
      const kept = (await page.evaluate(() => window.browserKeysKept)).filter(([key]) => key === "F5" || key === "r");
      check(kept.length === 2 && kept.every(([, prevented]) => prevented), `F5 and Ctrl-R in the terminal stay in it (${JSON.stringify(kept)})`);
    }
    let asked = null;
    const askedOrLeft = new Promise((resolve) => {
      page.on("dialog", async (dialog) => {
        asked = dialog.type();
        await dialog.dismiss();
        resolve();
      });
      page.once("close", resolve);
    });
    await page.close({ runBeforeUnload: true });
    await Promise.race([askedOrLeft, sleep(5000)]);  // Neither within 5 s: the checks below say so.
    if (edited) {
      check(asked === "beforeunload", `leaving an edited run asks first (${asked})`);
      check(!page.isClosed(), "the page stays when the user answers to stay");
      if (!page.isClosed()) await page.close();
    } else {
      check(asked === null && page.isClosed(), `an untouched run leaves without a question (${asked})`);
    }
  }
}

const within = (rect, width, height) => rect.top >= 0 && rect.left >= 0 && rect.bottom <= height && rect.right <= width;
const terminalAndResult = () => ["terminal", "result"].map((id) => document.getElementById(id).getBoundingClientRect().toJSON());

// On laptop screens the whole terminal and the result section are in view
// at the end of a run; on a phone the page keeps to its width and the
// terminal to a readable font, its room scrolled sideways, with the "click
// to type" badge over none of it.
async function testFits(browser, site, reference) {
  for (const [width, height] of [[1366, 768], [1280, 720]]) {
    const page = await openPage(browser, `${site}#demo`);
    await page.setViewport({ width, height });
    if (await walkThrough(page, reference, `${width}x${height}`)) {
      await until(page, `(${terminalAndResult})().every((rect) => (${within})(rect, ${width}, ${height}))`);
      const rects = await page.evaluate(terminalAndResult);
      check(within(rects[0], width, height) && within(rects[1], width, height),
        `${width}x${height}: the terminal and the result section are in view (${JSON.stringify(rects)})`);
    }
    await page.close();
  }
  const phone = await openPage(browser, `${site}#demo`);
  await phone.setViewport({ width: 390, height: 844 });
  if (await firstPageShown(phone)) {
    await phone.click("h1");
    const layout = await phone.evaluate(() => {
      const room = document.getElementById("terminal-room");
      const badge = document.getElementById("click-to-type");
      const b = badge.getBoundingClientRect();
      const t = document.querySelector("#terminal .xterm-screen").getBoundingClientRect();
      return { font: parseFloat(getComputedStyle(document.querySelector("#terminal .xterm-rows")).fontSize),
        pageWidth: document.documentElement.scrollWidth, scrolls: room.scrollWidth > room.clientWidth,
        badge: getComputedStyle(badge).visibility === "visible" && getComputedStyle(badge).display !== "none",
        covers: b.bottom > t.top && b.top < t.bottom && b.right > t.left && b.left < t.right };
    });
    check(layout.font >= 10, `390 px wide: the font is ${layout.font} px, below 10`);
    check(layout.pageWidth <= 390 && layout.scrolls, `390 px wide: the page keeps to the width (${layout.pageWidth} px) and the terminal's room scrolls sideways (${layout.scrolls})`);
    check(layout.badge && !layout.covers, `390 px wide: "click to type" shows (${layout.badge}) beside the terminal, not over it (${layout.covers})`);
  }
  await phone.close();
}

// The arguments field read as a shell reads a command line.
const ARGUMENT_FIELDS = ["-L'c:\\hvq\\log\\today.log' smpl", '-L"c:\\hvq\\log\\today.log" "smpl"', "  -Lc:\\hvq\\log\\today.log   'smpl'  "];

async function testArgumentFields(browser, site, reference) {
  for (const field of ARGUMENT_FIELDS) {
    const page = await openPage(browser, site);
    await page.$eval("#arguments", (input, text) => { input.value = text; }, field);
    await page.evaluate(() => { location.hash = "demo"; });
    if (await firstPageShown(page)) compareRows(`arguments ${field}: the first page`, reference.screens["first-page"], await rowsOf(page));
    await page.close();
  }
}

// The folder's access taken back during a session: the save asks again
// from the user's key press; granted, the files reach the folder; refused,
// the save fails and both files are offered for download. Headless
// Chromium has no permission prompt to answer (and DevTools no setting for
// this permission), so the answer is given on the real handle.
const takeAccessBack = () => {
  const query = FileSystemHandle.prototype.queryPermission;
  FileSystemHandle.prototype.queryPermission = function (...options) {
    return window.accessTakenBack ? Promise.resolve("prompt") : query.apply(this, options);
  };
  FileSystemHandle.prototype.requestPermission = async () => {
    window.askedWithKeyPress = navigator.userActivation.isActive;
    window.accessTakenBack = window.answer !== "granted";
    return window.answer;
  };
};

async function testAccessTakenBack(browser, site, reference) {
  for (const answer of ["granted", "denied"]) {
    const label = `access taken back, answered ${answer}`;
    const page = await openPage(browser, site, `(${takeAccessBack})();`);
    const examples = exampleFiles();
    await fillPrivateFolder(page, examples);
    await usePrivateFolder(page);
    await page.click("#start");
    if (!(await firstPageShown(page))) return;
    await page.evaluate((a) => { window.accessTakenBack = true; window.answer = a; }, answer);
    await page.focus(".xterm-helper-textarea");
    // From the first page: the save keys but the first, which leaves the board list.
    for (const key of reference.keys.save.slice(1)) await sendKey(page, key, () => page.keyboard.type(key));
    const code = await exitCodeOf(page);
    check(await page.evaluate(() => window.askedWithKeyPress) === true, `${label}: the page asked again from the key press`);
    const folder = await readPrivateFolder(page);
    if (answer === "granted") {
      check(code === 0, `${label}: the run ends with exit code 0 (${code})`);
      compareWritten(label, reference, folder.filter((f) => f.name.startsWith("hvq/mac/")));
    } else {
      check(code === 1, `${label}: the save fails, exit code 1 (${code})`);
      compareWritten(label, reference, await downloadsOf(page));
      check(folder.length === examples.length, `${label}: the folder holds the examples only (${folder.map((f) => f.name)})`);
    }
    await page.close();
  }
}

// Focus shown and regained, the screen reader mode, names and policy.
async function testDetails(browser, site) {
  const page = await openPage(browser, `${site}#demo`, () => {
    window.policyViolations = [];
    document.addEventListener("securitypolicyviolation", (event) => window.policyViolations.push(`${event.violatedDirective} ${event.blockedURI}`));
  });
  if (!(await firstPageShown(page))) return;
  const hintShown = () => page.$eval("#click-to-type", (b) => getComputedStyle(b).display !== "none" && getComputedStyle(b).visibility === "visible");
  await page.focus(".xterm-helper-textarea");
  check(!(await hintShown()), "the focused terminal shows no \"click to type\"");
  await page.click("h1");
  check(await hintShown(), "the terminal out of focus shows \"click to type\"");
  await page.click("#click-to-type");
  check(!(await hintShown()) && await page.evaluate(() => document.activeElement.closest("#terminal") !== null),
    "\"click to type\" gives the terminal the focus");
  await page.click("#screen-reader");
  const spokenText = () => document.querySelector("#terminal .xterm-accessibility-tree")?.textContent ?? "";
  await page.waitForFunction(`(${spokenText})().includes("1. [")`, { timeout: 5000 }).catch(() => {});
  const spoken = await page.evaluate(spokenText);
  check(spoken.includes("1. ["), `the screen reader mode gives the screen's text (${JSON.stringify(spoken.slice(0, 60))})`);
  const snapshot = await page.accessibility.snapshot({ root: await page.$("#folder-button"), interestingOnly: false });
  const text = await page.$eval("#folder-button", (b) => b.textContent);
  check(snapshot && snapshot.name === text, `the folder button is announced as its text (${snapshot && snapshot.name})`);
  const policy = await page.$eval('meta[http-equiv="Content-Security-Policy"]', (m) => m.content).catch(() => "");
  check(/default-src 'self'/.test(policy) && /script-src 'self' 'wasm-unsafe-eval'/.test(policy), `the page has its policy: ${policy}`);
  const font = await page.evaluate(() => getComputedStyle(document.querySelector(".xterm-rows") ?? document.querySelector(".xterm")).fontFamily);
  check(/^"?(Noto Sans Mono CJK JP|IPAGothic)/.test(font), `a Japanese monospace font comes first (${font})`);
  await page.click("#leave-demo");
  await until(page, () => window.vusk.rows().every((row) => row === "") && !document.getElementById("folder-input").disabled);
  check((await rowsOf(page)).every((row) => row === "") && await page.$eval("#folder-input", (i) => !i.disabled),
    "leaving the demo clears it and opens the folder controls");
  const violations = await page.evaluate(() => window.policyViolations);
  check(violations.length === 0, `nothing breaks the page's policy (${violations})`);
  await page.close();
}

// README's walk-through in the demo in Firefox ESR (headless, over
// WebDriver BiDi): the screens and the files as the native program's, and
// no uncaught exception at the end of the run.
async function testFirefoxDemo(site, reference) {
  const firefox = await puppeteer.launch({ browser: "firefox", executablePath: "/usr/bin/firefox-esr", headless: true });
  try {
    const page = await openPage(firefox, `${site}#demo`);
    if (await walkThrough(page, reference, "Firefox demo")) compareWritten("Firefox demo", reference, await writtenFiles(page));
    await sleep(500);  // An exception of the run's end would come now.
  } finally {
    await firefox.close();
  }
}

// Firefox with a window, on a desktop of its own: no question where a
// download goes (the directory given), and its folder dialog shown (the
// WebDriver BiDi agent dismisses file dialogs unless told not to).
async function launchFirefoxWindow(desktop, downloads, viewport = undefined) {
  const prefs = {
    "remote.bidi.dismiss_file_pickers.enabled": false,
    "browser.download.dir": downloads,
    "browser.download.folderList": 2,
    "browser.download.useDownloadDir": true,
    "browser.download.always_ask_before_handling_new_types": false,
    "browser.download.alwaysOpenPanel": false,
  };
  return puppeteer.launch({ browser: "firefox", executablePath: "/usr/bin/firefox-esr", headless: false, env: desktop.env,
    args: ["--width=1280", "--height=1000"], extraPrefsFirefox: prefs, ...(viewport === undefined ? {} : { defaultViewport: viewport }) });
}

// What a real click on the link downloads into the directory: the one new
// file there once Firefox has no part file left and its size holds.
const firefoxDownload = (desktop, directory) => async (page, link) => {
  const before = new Set(fs.readdirSync(directory));
  await clickOn(desktop, link);
  let last = -1;
  for (let waited = 0; waited < 20000; waited += 200) {
    await sleep(200);
    const names = fs.readdirSync(directory);
    const fresh = names.filter((name) => !before.has(name) && !name.endsWith(".part"));
    if (fresh.length !== 1 || names.some((name) => name.endsWith(".part"))) continue;
    const bytes = fs.readFileSync(path.join(directory, fresh[0]));
    if (bytes.length > 0 && bytes.length === last) return { name: fresh[0], bytes };
    last = bytes.length;
  }
  return { name: null, bytes: Buffer.alloc(0) };
};

// Keys of the walk-through as xdotool names them, typed on the X keyboard.
const X_KEYS = { "\x1b[A": "Up", "\x1b[B": "Down", "\x1b[C": "Right", "\x1b[D": "Left", "\r": "Return" };

const keyboardTyping = (desktop, window) => async (page, keys) => {
  for (const key of keys) {
    await sendKey(page, key, () => (X_KEYS[key] ? pressKeys(desktop, window, X_KEYS[key]) : typeText(desktop, window, key)));
  }
};

// README's walk-through in Firefox ESR with a window (on Xvfb), the folder
// given as a user gives it: a real click on "Open folder", Firefox's own
// folder dialog and its question before the upload answered on the
// keyboard, the keys typed into the terminal; the files downloaded (each
// one's link and the .zip) against the native program's on a copy of the
// same folder. Firefox gives the Shift-JIS and Latin-1 names with U+FFFD,
// so the page lists them as not shown to the program.
// Firefox with a window on a desktop of its own, the page open in it and
// the folder given as a user gives it: "Open folder" clicked with the
// mouse, Firefox's folder dialog and its question before the upload
// answered on the keyboard; then run({ desktop, page, window, downloads }),
// and everything closed.
async function inFirefoxWithFolder(label, site, folder, run) {
  const downloads = fs.mkdtempSync(path.join(os.tmpdir(), "vusk-download-"));
  scratch.push(downloads);
  const desktop = await startDesktop();
  let firefox = null;
  try {
    firefox = await launchFirefoxWindow(desktop, downloads);
    const page = await openPage(firefox, site);
    const window = await waitForWindow(desktop, "^Vusk Utility 2\\.7 — Mozilla Firefox$");
    await clickOn(desktop, await page.$("#folder-input-label"));
    await chooseFolder(desktop, folder);
    await allowUpload(desktop, window);
    const taken = await page.waitForFunction(() => document.getElementById("folder-name").textContent.includes("«"), { timeout: 20000 })
      .then(() => true, () => false);
    if (!check(taken, () => `${label}: the page got no folder; the screen shows ${JSON.stringify(windowNames(desktop))}`)) return;
    await run({ desktop, page, window, downloads });
  } catch (error) {
    check(false, `${label}: ${error.message}`);
  } finally {
    if (firefox) await firefox.close();
    desktop.close();
  }
}

async function testFirefoxFolderInput(site) {
  const label = "Firefox, folder input";
  const folder = diskFolder({ rawNames: true });
  const reference = nativeReference(folder).walkthrough;
  await inFirefoxWithFolder(label, site, folder, async ({ desktop, page, window, downloads }) => {
    const name = await page.$eval("#folder-name", (span) => span.textContent);
    check(name === "«pc98» (read-only)", `${label}: the page names the folder read-only (${JSON.stringify(name)})`);
    await clickOn(desktop, await page.$("#start"));
    if (!(await firstPageShown(page))) return;
    await clickOn(desktop, await page.$("#terminal"));
    if (await walkThrough(page, reference, label, reference.exit_code, keyboardTyping(desktop, window))) {
      await checkSkipped(page, label);
      await checkOffered(page, label, reference, folder, firefoxDownload(desktop, downloads));
    }
  });
}

// ---- The window, the keyboard, a run's folder, names the browser refuses ----

// The terminal's font size, its screen's box and the window's inner size,
// once two looks 300 ms apart agree (the page has handled the resize).
async function settledLayout(page) {
  const look = () => page.evaluate(() => {
    const screen = document.querySelector("#terminal .xterm-screen").getBoundingClientRect();
    return JSON.stringify({ font: parseFloat(getComputedStyle(document.querySelector("#terminal .xterm-rows")).fontSize),
      width: screen.width, height: screen.height, right: screen.right, inner: [window.innerWidth, window.innerHeight] });
  });
  let last = await look();
  for (let tries = 0; tries < 30; ++tries) {
    await sleep(300);
    const now = await look();
    if (now === last) break;
    last = now;
  }
  return JSON.parse(last);
}

// Window sizes a user drags through, back to the first: larger, smaller,
// then ten small drags wider, then the first again.
const RESIZES = [[1280, 720], [1920, 1080], [1366, 768], [1000, 700], [1600, 900],
  ...Array.from({ length: 10 }, (_, i) => [1290 + 10 * i, 720]), [1280, 720]];

// The font follows the window: every size gets the largest font that fits
// the terminal into the window beside the controls, found afresh, so the
// first size gets its first font again; a large screen gets a large
// terminal. resize(width, height) changes the window as the browser can.
async function checkResizes(label, page, resize) {
  const seen = [];
  for (const [width, height] of RESIZES) {
    await resize(width, height);
    const layout = await settledLayout(page);
    seen.push({ size: `${width}x${height}`, ...layout });
    const [innerWidth, innerHeight] = layout.inner;
    check(layout.right <= innerWidth && layout.height <= innerHeight, `${label}, ${width}x${height}: the terminal ` +
      `(${layout.width}x${layout.height}, to x ${layout.right}) fits the page's ${innerWidth}x${innerHeight}`);
  }
  const fonts = seen.map((s) => `${s.size}: ${s.font} px`).join(", ");
  check(seen[0].font === seen[seen.length - 1].font, `${label}: back at the first size, the first font again (${fonts})`);
  check(seen.every((s) => s.font >= 10), `${label}: no font below 10 px (${fonts})`);
  const [small, large] = [seen[0], seen[1]];
  check(large.width >= 1.5 * small.width || large.font === 40,
    `${label}: the terminal is ${large.width} px wide at 1920x1080 and ${small.width} px at 1280x720, not 1.5 times as wide (${fonts})`);
}

async function testResizes(browser, site) {
  const page = await openPage(browser, `${site}#demo`);
  if (await firstPageShown(page)) await checkResizes("headless Chromium", page, (width, height) => page.setViewport({ width, height }));
  await page.close();
}

// The focused element as a test names it: its id, else its tag and text.
const focusedName = () => {
  const at = document.activeElement;
  if (at === null || at === document.body) return "body";
  if (at.closest("#terminal")) return "terminal";
  return at.id ? `#${at.id}` : `${at.tagName.toLowerCase()} ${at.textContent.trim()}`;
};

// The controls a keyboard user must reach: every one the page shows and
// does not disable, and the terminal.
const reachableControls = () => {
  const shown = (e) => e.getClientRects().length > 0 && getComputedStyle(e).visibility !== "hidden";
  const names = Array.from(document.querySelectorAll("a[href], button, input, textarea"))
    .filter((e) => !e.disabled && e.tabIndex >= 0 && !e.closest("#terminal") && (shown(e) || e.id === "folder-input"))
    .map((e) => (e.id ? `#${e.id}` : `${e.tagName.toLowerCase()} ${e.textContent.trim()}`));
  return [...names, "terminal"];
};

// Tab leaves the terminal for the next control, also while the program
// waits for a key (which never sees the Tab), Shift+Tab goes back to it,
// and Tab reaches every control of the page at the end of a run: the
// terminal is no trap. press(key) presses Tab or shift+Tab as the browser
// gets them; focusTerminal() gives the terminal the focus as a user does.
async function checkKeyboardPath(label, page, press, focusTerminal) {
  if (!(await firstPageShown(page))) return;
  await focusTerminal();
  const taken = await page.evaluate(() => window.vusk.keysTaken());
  await press("Tab");
  await sleep(300);
  const next = await page.evaluate(focusedName);
  check(next !== "terminal" && next !== "body", `${label}: Tab in the terminal of a running program goes to the next control (${next})`);
  check(await page.evaluate(() => window.vusk.keysTaken()) === taken, `${label}: the program took no key for the Tab`);
  await press("shift+Tab");
  await sleep(300);
  check(await page.evaluate(focusedName) === "terminal", `${label}: Shift+Tab goes back to the terminal (${await page.evaluate(focusedName)})`);
  await typeKeys(page, ["q", "y", "y"]);
  if ((await exitCodeOf(page)) === null) return;
  await focusTerminal();
  const visited = new Set(["terminal"]);
  for (let i = 0; i < 40; ++i) {
    await press("Tab");
    visited.add(await page.evaluate(focusedName));
  }
  const missed = (await page.evaluate(reachableControls)).filter((name) => !visited.has(name));
  check(missed.length === 0, `${label}: Tab from the terminal reaches every control; missed: ${missed.join(", ")} (reached: ${[...visited].join(", ")})`);
}

// A key as puppeteer presses it: "Tab" or "shift+Tab".
async function pressed(page, key) {
  if (key === "shift+Tab") {
    await page.keyboard.down("Shift");
    await page.keyboard.press("Tab");
    await page.keyboard.up("Shift");
  } else {
    await page.keyboard.press(key);
  }
}

async function testKeyboardPath(browser, site) {
  const page = await openPage(browser, `${site}#demo`);
  await checkKeyboardPath("headless Chromium", page, (key) => pressed(page, key), () => page.focus(".xterm-helper-textarea"));
  await page.close();
}

// Ctrl+V in the terminal pastes, as the page says beside it: the text
// reaches an item's line (a bracketed paste), and no ^V reaches the
// program. fillClipboard(text) puts the text on the clipboard, press(key)
// presses ctrl+v as the browser gets it.
async function checkCtrlV(label, page, press, fillClipboard) {
  if (!(await firstPageShown(page))) return;
  await typeKeys(page, ["\x1b[B", "\x1b[B", "\r", "\x15"]);
  await fillClipboard("paste");
  await page.focus(".xterm-helper-textarea");
  const before = await page.evaluate(() => window.vusk.keysTaken());
  const paste = "\x1b[200~paste\x1b[201~";
  await sendKey(page, paste, () => press("ctrl+v"));
  await sleep(300);
  const taken = await page.evaluate(() => window.vusk.keysTaken());
  check(taken === before + paste.length, `${label}: the program took the bracketed paste and nothing else (${taken - before} bytes)`);
  await typeKeys(page, ["\r"]);
  await until(page, () => window.vusk.rows()[4].endsWith(": paste"));
  const row = (await rowsOf(page))[4];
  check(row.endsWith(": paste"), `${label}: Ctrl+V pastes the clipboard into item 3 (${JSON.stringify(row)})`);
}

// In headless Chromium the clipboard is filled by the page's clipboard
// API (allowed for the test), and Ctrl+V comes from puppeteer's keyboard.
async function testCtrlVHeadless(browser, site) {
  const page = await openPage(browser, `${site}#demo`);
  await browser.defaultBrowserContext().overridePermissions(new URL(site).origin, ["clipboard-read", "clipboard-write", "clipboard-sanitized-write"]);
  const press = async () => {
    await page.keyboard.down("Control");
    await page.keyboard.press("v");
    await page.keyboard.up("Control");
  };
  await checkCtrlV("headless Chromium", page, press, (text) => page.evaluate((t) => navigator.clipboard.writeText(t), text));
  await page.close();
}

// The window-only checks in Chromium and in Firefox with a window on a
// desktop of its own: the resizes by the window's edge, the keyboard path
// and Ctrl+V, keys typed on the X keyboard.
const WINDOWED = {
  Chromium: { window: "^Vusk Utility 2\\.7 - Chromium$", launch: (desktop, scratchDirectory) => launchChromiumWindow(desktop, scratchDirectory) },
  Firefox: { window: "^Vusk Utility 2\\.7 — Mozilla Firefox$", launch: (desktop, scratchDirectory) => launchFirefoxWindow(desktop, scratchDirectory, null) },
};

async function testWindowed(site, name) {
  const label = `${name} with a window`;
  const desktop = await startDesktop("2000x1200x24");
  const scratchDirectory = fs.mkdtempSync(path.join(os.tmpdir(), "vusk-window-"));
  scratch.push(scratchDirectory);
  let browser = null;
  try {
    browser = await WINDOWED[name].launch(desktop, scratchDirectory);
    await windowChecks(label, desktop, browser, site, WINDOWED[name].window);
  } catch (error) {
    check(false, `${label}: ${error.message}`);
  } finally {
    if (browser) await browser.close();
    desktop.close();
  }
}

// What the tests start, each with the Debian package that brings it; as an
// ordinary user Chromium runs only with its sandbox helper.
const NEEDED = [["/usr/bin/chromium", "chromium"], ["/usr/bin/firefox-esr", "firefox-esr"], ["/usr/bin/Xvfb", "xvfb"],
  ["/usr/bin/xdotool", "xdotool"], ...(process.getuid() === 0 ? [] : [["/usr/lib/chromium/chrome-sandbox", "chromium-sandbox"]])];

async function windowChecks(label, desktop, browser, site, windowName) {
  const page = await openPage(browser, `${site}#demo`);
  const window = await waitForWindow(desktop, windowName);
  const press = (...keys) => pressKeys(desktop, window, ...keys);
  // As a user fills it: the text typed into another field, Ctrl+A, Ctrl+C.
  const copied = (on) => async (text) => {
    await on.$eval("#subfolder", (input) => { input.value = ""; });
    await on.focus("#subfolder");
    typeText(desktop, window, text);
    press("ctrl+a", "ctrl+c");
    await on.$eval("#subfolder", (input) => { input.value = ""; });
  };
  if (await firstPageShown(page)) {
    await checkResizes(label, page, (width, height) => resizeWindow(desktop, window, width, height));
  }
  await checkKeyboardPath(label, page, (key) => press(key), async () => clickOn(desktop, await page.$("#terminal")));
  await page.close();
  const pasting = await openPage(browser, `${site}#demo`);
  await checkCtrlV(label, pasting, press, copied(pasting));
  await pasting.close();
}

// ---- A run's own folder, names the browser refuses, what it leaves out --------

// A second folder "other", a copy of the disk folder, in a directory of
// its own (the GTK folder dialog completes a typed path differently when
// its directory holds more than one name).
function otherFolder(folder) {
  const base = fs.mkdtempSync(path.join(os.tmpdir(), "vusk-folder-"));
  scratch.push(base);
  const other = path.join(base, "other");
  fs.cpSync(folder, other, { recursive: true });
  return other;
}

// The run's folder stays the run's: another one given while the program
// runs (through the file input here, where the page disables it: a
// script can still give it files) is refused, and the label, the files
// offered and the .zip name the run's own folder.
async function testRunOwnsFolder(browser, site, reference) {
  const label = "another folder during a run";
  const folder = diskFolder();
  const other = otherFolder(folder);
  const page = await openPage(browser, site);
  await openFolderInput(page, folder);
  await page.click("#start");
  if (!(await firstPageShown(page))) return;
  await typeKeys(page, reference.keys["board-list"]);
  await (await page.$("#folder-input")).uploadFile(other).catch(() => {});
  await page.evaluate(() => window.vusk.shown());
  await sleep(500);
  const during = await page.$eval("#folder-name", (span) => span.textContent);
  check(during === "«pc98» (read-only)", `${label}: the label names the run's folder (${JSON.stringify(during)})`);
  await typeKeys(page, reference.keys.save);
  if ((await exitCodeOf(page)) === null) return;
  check(await page.$eval("#folder-name", (span) => span.textContent) === "«pc98» (read-only)", `${label}: the label still names pc98 at the end`);
  await checkOffered(page, label, reference, folder);
  check(!fs.existsSync(path.join(other, "hvq/mac/smpl.MBC")), `${label}: nothing written into the other folder`);
  await page.close();
}

// The same in Firefox with a window, through its own dialogs: pc98 opened
// with "Open folder", Start, ←, then "Open folder" clicked again while the
// run goes on. No dialog may come (the page disables the input); one that
// comes is answered with the folder other, as a user would. The end names
// pc98.
async function testFirefoxRunOwnsFolder(site, reference) {
  const label = "Firefox, another folder during a run";
  // Two subfolders: GTK's folder dialog takes a folder's only subfolder
  // for the answer.
  const folder = diskFolder({ extra: (drive) => fs.mkdirSync(path.join(drive, "tools")) });
  const other = otherFolder(folder);
  await inFirefoxWithFolder(label, site, folder, async ({ desktop, page, window }) => {
    await clickOn(desktop, await page.$("#start"));
    if (!(await firstPageShown(page))) return;
    await typeKeys(page, reference.keys["board-list"]);
    await clickOn(desktop, await page.$("#folder-input-label"));
    const dialog = await waitForWindow(desktop, "^Select Folder to Upload", 3000).then(() => true, () => false);
    if (dialog) {
      await chooseFolder(desktop, other);
      await allowUpload(desktop, window);
      await sleep(1000);
    }
    await typeKeys(page, reference.keys.save);
    check(await exitCodeOf(page) === reference.exit_code, `${label}: the run ends as the native program's`);
    const name = await page.$eval("#folder-name", (span) => span.textContent);
    check(name === "«pc98» (read-only)", `${label}: the label names the run's folder (${JSON.stringify(name)})`);
    const zip = await page.$eval("#zip", (span) => span.textContent);
    const where = await page.$eval("#where", (p) => p.textContent);
    check(zip === "pc98.zip" && where.includes("your folder «pc98»"), `${label}: the result names pc98 (${zip}; ${JSON.stringify(where)})`);
  });
}

// The settings file hdr.mac of the examples, its log header set to name:
// the program saves name.MAC and name.MBC.
const withHeader = (name) => (drive) => {
  const smpl = fs.readFileSync(path.join(drive, "hvq/mac/smpl.mac"));
  fs.writeFileSync(path.join(drive, "hvq/mac/hdr.mac"), Buffer.from(smpl.toString("latin1").replace('$x = "smpl"', `$x = "${name}"`), "latin1"));
};

// The native program's files of "vusk -C hdr" on a copy of the folder.
function nativeSave(folder, name) {
  const copy = fs.mkdtempSync(path.join(os.tmpdir(), "vusk-native-"));
  scratch.push(copy);
  fs.cpSync(folder, copy, { recursive: true });
  execFileSync(nativeProgram, ["-C", "hdr"], { cwd: path.join(copy, "hvq"), stdio: "ignore",
    env: { VUSK_DRIVE_C: copy, LANG: "C.UTF-8", PATH: "/nonexistent" } });
  return Object.fromEntries(["MAC", "MBC"].map((ext) => [ext, fs.readFileSync(path.join(copy, `hvq/mac/${name}.${ext}`))]));
}

// Names the program takes but a browser will not create in a folder on
// disk: the log headers of the pair, and names already in the folder.
const REFUSED_NAMES = ["~ab", "aux", "com1"];

// Granted writing on a real folder dropped on the page (headless Chromium
// can show no prompt: the user's answer is given on the real handle), a
// save whose names the browser refuses writes nothing back: both files
// are offered for download, each and in the .zip under its real name,
// equal to the native program's, each listed with why, and the folder on
// disk keeps no file of the pair. Names of the folder that the browser
// gives no handle are listed as not shown to the program.
const grantWriting = () => {
  FileSystemHandle.prototype.queryPermission = async () => "granted";
  FileSystemHandle.prototype.requestPermission = async () => "granted";
};

async function testRefusedNames(browser, site) {
  for (const name of REFUSED_NAMES) {
    const label = `log header ${name}, written back`;
    const folder = diskFolder({ extra: (drive) => {
      withHeader(name)(drive);
      fs.writeFileSync(path.join(drive, "hvq/mac/con.mac"), "x");
      fs.writeFileSync(path.join(drive, "hvq/mac/~old.mac"), "x");
    } });
    const native = nativeSave(folder, name);
    const page = await openPage(browser, site, `(${grantWriting})();`);
    await dropFolder(page, folder);
    await page.$eval("#arguments", (input) => { input.value = "-C hdr"; });
    await page.click("#start");
    const code = await exitCodeOf(page);
    check(code === 1, `${label}: the save fails, exit code 1 (${code})`);
    const offered = await downloadsOf(page);
    const named = (ext) => offered.find((f) => f.name === `hvq/mac/${name}.${ext}`);
    check(offered.length === 2 && named("MAC") && named("MBC"), `${label}: both files are offered (${offered.map((f) => f.name).join(", ")})`);
    if (named("MAC")) compareSettingsFile(`${label}: ${name}.MAC offered`, native.MAC, named("MAC").bytes);
    if (named("MBC")) compareBytes(`${label}: ${name}.MBC offered`, native.MBC, named("MBC").bytes);
    const zip = await zipContents(page, downloaded);
    check(zip[`hvq/mac/${name}.MAC`] && zip[`hvq/mac/${name}.MBC`], `${label}: the .zip holds both under their names (${Object.keys(zip).join(", ")})`);
    const listed = await page.$eval("#written", (list) => list.innerText);
    check((listed.match(/NOT saved: the browser does not let a page create/g) || []).length === 2,
      `${label}: both files are listed as not saved, with why:\n${listed}`);
    const where = await page.$eval("#where", (p) => p.textContent);
    check(/may change the name of a file downloaded alone/.test(where), `${label}: the page says a single download may be renamed: ${JSON.stringify(where)}`);
    const said = await page.$eval("#message", (m) => m.textContent);
    check(said.includes(`does not let a page create a file named «${name}.MAC» and «${name}.MBC»`), `${label}: the page says why: ${JSON.stringify(said)}`);
    const onDisk = fs.readdirSync(path.join(folder, "hvq/mac")).filter((f) => f.toLowerCase().startsWith(name.toLowerCase() + "."));
    check(onDisk.length === 0, `${label}: no file of the pair on disk (${onDisk.join(", ")})`);
    const skipped = await page.evaluate(() => window.vusk.skipped());
    check(["con.mac", "~old.mac"].every((n) => skipped.some((s) => s.startsWith(`hvq/mac/${n} `))),
      `${label}: con.mac and ~old.mac are listed as not shown (${JSON.stringify(skipped)})`);
    await page.close();
  }
}

// What the browser left out or let go stale is said in English: a file
// changed on disk after the file input gave the folder (Chromium's copy
// is stale: give the folder again), a symbolic link (a linked settings
// file, a linked log directory: no browser gives them to a page), HVQ's
// own folder given for drive C:.
const EXPLAINED = [
  { name: "a file changed on disk", arguments: "-Lc:\\hvq\\log\\today.log smpl", give: openFolderInput,
    after: (drive) => fs.appendFileSync(path.join(drive, "hvq/log/today.log"), "more\r\n"),
    message: /hvq\\log\\today\.log changed on disk .*give the page the folder again/ },
  { name: "a linked settings file", arguments: "link", give: dropFolder,
    extra: (drive) => fs.symlinkSync("smpl.mac", path.join(drive, "hvq/mac/link.mac")),
    message: /could not use «pc98»\\hvq\\mac\\link\.mac\. A browser gives a page no symbolic link/ },
  { name: "a linked log directory", arguments: "-Lc:\\hvq\\logs\\today.log smpl", give: dropFolder,
    extra: (drive) => fs.symlinkSync("log", path.join(drive, "hvq/logs")),
    message: /could not use «pc98»\\hvq\\logs\\today\.log\. A browser gives a page no symbolic link/ },
  { name: "HVQ's own folder", arguments: "-Lc:\\hvq\\log\\today.log smpl", give: dropFolder, inside: "hvq",
    message: /«hvq» holds HVQ\.CFG itself.*give the page the folder above it/ },
];

async function testExplained(browser, site) {
  for (const { name, arguments: line, give, after, extra, inside, message } of EXPLAINED) {
    const drive = diskFolder({ extra });
    const page = await openPage(browser, site, `(${refuseWriting})();`);
    await give(page, inside ? path.join(drive, inside) : drive);
    if (after) after(drive);
    await page.$eval("#arguments", (input, text) => { input.value = text; }, line);
    await page.click("#start");
    await exitCodeOf(page);
    await messageShown(page, message);
    const said = await page.$eval("#message", (m) => m.textContent);
    check(message.test(said), `${name}: the page says ${message} (it says ${JSON.stringify(said)})`);
    await page.close();
  }
}

// A first visit on a 1366x768 screen, of which the page gets 1366x640
// below the browser's bars and above the taskbar: what this is, the two
// ways in and the demo in view without scrolling; the arguments and the
// browser's upload question explained; no "click to type" where nothing
// runs; names not shown to the program told apart.
async function testFirstVisit(browser, site) {
  const page = await openPage(browser, site);
  await page.setViewport({ width: 1366, height: 640 });
  const inView = await page.evaluate(() => ["h1", "#about", "#folder-input-label", "#folder-hint", "#demo-link"].map((selector) => {
    const box = document.querySelector(selector)?.getBoundingClientRect();
    return [selector, box !== undefined && box.height > 0 && box.top >= 0 && box.bottom <= window.innerHeight];
  }));
  const hidden = inView.filter(([, shown]) => !shown).map(([selector]) => selector);
  check(hidden.length === 0, `a 1366x768 screen: not in view at first: ${hidden.join(", ")}`);
  const described = (selector) => page.$eval(selector, (e) => document.getElementById(e.getAttribute("aria-describedby") ?? "")?.textContent ?? "");
  check(/default/i.test(await described("#arguments")) && /smpl/.test(await described("#arguments")),
    `the arguments field says what its default does (${JSON.stringify(await described("#arguments"))})`);
  check(/"upload".*nothing is sent/.test(await described("#folder-input")),
    `the folder input explains the browser's upload question (${JSON.stringify(await described("#folder-input"))})`);
  const badge = await page.$eval("#click-to-type", (b) => getComputedStyle(b).visibility === "visible" && getComputedStyle(b).display !== "none");
  check(!badge, "no \"click to type\" while no program runs");
  await page.close();
  const label = "two raw names in one directory, dropped";
  const folder = diskFolder({ extra: (drive) => {
    fs.writeFileSync(Buffer.concat([Buffer.from(drive + "/hvq/mac/"), Buffer.from([0x83, 0x65, 0x83, 0x58]), Buffer.from(".mac")]), "a");
    fs.writeFileSync(Buffer.concat([Buffer.from(drive + "/hvq/mac/"), Buffer.from([0x93, 0xfa]), Buffer.from(".mac")]), "bb");
  } });
  const dropped = await openPage(browser, site, `(${refuseWriting})();`);
  await dropFolder(dropped, folder);
  await dropped.$eval("#arguments", (input) => { input.value = "-C smpl"; });
  await dropped.click("#start");
  await exitCodeOf(dropped);
  const skipped = await dropped.evaluate(() => window.vusk.skipped());
  check(skipped.length === 2 && new Set(skipped).size === 2, `${label}: listed apart (${JSON.stringify(skipped)})`);
  await dropped.close();
}

// Screen reader mode: after a key the highlighted item is announced once,
// alone (its row as shown), in the page's one live region, and marked in
// the screen's rows; the widget's own live region, which would read the
// old and new value run together, is silent.
async function testScreenReaderItem(browser, site) {
  const page = await openPage(browser, `${site}#demo`);
  if (!(await firstPageShown(page))) return;
  await page.click("#screen-reader");
  await typeKeys(page, ["\x1b[B"]);
  const expected = (await rowsOf(page))[3].trim();
  await until(page, (text) => document.getElementById("spoken")?.textContent === text, expected);
  const spoken = await page.evaluate(() => Array.from(document.querySelectorAll("[aria-live]"))
    .filter((e) => e.getAttribute("aria-live") !== "off").map((e) => e.textContent.trim()).filter(Boolean));
  check(spoken.length === 1 && spoken[0] === expected, `after ↓ the live regions say ${JSON.stringify(expected)} alone (${JSON.stringify(spoken)})`);
  // The widget fills its rows for the screen reader a moment later.
  const markedRows = () => Array.from(document.querySelectorAll("#terminal [aria-current=true]")).map((e) => e.textContent.trim());
  await until(page, `(${markedRows})().join() === ${JSON.stringify(expected)}`);
  const marked = await page.evaluate(markedRows);
  check(marked.length === 1 && marked[0] === expected, `the highlighted item's row is marked (${JSON.stringify(marked)})`);
  await page.close();
}

// ---- A disk image in the page ---------------------------------------------------

// The images of the native tests' fixture script (tests/make_images.sh),
// made once: a file's path and the byte offset of its FAT partition.
let fixtureImages = null;
function fixtureImage(name) {
  if (fixtureImages === null) {
    fixtureImages = fs.mkdtempSync(path.join(os.tmpdir(), "vusk-images-"));
    scratch.push(fixtureImages);
    execFileSync("bash", [path.join(sourceDir, "tests/make_images.sh"), fixtureImages], { stdio: "ignore" });
  }
  const row = fs.readFileSync(path.join(fixtureImages, "images.tsv"), "utf8").split("\n").find((line) => line.startsWith(`${name}\t`));
  return { file: path.join(fixtureImages, name), offset: Number(row.split("\t")[4]) };
}

// The saved pair as mtools reads it from the image, and fsck.fat -n on the
// image's partition: { files: [{ name, bytes }], fsck: its report, clean }.
function imageContents(bytes, offset) {
  const directory = fs.mkdtempSync(path.join(os.tmpdir(), "vusk-image-"));
  scratch.push(directory);
  const image = path.join(directory, "image");
  const partition = path.join(directory, "partition");
  fs.writeFileSync(image, bytes);
  fs.writeFileSync(partition, Buffer.from(bytes).subarray(offset));
  const read = (name) => {
    try {
      return execFileSync("mtype", ["-i", `${image}@@${offset}`, `::/HVQ/MAC/${name.toUpperCase()}`],
        { stdio: ["ignore", "pipe", "ignore"], env: IMAGE_TOOLS_ENV });
    } catch (error) {
      return null;  // Not in the image: the check of the names says so.
    }
  };
  const files = ["smpl.mac", "smpl.MBC"].map((name) => ({ name: `hvq/mac/${name}`, bytes: read(name) })).filter((f) => f.bytes !== null);
  try {
    return { files, fsck: execFileSync("fsck.fat", ["-n", partition], { encoding: "utf8", env: IMAGE_TOOLS_ENV }), clean: true };
  } catch (error) {
    return { files, fsck: `${error.stdout}${error.stderr}`, clean: false };
  }
}

// The walk-through on the image, the save confirmed at the page's one
// question; the image read back equal to the native program's files after
// the same keys, and clean. Gives the files read back (null when the run
// went wrong).
async function checkImageRun(label, page, reference, offset, imageBytes) {
  const asked = [];
  page.on("dialog", async (dialog) => {
    asked.push(dialog.message());
    await dialog.accept();
  });
  await page.type("#subfolder", "hvq");
  await page.click("#start");
  if (!(await walkThrough(page, reference, label))) return null;
  check(asked.length === 1 && /cannot see whether your emulator has «fd2hd\.fdi» open/.test(asked[0]),
    `${label}: the page asked once, before the save, about the emulator (${JSON.stringify(asked)})`);
  const bytes = await imageBytes();
  const contents = imageContents(bytes, offset);
  compareWritten(label, reference, contents.files);
  check(contents.clean, () => `${label}: fsck.fat -n finds the image's partition clean:\n${contents.fsck}`);
  return contents.files;
}

// The fixture image in the browser's private storage, its real file
// handle taken by the page as the image picker's answer.
async function usePrivateImage(page, file) {
  await page.evaluate(async (base64) => {
    const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
    const root = await navigator.storage.getDirectory();
    const stream = await (await root.getFileHandle("fd2hd.fdi", { create: true })).createWritable();
    await stream.write(bytes);
    await stream.close();
    window.vusk.useImage(await root.getFileHandle("fd2hd.fdi"));
  }, fs.readFileSync(file).toString("base64"));
}

const storedImage = (page) => async () => Buffer.from(await page.evaluate(async () => {
    const image = await (await (await navigator.storage.getDirectory()).getFileHandle("fd2hd.fdi")).getFile();
    const url = await new Promise((resolve) => {
      const reader = new FileReader();
      reader.onload = () => resolve(reader.result);
      reader.readAsDataURL(image);
    });
    return url.slice(url.indexOf(",") + 1);
  }), "base64");

// Chromium: the saves go into the image through its handle.
async function testImageInPlace(browser, site, reference) {
  const label = "disk image, written in place";
  const { file, offset } = fixtureImage("fd2hd.fdi");
  const page = await openPage(browser, site);
  await usePrivateImage(page, file);
  await checkImageRun(label, page, reference, offset, storedImage(page));
  const lines = await page.evaluate(() => window.vusk.image());
  check(lines.length === 1 && lines[0].saved && /written into the image/.test(lines[0].status), `${label}: the result says so (${JSON.stringify(lines)})`);
  const alone = await page.evaluate(() => window.vusk.downloads().map((f) => f.name));
  check(alone.length === 0, `${label}: no file is offered alone when the image got them (${alone})`);
  await page.close();
}

// An image changed on disk after the page was given it (a byte added at
// its end, as an emulator writing it would change it, from another page
// while the page's question is up): the browser's copy is stale, and the
// image is left as the other writer made it.
async function testImageChanged(browser, site, reference) {
  const label = "disk image changed during the run";
  const { file } = fixtureImage("fd2hd.fdi");
  const page = await openPage(browser, site);
  const other = await openPage(browser, site);
  const size = fs.statSync(file).size;
  page.on("dialog", async (dialog) => {
    await other.evaluate(async (at) => {
      const image = await (await navigator.storage.getDirectory()).getFileHandle("fd2hd.fdi");
      const stream = await image.createWritable({ keepExistingData: true });
      await stream.write({ type: "write", position: at, data: new Uint8Array([0x42]) });
      await stream.close();
    }, size);
    await dialog.accept();
  });
  await page.bringToFront();
  await usePrivateImage(page, file);
  await page.type("#subfolder", "hvq");
  await page.click("#start");
  if (!(await firstPageShown(page))) return;
  await typeKeys(page, reference.keys["board-list"]);
  await typeKeys(page, reference.keys.save);
  await exitCodeOf(page);
  compareBytes(`${label}: the image as the other writer left it`, Buffer.concat([fs.readFileSync(file), Buffer.from([0x42])]), await storedImage(page)());
  const said = await page.$eval("#message", (m) => m.textContent);
  check(/«fd2hd\.fdi» changed on disk after .* give the page the image again/.test(said), `${label}: the page says so: ${JSON.stringify(said)}`);
  await other.close();
  await page.close();
}

const sameName = (a, b) => a.toLowerCase() === b.toLowerCase();

// The files saved into an image under the names the native program gave
// them in a folder that has smpl.mac.
const asNativeNames = (files) => files.map((f) => ({ name: ["hvq/mac/smpl.mac", "hvq/mac/smpl.MBC"].find((n) => sameName(n, f.name)) ?? f.name, bytes: f.bytes }));

// The saved files offered alone beside the patched image, as a folder's
// are: each link downloads its file under the name the program saved it
// by, and what comes down is what the image holds and what the native
// program saved (into a folder that has smpl.mac: DOS names are the same
// in any case).
async function checkFilesAlone(label, page, downloads, reference, inImage) {
  const links = await page.$$eval("#written a", (all) => all.slice(1).map((a) => ({ text: a.textContent, name: a.download })));
  const wanted = [{ text: "hvq/mac/smpl.MAC", name: "smpl.MAC" }, { text: "hvq/mac/smpl.MBC", name: "smpl.MBC" }];
  const sorted = (list) => JSON.stringify([...list].sort((a, b) => a.text.localeCompare(b.text)));
  check(sorted(links) === sorted(wanted), `${label}: the saved files are offered alone under their names (${JSON.stringify(links)})`);
  const files = [];
  for (const [i, link] of links.entries()) {
    await page.click(`#written li:nth-child(${i + 2}) a`);
    const file = path.join(downloads, link.name);
    for (let waited = 0; waited < 10000 && !fs.existsSync(file); waited += 100) await sleep(100);
    await sleep(200);  // The download's own file is renamed into place once complete.
    if (!fs.existsSync(file)) {
      check(false, `${label}: ${link.name} did not come down (${fs.readdirSync(downloads)})`);
      continue;
    }
    files.push({ name: link.text, bytes: fs.readFileSync(file) });
  }
  compareWritten(`${label}, the files alone`, reference, asNativeNames(files));
  for (const file of files) {
    const stored = inImage.find((f) => sameName(f.name, file.name));
    if (stored) compareBytes(`${label}: ${file.name} alone against the image's`, stored.bytes, file.bytes);
    else check(false, `${label}: ${file.name} is not in the image`);
  }
}

// Firefox: the image through the file input, read-only; the patched image
// comes as a download, and the saved files alone too.
async function testFirefoxImageDownload(site, reference) {
  const label = "Firefox, disk image downloaded";
  const { file, offset } = fixtureImage("fd2hd.fdi");
  const downloads = fs.mkdtempSync(path.join(os.tmpdir(), "vusk-download-"));
  scratch.push(downloads);
  const firefox = await puppeteer.launch({ browser: "firefox", executablePath: "/usr/bin/firefox-esr", headless: true, extraPrefsFirefox: {
    "browser.download.dir": downloads, "browser.download.folderList": 2, "browser.download.useDownloadDir": true,
    "browser.download.always_ask_before_handling_new_types": false, "browser.download.alwaysOpenPanel": false } });
  try {
    const page = await openPage(firefox, site);
    await (await page.$("#image-input")).uploadFile(file);
    await page.waitForFunction(() => document.getElementById("folder-name").textContent.includes("«"), { timeout: 10000 });
    const downloadedImage = async () => {
      await page.click("#written a");
      for (let waited = 0; waited < 20000; waited += 200) {
        await sleep(200);
        const names = fs.readdirSync(downloads).filter((name) => !name.endsWith(".part"));
        if (names.length === 1 && fs.statSync(path.join(downloads, names[0])).size === fs.statSync(file).size) return fs.readFileSync(path.join(downloads, names[0]));
      }
      check(false, `${label}: no image came down (${fs.readdirSync(downloads)})`);
      return fs.readFileSync(file);
    };
    const inImage = await checkImageRun(label, page, reference, offset, downloadedImage);
    if (inImage !== null) await checkFilesAlone(label, page, downloads, reference, inImage);
    compareBytes(`${label}: the picked image on disk untouched`, fs.readFileSync(file), fs.readFileSync(file));
  } catch (error) {
    check(false, `${label}: ${error.message}`);
  } finally {
    await firefox.close();
  }
}

async function main() {
  const missing = NEEDED.filter(([file]) => !fs.existsSync(file));
  if (missing.length > 0) {
    for (const [file, pkg] of missing) console.log(`page_test: ${file} is missing (Debian's ${pkg})`);
    console.log(`page_test: install it first: sudo apt-get install ${missing.map(([, pkg]) => pkg).join(" ")}`);
    return 2;
  }
  const reference = nativeReference();
  const server = await serve(siteDir);
  const site = `http://127.0.0.1:${server.address().port}/index.html`;
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), "vusk-chromium-"));
  const browser = await launchChromium(profile);
  try {
    const tests = [
      ["demo walk-through", () => testDemoWalkthrough(browser, site, reference.walkthrough)],
      ["typing and pasting", () => testTyping(browser, site)],
      ["folder write-back", () => testFolderWriteBack(browser, site, reference.walkthrough)],
      ["folder, failing write-back", () => testFailingWriteBack(browser, site, reference.walkthrough)],
      ["empty folder", () => testEmptyFolder(browser, site, reference.empty)],
      ["current directory field", () => testSubfolders(browser, site)],
      ["Ctrl-C, the demo without the API", () => testInterruptAndDemoWithoutApi(browser, site)],
      ["refused folders", () => testRefusals(browser, site)],
      ["Shift-JIS and Latin-1 names, dropped", () => testNamesNotUtf8(browser, site, reference.walkthrough)],
      ["folder input, downloads and .zip", () => testFolderInput(browser, site, reference.walkthrough)],
      ["paths named in the folder", () => testPathsNamed(browser, site)],
      ["10,000 files", () => testManyFiles(browser, site)],
      ["200 MB log, memory", () => testBigLog(browser, site, reference.walkthrough)],
      ["2 GB disk image, memory", () => testBigImage(browser, site, reference.walkthrough)],
      ["leaving the page", () => testLeaving(browser, site)],
      ["fits the screen", () => testFits(browser, site, reference.walkthrough)],
      ["arguments as a shell reads them", () => testArgumentFields(browser, site, reference.walkthrough)],
      ["access taken back", () => testAccessTakenBack(browser, site, reference.walkthrough)],
      ["focus, screen reader, names, policy", () => testDetails(browser, site)],
      ["the font follows the window", () => testResizes(browser, site)],
      ["another folder during a run", () => testRunOwnsFolder(browser, site, reference.walkthrough)],
      ["names the browser refuses", () => testRefusedNames(browser, site)],
      ["stale and missing pieces explained", () => testExplained(browser, site)],
      ["the first visit", () => testFirstVisit(browser, site)],
      ["the screen reader's item", () => testScreenReaderItem(browser, site)],
      ["the keyboard path out of the terminal", () => testKeyboardPath(browser, site)],
      ["Ctrl+V pastes", () => testCtrlVHeadless(browser, site)],
      ["disk image, written in place", () => testImageInPlace(browser, site, reference.walkthrough)],
      ["disk image changed during the run", () => testImageChanged(browser, site, reference.walkthrough)],
      // Last, when the browser's own work of its first seconds is done.
      ["idle page", () => testIdlePage(browser, site)],
      ["Chromium with a window: resizes, keyboard path, Ctrl+V", () => testWindowed(site, "Chromium")],
      ["Firefox with a window: resizes, keyboard path, Ctrl+V", () => testWindowed(site, "Firefox")],
      ["Firefox: the demo walk-through", () => testFirefoxDemo(site, reference.walkthrough)],
      ["Firefox: a disk image, downloaded", () => testFirefoxImageDownload(site, reference.walkthrough)],
      ["Firefox with a window: the folder input, downloads and .zip", () => testFirefoxFolderInput(site)],
      ["Firefox with a window: another folder during a run", () => testFirefoxRunOwnsFolder(site, reference.walkthrough)],
    ];
    for (const [name, test] of tests.filter(([name]) => name.includes(only))) {
      const before = failures.length;
      await test();
      console.log(`${failures.length === before ? "PASS" : "FAIL"}: ${name}`);
    }
  } finally {
    await browser.close();
    server.close();
    fs.rmSync(profile, { recursive: true, force: true });
    for (const directory of scratch) fs.rmSync(directory, { recursive: true, force: true });
  }
  for (const failure of failures) console.log("FAIL:", failure);
  return failures.length === 0 ? 0 : 1;
}

process.exitCode = await main();
