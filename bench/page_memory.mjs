// The browser page's memory and speed on large folders, in Debian's
// chromium (headless): the renderers' resident memory (from /proc) before,
// at most during and after a run that imports a 200 MB log, the time from
// Start to the first page of each run (the import comes before it), and
// that time for a folder of 10,000 files, dropped on the page and opened
// through its file input. Not a timed test: it prints the figures.
//
// Usage: node bench/page_memory.mjs <site-dir> <source-dir>
// (the site as scripts/build-web.sh builds it; tests/web's npm packages
// installed: npm ci --prefix tests/web)
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { MB, bigLog, dropFolder, launchChromium, manyFiles, openFolderInput, refuseWriting, residentMemory, serve, sleep,
  timeToFirstPage } from "../tests/web/harness.mjs";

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
} finally {
  await browser.close();
  server.close();
  fs.rmSync(profile, { recursive: true, force: true });
  fs.rmSync(scratch, { recursive: true, force: true });
}
