// A desktop for a browser that must show its own windows (Firefox's folder
// dialog has no headless form): an X server of its own (Xvfb), no window
// manager, and xdotool as the user's mouse and keyboard. Keys go to the
// window that has the X focus, as a user's keys do, so every key is sent
// after that window has been given the focus.
import { execFileSync, spawn } from "node:child_process";
import puppeteer from "puppeteer-core";
import { sleep } from "./harness.mjs";

// Xvfb on the first free display, which it names on descriptor 3; screen
// is its size, WIDTHxHEIGHTxDEPTH.
export async function startDesktop(screen = "1280x1024x24") {
  const server = spawn("Xvfb", ["-displayfd", "3", "-screen", "0", screen, "-nolisten", "tcp"],
    { stdio: ["ignore", "ignore", "pipe", "pipe"] });
  let errors = "";
  server.stderr.on("data", (data) => { errors += data; });
  const display = await new Promise((resolve, reject) => {
    let named = "";
    server.stdio[3].on("data", (data) => {
      named += data;
      if (named.includes("\n")) resolve(":" + named.trim());
    });
    server.on("exit", (code) => reject(new Error(`Xvfb ended (${code}): ${errors}`)));
  });
  const env = { ...process.env, DISPLAY: display };
  return {
    env,
    close: () => server.kill(),
    xdotool: (...args) => execFileSync("xdotool", args, { env, encoding: "utf8", stdio: ["ignore", "pipe", "ignore"] }),
  };
}

// The ids of the windows whose name matches the pattern (none: []).
function windowsNamed(desktop, pattern) {
  try {
    return desktop.xdotool("search", "--onlyvisible", "--name", pattern).split("\n").filter(Boolean);
  } catch (error) {
    return [];  // xdotool search fails when nothing matches.
  }
}

export const windowShown = (desktop, pattern) => windowsNamed(desktop, pattern).length > 0;

// The names of the windows on the screen, for a failure's message.
export const windowNames = (desktop) => windowsNamed(desktop, ".")
  .map((id) => { try { return desktop.xdotool("getwindowname", id).trim(); } catch (error) { return ""; } })
  .filter(Boolean);

export async function waitForWindow(desktop, pattern, timeout = 20000) {
  for (let waited = 0; waited < timeout; waited += 100) {
    const found = windowsNamed(desktop, pattern);
    if (found.length > 0) return found[found.length - 1];
    await sleep(100);
  }
  throw new Error(`no window ${pattern} came up; the screen shows: ${JSON.stringify(windowNames(desktop))}`);
}

// Keys as xdotool names them (Return, ctrl+l, Left) to the window.
export function pressKeys(desktop, window, ...keys) {
  desktop.xdotool("windowfocus", "--sync", window);
  for (const key of keys) desktop.xdotool("key", "--delay", "100", key);
}

// Text typed at a user's pace: the GTK file chooser completes a path as it
// is typed, and keys faster than that completion would land inside it.
export function typeText(desktop, window, text) {
  desktop.xdotool("windowfocus", "--sync", window);
  desktop.xdotool("type", "--delay", "60", text);
}

// A real click of the mouse on an element (a puppeteer ElementHandle) of
// the page in front; Firefox gives the page's own place on the screen as
// window.mozInnerScreenX/Y; elsewhere the page is the bottom of the window,
// below the browser's bars.
export async function clickOn(desktop, element) {
  const [x, y] = await element.evaluate((element) => {
    element.scrollIntoView({ block: "center" });
    const box = element.getBoundingClientRect();
    const scale = window.devicePixelRatio;
    const left = window.mozInnerScreenX ?? window.screenX + window.outerWidth - window.innerWidth;
    const top = window.mozInnerScreenY ?? window.screenY + window.outerHeight - window.innerHeight;
    return [(left + box.x + box.width / 2) * scale, (top + box.y + box.height / 2) * scale];
  });
  desktop.xdotool("mousemove", "--sync", String(Math.round(x)), String(Math.round(y)), "click", "1");
}

const FOLDER_DIALOG = "^Select Folder to Upload";

// Firefox's GTK folder dialog answered as a user answers it: Ctrl-L, the
// folder's path, Return, and Return again while the dialog stays up (the
// first may only take the chooser's completion of the path).
export async function chooseFolder(desktop, folder) {
  const dialog = await waitForWindow(desktop, FOLDER_DIALOG);
  pressKeys(desktop, dialog, "ctrl+l");
  await sleep(300);
  typeText(desktop, dialog, folder);
  for (let tries = 0; windowShown(desktop, FOLDER_DIALOG); ++tries) {
    if (tries === 5) throw new Error(`the folder dialog stayed up after ${folder} and Return`);
    pressKeys(desktop, dialog, "Return");
    await sleep(1000);
  }
}

// Firefox asks before it gives a page a whole folder, in its own window,
// "Cancel" focused: Tab to "Upload", then space.
export async function allowUpload(desktop, window) {
  await sleep(500);
  pressKeys(desktop, window, "Tab", "space");
}

// Debian's chromium with a window on the desktop, the page as large as
// the window leaves it.
export function launchChromiumWindow(desktop, profile) {
  const args = ["--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
    "--disable-component-update", "--disable-sync", `--user-data-dir=${profile}`, "--window-position=0,0", "--window-size=1280,800"];
  if (process.getuid() === 0) args.push("--no-sandbox");  // Chromium's sandbox refuses to run as root.
  return puppeteer.launch({ executablePath: "/usr/bin/chromium", headless: false, env: desktop.env, args, defaultViewport: null });
}

// The browser's window of the page in front, resized as a user drags it.
export function resizeWindow(desktop, window, width, height) {
  desktop.xdotool("windowsize", "--sync", window, String(width), String(height));
}
