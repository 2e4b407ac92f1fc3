// What the page's tests share: the site served on 127.0.0.1, the system's
// Chromium driven headless by playwright-core (it downloads no browser),
// the page's screen read cell by cell, and the Linux build run on the same
// frozen clock in a pseudo-terminal (erkp_linux_screens) to compare it with.
import { spawn } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createInterface } from 'node:readline';
import { chromium } from 'playwright-core';
import { serve } from '../serve.mjs';

export const SITE = process.env.ERKP_SITE || new URL('../../build-web/site', import.meta.url).pathname;
const SCREENS = process.env.ERKP_SCREENS || new URL('../../build/tests/erkp_linux_screens', import.meta.url).pathname;
const CHROMIUM = process.env.CHROMIUM || '/usr/bin/chromium';

// The moment both runs stand at, for the page (?now=) and for libfaketime.
export const NOW = '1993-12-24T10:30:00';
export const TODAY = '12/24/93';
export const LIST = 'TD122493.DAT';
export const OWNER = { name: 'Jane Doe', company: 'Doe Plumbing' };

// ------------------------------------------------------------- the page

export async function openBrowser(folder = SITE) {
  const { server, url } = await serve(folder);
  const browser = await chromium.launch({
    executablePath: CHROMIUM,
    headless: true,
    // The sandbox cannot run as root; Playwright then turns it off itself.
    chromiumSandbox: !(process.getuid?.() === 0),
    args: ['--disable-background-networking', '--disable-component-update', '--disable-sync', '--no-first-run'],
  });
  return {
    browser,
    url,
    // A browser profile of its own: storage starts empty.
    async context() {
      return browser.newContext({ acceptDownloads: true, viewport: { width: 1280, height: 760 } });
    },
    async close() {
      await browser.close();
      server.close();
    },
  };
}

// Opens the page on the frozen clock; the page's errors fail the test.
export async function openPage(context, url, query = `?now=${NOW}`) {
  const page = await context.newPage();
  page.errors = [];
  page.on('pageerror', (e) => page.errors.push(e.message));
  page.requests = [];
  page.on('request', (request) => page.requests.push(request.url()));
  await page.goto(url + query);
  return page;
}

export async function setUpOwner(page, owner = OWNER) {
  await page.waitForSelector('#owner:not([hidden])');
  await page.fill('#owner-name', owner.name);
  await page.fill('#owner-company', owner.company);
  await page.press('#owner-company', 'Enter');
}

export const still = (page) => page.evaluate(() => window.erkp.still());

// Presses one key of a step as a user would, through xterm.js's own
// keyboard handling, and waits for the program to wait again.
export async function press(page, key) {
  if (key.length === 1) await page.keyboard.type(key);
  else await page.keyboard.press(key);
  await still(page);
}

// The page's screen in the form erkp_linux_screens writes: rows of
// [glyph, fg, bg, blink, extra] in PC colours (-1 for a default colour),
// and the cursor.
export function readScreen(page) {
  return page.evaluate(() => {
    const term = window.erkp.terminal;
    const buffer = term.buffer.active;
    // The terminal's colour order to the PC's: bits 0 and 2 swapped.
    const pc = (i) => (i & 8) | ((i & 1) << 2) | (i & 2) | ((i & 4) >> 2);
    const colour = (isDefault, isPalette, value) => (isDefault ? -1 : isPalette && value < 16 ? pc(value) : -1);
    const rows = [];
    for (let y = 0; y < 25; y += 1) {
      const line = buffer.getLine(buffer.viewportY + y);
      const row = [];
      for (let x = 0; x < 80; x += 1) {
        const cell = line.getCell(x);
        const extra = cell.isBold() || cell.isItalic() || cell.isUnderline() || cell.isInverse() ||
          cell.isStrikethrough() || cell.getWidth() !== 1;
        row.push([
          cell.getChars() || ' ',
          colour(cell.isFgDefault(), cell.isFgPalette(), cell.getFgColor()),
          colour(cell.isBgDefault(), cell.isBgPalette(), cell.getBgColor()),
          cell.isBlink() ? 1 : 0,
          extra ? 1 : 0,
        ]);
      }
      rows.push(row);
    }
    const hidden = term._core.coreService.isCursorHidden;
    return { rows, cursor: { visible: !hidden, row: buffer.cursorY + 1, column: buffer.cursorX + 1 } };
  });
}

// What a cell shows: a blank's foreground colour shows nowhere, and an
// erase leaves it as the terminal likes (xterm.js its default, libvterm the
// colour set).
const shown = ([glyph, fg, bg, blink, extra]) => [glyph, glyph === ' ' ? null : fg, bg, glyph === ' ' ? 0 : blink, extra];

// The differences between two screens, as lines to read; none when equal.
export function differences(web, linux) {
  const out = [];
  for (let r = 0; r < 25; r += 1)
    for (let c = 0; c < 80; c += 1) {
      const a = web.rows[r][c];
      const b = linux.rows[r][c];
      const sa = shown(a);
      const sb = shown(b);
      if (sa.some((v, i) => v !== sb[i]))
        out.push(`row ${r + 1}, column ${c + 1}: page ${JSON.stringify(a)}, Linux ${JSON.stringify(b)}`);
    }
  const wc = web.cursor;
  const lc = linux.cursor;
  if (wc.visible !== lc.visible || (lc.visible && (wc.row !== lc.row || wc.column !== lc.column)))
    out.push(`cursor: page ${JSON.stringify(wc)}, Linux ${JSON.stringify(lc)}`);
  return out;
}

export function text(screen) {
  return screen.rows.map((row) => row.map((cell) => cell[0]).join('')).join('\n');
}

// What the browser's storage holds under the lists' folder: name -> bytes.
export function stored(page) {
  return page.evaluate(
    () =>
      new Promise((resolve, reject) => {
        const open = indexedDB.open('/lists');
        open.onerror = () => reject(open.error);
        open.onsuccess = () => {
          const files = {};
          const store = open.result.transaction('FILE_DATA').objectStore('FILE_DATA');
          store.openCursor().onsuccess = (e) => {
            const cursor = e.target.result;
            if (!cursor) return resolve(files);
            if (cursor.value.contents) files[cursor.key.replace('/lists/', '')] = [...cursor.value.contents];
            cursor.continue();
          };
        };
      }),
  );
}

// The bytes of a download that the click starts.
export async function downloaded(page, click) {
  const [download] = await Promise.all([page.waitForEvent('download'), click()]);
  const path = await download.path();
  return { name: download.suggestedFilename(), bytes: readFileSync(path) };
}

// ------------------------------------------------------ the Linux build

function faketime() {
  for (const dir of ['/usr/lib/x86_64-linux-gnu/faketime', '/usr/lib/aarch64-linux-gnu/faketime', '/usr/lib/faketime'])
    if (existsSync(`${dir}/libfaketime.so.1`)) return `${dir}/libfaketime.so.1`;
  throw new Error('libfaketime is missing (apt-get install libfaketime)');
}

// The Linux build in a pseudo-terminal in a folder of its own with the
// owner's ERKP.CFG, on the frozen clock.
export class LinuxRun {
  constructor(config = `${OWNER.name}\r\n${OWNER.company}\r\n`) {
    this.folder = mkdtempSync(join(tmpdir(), 'erkp-linux-'));
    writeFileSync(join(this.folder, 'ERKP.CFG'), config, 'latin1');
    this.process = spawn(SCREENS, [
      this.folder,
      `LD_PRELOAD=${faketime()}`,
      `FAKETIME=${NOW.replace('T', ' ')}`,
      'FAKETIME_DONT_FAKE_MONOTONIC=1',
      'TZ=UTC',
    ]);
    this.answers = [];
    this.waiting = [];
    createInterface({ input: this.process.stdout }).on('line', (line) => {
      const screen = JSON.parse(line);
      if (this.waiting.length) this.waiting.shift()(screen);
      else this.answers.push(screen);
    });
  }

  // Types the bytes (none: the screen as it is) and gives the still screen.
  step(bytes = '') {
    this.process.stdin.write(Buffer.from(bytes, 'utf8').toString('hex') + '\n');
    return new Promise((resolve) => (this.answers.length ? resolve(this.answers.shift()) : this.waiting.push(resolve)));
  }

  file(name) {
    return readFileSync(join(this.folder, name));
  }

  close() {
    this.process.stdin.end();
    return new Promise((resolve) => {
      this.process.on('exit', () => {
        rmSync(this.folder, { recursive: true, force: true });
        resolve();
      });
    });
  }
}

// The bytes a key of a step sends from a terminal, for the Linux build.
export function bytesOf(key) {
  return { Enter: '\r', Escape: '\x1b', Backspace: '\x7f' }[key] ?? key;
}

// A text typed key by key.
export const keys = (text) => [...text];
