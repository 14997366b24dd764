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
import http from "node:http";
import os from "node:os";
import path from "node:path";
import puppeteer from "puppeteer-core";

const [siteDir, nativeProgram, sourceDir] = process.argv.slice(2, 5).map((p) => p && path.resolve(p));
const screenshotAt = process.argv.indexOf("--screenshot");
const screenshotFile = screenshotAt > 0 ? path.resolve(process.argv[screenshotAt + 1]) : null;
const failures = [];

function check(condition, message) {
  if (!condition) failures.push(typeof message === "function" ? message() : message);
  return condition;
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// ---- The reference: the native program on the same keys ------------------

function nativeReference() {
  const json = execFileSync("/usr/bin/python3", [path.join(sourceDir, "tests/web_reference.py"), nativeProgram, sourceDir],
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

const TYPES = { ".html": "text/html; charset=utf-8", ".js": "text/javascript", ".css": "text/css", ".png": "image/png" };

function serve(root) {
  const server = http.createServer((request, response) => {
    const wanted = decodeURIComponent(new URL(request.url, "http://127.0.0.1").pathname);
    const file = path.join(root, path.normalize(wanted));
    if (!file.startsWith(root + path.sep)) {
      response.writeHead(404).end();
      return;
    }
    fs.readFile(file, (error, data) => {
      if (error) response.writeHead(404).end();
      else response.writeHead(200, { "content-type": TYPES[path.extname(file)] || "application/octet-stream" }).end(data);
    });
  });
  return new Promise((resolve) => server.listen(0, "127.0.0.1", () => resolve(server)));
}

async function launchChromium(profile) {
  const args = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
    "--disable-component-update", "--disable-sync", `--user-data-dir=${profile}`, "--window-size=900,800"];
  if (process.getuid() === 0) args.push("--no-sandbox");  // Chromium's sandbox refuses to run as root.
  return puppeteer.launch({ executablePath: "/usr/bin/chromium", headless: false, args, defaultViewport: { width: 900, height: 800 } });
}

// A fresh page; scripts run in it before the page's own (to stand in for
// the folder picker), errors of the page are failures.
async function openPage(browser, address, before) {
  const page = await browser.newPage();
  page.on("pageerror", (error) => check(false, `the page threw: ${error.message}`));
  if (before) await page.evaluateOnNewDocument(before);
  await page.goto(address);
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

const firstPageShown = (page) => waitForRows(page, "the first page",
  (text) => window.vusk.rows()[2].startsWith(text), "  1. [");
const boardListShown = (page) => waitForRows(page, "the board list",
  (text) => window.vusk.rows()[2].includes(text), "雑談ボード");

// Keys one at a time, each after the program has taken the one before.
async function typeKeys(page, keys) {
  for (const key of keys) {
    await page.evaluate((k) => window.vusk.type(k), key);
    await sleep(300);
  }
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
// native program's, then the board list, back, end, save.
async function walkThrough(page, reference, label, exitCode = reference.exit_code) {
  if (!(await firstPageShown(page))) return false;
  compareRows(`${label}: the first page, against the native program's`, reference.screens["first-page"], await rowsOf(page));
  if (screenshotFile && label === "demo") {
    await page.screenshot({ path: screenshotFile, fullPage: true });
  }
  await typeKeys(page, reference.keys["board-list"]);
  if (!(await boardListShown(page))) return false;
  compareRows(`${label}: the board list, against the native program's`, reference.screens["board-list"], await rowsOf(page));
  await typeKeys(page, reference.keys.save);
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
  await page.evaluate(() => window.vusk.paste("q"));
  await sleep(500);
  compareRows("the first page after a paste, against the one before", firstPage, await rowsOf(page));
  await typeKeys(page, ["\x1b[B", "\x1b[B", "\r", "\x15", "テスト", "\r"]);
  const row = (await rowsOf(page))[4];
  check(row.endsWith(": テスト"), `item 3 shows the typed text: ${JSON.stringify(row)}`);
  await typeKeys(page, ["q", "y", "y"]);
  check(await exitCodeOf(page) === 0, "the run with a typed text ends with exit code 0");
  const mac = (await writtenFiles(page)).find((f) => f.name === "hvq/mac/smpl.mac");
  const line = Buffer.concat([Buffer.from('    $A = "'), Buffer.from([0x83, 0x65, 0x83, 0x58, 0x83, 0x67]), Buffer.from('"\r\n')]);
  check(mac && Buffer.from(mac.bytes).includes(line), "smpl.mac holds $A = \"テスト\" in CP932");
  await page.close();
}

// The renderer processes (the pages) of the browser.
async function rendererProcesses(browser) {
  const session = await browser.target().createCDPSession();
  const { processInfo } = await session.send("SystemInfo.getProcessInfo");
  await session.detach();
  return processInfo.filter((p) => p.type === "renderer").map((p) => p.id);
}

// Processor time of every thread of the processes, in seconds, from Linux's
// scheduler statistics (nanoseconds, where the usual counters count whole
// 10 ms ticks).
function processorSeconds(processes) {
  let nanoseconds = 0;
  for (const pid of processes) {
    for (const thread of fs.readdirSync(`/proc/${pid}/task`)) {
      try {
        nanoseconds += Number(fs.readFileSync(`/proc/${pid}/task/${thread}/schedstat`, "utf8").split(" ")[0]);
      } catch (error) {
        // The thread ended meanwhile.
      }
    }
  }
  return nanoseconds / 1e9;
}

async function testIdlePage(browser, site) {
  const page = await openPage(browser, `${site}#demo`);
  if (await firstPageShown(page)) {
    await sleep(3000);  // Idle: the page drawn and the program compiled for some seconds.
    const renderers = await rendererProcesses(browser);
    const before = processorSeconds(renderers);
    const started = performance.now();
    await sleep(5000);
    const used = processorSeconds(renderers) - before;
    const share = used / ((performance.now() - started) / 1000);
    console.log(`idle page: ${(used * 1000).toFixed(1)} ms of processor time in 5 s (${(share * 100).toFixed(2)} % of one core)`);
    check(share < 0.01, `the idle page uses ${(share * 100).toFixed(2)} % of one core, not under 1 %`);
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

const pickPrivateFolder = () => {
  window.showDirectoryPicker = async () => (await navigator.storage.getDirectory()).getDirectoryHandle("drive");
};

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
  const page = await openPage(browser, site, `(${pickPrivateFolder})();`);
  const examples = exampleFiles();
  await fillPrivateFolder(page, examples);
  await page.click("#folder-button");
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
  const page = await openPage(browser, site, `(${pickPrivateFolder})(); (${failSettingsWriteBack})();`);
  const examples = exampleFiles();
  await fillPrivateFolder(page, examples);
  await page.evaluate(() => { window.failingWriteBack = true; });
  await page.click("#folder-button");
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
  const page = await openPage(browser, site, `(${pickPrivateFolder})();`);
  await fillPrivateFolder(page, []);
  await page.click("#folder-button");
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
  const page = await openPage(browser, site, `(${pickPrivateFolder})();`);
  await fillPrivateFolder(page, []);
  await page.click("#folder-button");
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
    const page = await openPage(browser, site, `(${pickPrivateFolder})();`);
    await fillPrivateFolder(page, exampleFiles());
    await page.click("#folder-button");
    await page.type("#subfolder", subfolder.field);
    await page.click("#start");
    if (subfolder.starts) {
      await firstPageShown(page);
    } else {
      await sleep(1000);
      const message = await page.$eval("#message", (m) => m.textContent);
      check(subfolder.message.test(message), `subfolder ${subfolder.field}: the page says ${subfolder.message} (${JSON.stringify(message)})`);
      check((await rowsOf(page)).every((row) => row === ""), `subfolder ${subfolder.field}: the program did not start`);
    }
    await page.close();
  }
}

// A refused folder: the picker refused, the permission refused at Start,
// and a browser without the API; each time the page says so in words and
// the program does not start.
const REFUSALS = [
  { name: "picker refused", script: () => {
    window.showDirectoryPicker = async () => { throw new DOMException("refused", "NotAllowedError"); };
  }, start: false, message: /did not allow this page to read and write the folder/ },
  { name: "permission refused", script: () => {
    window.showDirectoryPicker = async () => ({ name: "pc98", kind: "directory",
      queryPermission: async () => "prompt", requestPermission: async () => "denied" });
  }, start: true, message: /did not allow this page to read and write the folder «pc98»/ },
  { name: "no File System Access API", script: () => { window.showDirectoryPicker = undefined; },
    start: false, message: /lacks the File System Access API.*demo/ },
];

async function testRefusals(browser, site) {
  for (const refusal of REFUSALS) {
    const page = await openPage(browser, site, `(${refusal.script})();`);
    if (await page.$eval("#folder-button", (button) => !button.disabled)) await page.click("#folder-button");
    if (refusal.start) await page.click("#start");
    await sleep(500);
    const message = await page.$eval("#message", (m) => m.textContent);
    check(refusal.message.test(message), `${refusal.name}: the page says ${refusal.message} (it says: ${JSON.stringify(message)})`);
    check((await rowsOf(page)).every((row) => row === ""), `${refusal.name}: the program did not start`);
    await page.close();
  }
}

async function main() {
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
      // Last, when the browser's own work of its first seconds is done.
      ["idle page", () => testIdlePage(browser, site)],
    ];
    for (const [name, test] of tests) {
      const before = failures.length;
      await test();
      console.log(`${failures.length === before ? "PASS" : "FAIL"}: ${name}`);
    }
  } finally {
    await browser.close();
    server.close();
    fs.rmSync(profile, { recursive: true, force: true });
  }
  for (const failure of failures) console.log("FAIL:", failure);
  return failures.length === 0 ? 0 : 1;
}

process.exitCode = await main();
