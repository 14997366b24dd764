// The browser page's memory and speed on large folders, in Debian's
// chromium (headless): the renderers' resident memory (from /proc) before,
// at most during and after a run that imports a 200 MB log, the time from
// Start to the first page of each run (the import comes before it), and
// that time for a folder of 10,000 files, dropped on the page and opened
// through its file input; then the same memory for a run that saves into a
// 2 GB disk image, given through the file input (the patched image offered
// for download) and through a real file handle of the browser's private
// storage (the save written into it). Not a timed test: it prints the
// figures.
//
// Usage: node bench/page_memory.mjs <site-dir> <source-dir>
// (the site as scripts/build-web.sh builds it; tests/web's npm packages
// installed: npm ci --prefix tests/web)
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { MB, bigImage, bigLog, dropFolder, launchChromium, manyFiles, openFolderInput, refuseWriting, residentMemory, serve, sleep,
  timeToFirstPage, writtenParts } from "../tests/web/harness.mjs";

const [siteDir, sourceDir] = process.argv.slice(2, 4).map((p) => path.resolve(p));
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), "vusk-bench-"));

function folder(name, extra) {
  const drive = path.join(scratch, name, "pc98");
  fs.cpSync(path.join(sourceDir, "examples/c"), drive, { recursive: true });
  extra(drive);
  return drive;
}

// Start, the first page, then the keys that end the run with a save
// (kept in the page: the dropped folder is read-only here).
async function importRun(browser, site, drive) {
  const page = await browser.newPage();
  await page.evaluateOnNewDocument(`(${refuseWriting})();`);
  await page.goto(site);
  await dropFolder(page, drive);
  let firstPage = 0;
  const memory = await residentMemory(browser, page, async () => {
    firstPage = await timeToFirstPage(page);
    await page.focus(".xterm-helper-textarea");
    for (const key of ["Q", "Y", "Y"]) {
      await page.keyboard.type(key);
      await sleep(300);
    }
    await page.waitForFunction(() => window.vusk.exitCode() !== null, { timeout: 60000 });
  });
  await page.close();
  return { memory, firstPage };
}

// The image in the private storage as sparse as on disk: its size set,
// then only the parts that hold bytes written.
async function privateImage(page, image) {
  await page.evaluate(async (size) => {
    const root = await navigator.storage.getDirectory();
    await root.removeEntry("big.hdm").catch(() => {});
    const stream = await (await root.getFileHandle("big.hdm", { create: true })).createWritable();
    await stream.truncate(size);
    await stream.close();
  }, fs.statSync(image).size);
  for (const part of writtenParts(image)) {
    await page.evaluate(async (position, base64) => {
      const root = await navigator.storage.getDirectory();
      const stream = await (await root.getFileHandle("big.hdm")).createWritable({ keepExistingData: true });
      await stream.write({ type: "write", position, data: Uint8Array.from(atob(base64), (c) => c.charCodeAt(0)) });
      await stream.close();
    }, part.position, part.bytes.toString("base64"));
  }
  await page.evaluate(async () => window.vusk.useImage(await (await navigator.storage.getDirectory()).getFileHandle("big.hdm")));
  await page.waitForFunction(() => document.getElementById("folder-name").textContent.includes("«"), { timeout: 5000 });
}

async function inputImage(page, image) {
  await (await page.$("#image-input")).uploadFile(image);
  await page.waitForFunction(() => document.getElementById("folder-name").textContent.includes("«"), { timeout: 5000 });
}

// The same keys on the image, its current directory hvq, the page's
// question about the emulator answered yes; what the result says of the
// image.
async function imageRun(browser, site, image, give) {
  const page = await browser.newPage();
  page.on("dialog", (dialog) => dialog.accept());
  await page.goto(site);
  await give(page, image);
  await page.type("#subfolder", "hvq");
  const memory = await residentMemory(browser, page, async () => {
    await timeToFirstPage(page);
    await page.focus(".xterm-helper-textarea");
    for (const key of ["Q", "Y", "Y"]) {
      await page.keyboard.type(key);
      await sleep(300);
    }
    await page.waitForFunction(() => window.vusk.exitCode() !== null, { timeout: 120000 });
  });
  const result = await page.evaluate(() => window.vusk.image());
  await page.close();
  return { memory, result };
}

async function firstPageTimes(browser, site, drive) {
  const times = {};
  for (const [way, give] of [["dropped", dropFolder], ["folder input", openFolderInput]]) {
    const page = await browser.newPage();
    await page.evaluateOnNewDocument(`(${refuseWriting})();`);
    await page.goto(site);
    await give(page, drive);
    times[way] = await timeToFirstPage(page);
    await page.close();
  }
  return times;
}

const server = await serve(siteDir);
const site = `http://127.0.0.1:${server.address().port}/index.html`;
const profile = fs.mkdtempSync(path.join(os.tmpdir(), "vusk-chromium-"));
const browser = await launchChromium(profile);
try {
  const shown = (bytes) => `${(bytes / MB).toFixed(1)} MB`;
  // First the examples' own small log, whose run pays what every first
  // run pays (the program compiled, the widget's caches), then the 200 MB.
  for (const [label, name, extra] of [["the examples' log (first run)", "small-log", () => {}], ["200 MB log", "big-log", bigLog]]) {
    const { memory, firstPage } = await importRun(browser, site, folder(name, extra));
    console.log(`${label}: renderer resident memory ${shown(memory.before)} before, ${shown(memory.peak)} at most during ` +
      `(+${shown(memory.peak - memory.before)}), ${shown(memory.after)} after the run (+${shown(memory.after - memory.before)}); ` +
      `the first page ${firstPage.toFixed(0)} ms after Start`);
  }
  const times = await firstPageTimes(browser, site, folder("many-files", manyFiles));
  for (const [way, ms] of Object.entries(times)) console.log(`10,000 files, ${way}: the first page ${ms.toFixed(0)} ms after Start`);
  const image = bigImage(path.join(scratch, "big.hdm"), sourceDir);
  for (const [way, give] of [["file input, patched image offered", inputImage], ["private storage's file handle, written in place", privateImage]]) {
    const { memory, result } = await imageRun(browser, site, image, give);
    console.log(`2 GB image, ${way}: renderer resident memory ${shown(memory.before)} before, ${shown(memory.peak)} at most during ` +
      `(+${shown(memory.peak - memory.before)}), ${shown(memory.after)} after the run (+${shown(memory.after - memory.before)}); ` +
      `the result: ${result.map((line) => line.status).join("; ") || "nothing saved"}`);
  }
} finally {
  await browser.close();
  server.close();
  fs.rmSync(profile, { recursive: true, force: true });
  fs.rmSync(scratch, { recursive: true, force: true });
}
