// What the page's tests and its benchmark share: the page served from a
// loopback server, Debian's chromium, real folders given to the page, and
// the renderers' resident memory read from /proc.
import fs from "node:fs";
import { execFileSync } from "node:child_process";
import http from "node:http";
import path from "node:path";
import puppeteer from "puppeteer-core";

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

const TYPES = { ".html": "text/html; charset=utf-8", ".js": "text/javascript", ".css": "text/css", ".png": "image/png" };

export function serve(root) {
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

export async function launchChromium(profile) {
  const args = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
    "--disable-component-update", "--disable-sync", `--user-data-dir=${profile}`, "--window-size=900,800"];
  if (process.getuid() === 0) args.push("--no-sandbox");  // Chromium's sandbox refuses to run as root.
  return puppeteer.launch({ executablePath: "/usr/bin/chromium", headless: false, args, defaultViewport: { width: 900, height: 800 } });
}

// The browser's processes as it lists them: { id, type } each, the type
// "browser", "renderer", "GPU" or a utility's name.
export async function browserProcesses(browser) {
  const session = await browser.target().createCDPSession();
  const { processInfo } = await session.send("SystemInfo.getProcessInfo");
  await session.detach();
  return processInfo;
}

// The renderer processes (the pages) of the browser.
export const rendererProcesses = async (browser) =>
  (await browserProcesses(browser)).filter((p) => p.type === "renderer").map((p) => p.id);

// The renderer process of the page's main frame, as the browser names it
// at the start of a trace (the way DevTools ties frames to processes);
// null when the trace names none.
export async function rendererOf(page) {
  await page.tracing.start({ categories: ["disabled-by-default-devtools.timeline"] });
  const trace = JSON.parse(Buffer.from(await page.tracing.stop()).toString("utf8"));
  const started = trace.traceEvents.find((event) => event.name === "TracingStartedInBrowser");
  const frame = started?.args?.data?.frames?.find((f) => f.isOutermostMainFrame);
  return frame?.processId ?? null;
}

// A folder dropped on the page as the browser drops one from a file
// manager: the page gets a real directory handle (or entry) of it.
export async function dropFolder(page, folder) {
  const session = await page.createCDPSession();
  const data = { items: [], files: [folder], dragOperationsMask: 1 };
  for (const type of ["dragEnter", "dragOver", "drop"]) await session.send("Input.dispatchDragEvent", { type, x: 200, y: 200, data });
  await session.detach();
  await page.waitForFunction(() => document.getElementById("folder-name").textContent.includes("«"), { timeout: 5000 });
}

export async function openFolderInput(page, folder) {
  await (await page.$("#folder-input")).uploadFile(folder);
  await page.waitForFunction(() => document.getElementById("folder-name").textContent.includes("«"), { timeout: 30000 });
}

// Writing a dropped folder is asked for at Start; headless Chromium can
// show no prompt, so the user's answer is given here: "denied" keeps the
// folder read-only, and the page reads it through its real handle.
export const refuseWriting = () => {
  FileSystemHandle.prototype.requestPermission = async () => "denied";
};

// 10,000 files of 1 KB in one directory.
export function manyFiles(drive) {
  fs.mkdirSync(path.join(drive, "data"));
  const kilobyte = Buffer.alloc(1024, "x");
  for (let i = 0; i < 10000; ++i) fs.writeFileSync(path.join(drive, "data", `F${String(i).padStart(5, "0")}.TXT`), kilobyte);
}

// From Start to the first page, in milliseconds.
export async function timeToFirstPage(page) {
  const started = performance.now();
  await page.click("#start");
  await page.waitForFunction(() => window.vusk.rows()[2].startsWith("  1. ["), { polling: "raf", timeout: 60000 });
  return performance.now() - started;
}

// A process's resident memory in bytes; 0 once it has ended.
function residentBytes(pid) {
  try {
    const line = fs.readFileSync(`/proc/${pid}/status`, "utf8").split("\n").find((l) => l.startsWith("VmRSS:"));
    return Number(line.split(/\s+/)[1]) * 1024;
  } catch (error) {
    return 0;
  }
}

// The renderers' resident memory, sampled every 20 ms while during() runs:
// { before, peak, after } in bytes, after once the page's garbage is gone.
export async function residentMemory(browser, page, during) {
  const renderers = await rendererProcesses(browser);
  const total = () => renderers.reduce((sum, pid) => sum + residentBytes(pid), 0);
  const session = await page.createCDPSession();
  await session.send("HeapProfiler.collectGarbage");
  const before = total();
  let peak = before;
  const sampler = setInterval(() => { peak = Math.max(peak, total()); }, 20);
  try {
    await during();
  } finally {
    clearInterval(sampler);
  }
  await sleep(500);
  await session.send("HeapProfiler.collectGarbage");
  await sleep(500);
  const after = total();
  await session.detach();
  return { before, peak: Math.max(peak, after), after };
}

// A 200 MB log today.log (the example's lines over and over).
export function bigLog(drive) {
  const file = path.join(drive, "hvq/log/today.log");
  const piece = fs.readFileSync(file);
  const times = Math.ceil(200 * 1024 * 1024 / piece.length);
  const descriptor = fs.openSync(file, "w");
  const block = Buffer.concat(Array(1000).fill(piece));
  for (let i = 0; i < times; i += 1000) fs.writeSync(descriptor, block);
  fs.closeSync(descriptor);
}

export const MB = 1024 * 1024;

// mkfs.fat and fsck.fat live in /usr/sbin, which an ordinary user's PATH
// lacks; mtools reads 8.3 names only.
export const IMAGE_TOOLS_ENV = { ...process.env, PATH: `${process.env.PATH}:/usr/sbin:/sbin`, MTOOLS_NO_VFAT: "1" };

// A 2 GB raw disk image (2,000,000,000 bytes, FAT16 of 32 KB clusters)
// holding the example drive's tree, sparse so that it costs the disk only
// what mkfs.fat and mcopy wrote.
export function bigImage(file, sourceDir) {
  fs.closeSync(fs.openSync(file, "w"));
  fs.truncateSync(file, 2000000000);
  execFileSync("mkfs.fat", ["-F", "16", file], { stdio: "ignore", env: IMAGE_TOOLS_ENV });
  execFileSync("mcopy", ["-s", "-m", "-i", file, path.join(sourceDir, "examples/c/hvq"), "::/"],
    { stdio: "ignore", env: IMAGE_TOOLS_ENV });
  return file;
}

// The parts of a sparse file that hold bytes other than zeros, in blocks of
// a megabyte: [{ position, bytes }].
export function writtenParts(file) {
  const parts = [];
  const descriptor = fs.openSync(file, "r");
  const block = Buffer.alloc(MB);
  const zeros = Buffer.alloc(MB);
  try {
    for (let position = 0; ; position += MB) {
      const count = fs.readSync(descriptor, block, 0, MB, position);
      if (count === 0) break;
      if (!block.subarray(0, count).equals(zeros.subarray(0, count))) parts.push({ position, bytes: Buffer.from(block.subarray(0, count)) });
    }
  } finally {
    fs.closeSync(descriptor);
  }
  return parts;
}
