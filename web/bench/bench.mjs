// The page's figures (make bench-web), each beside its goal: the program's
// .wasm raw and under gzip -9; page load to the first whole frame, beside
// the page that sets up xterm.js alone; and for every frame of the typical
// run, key to frame on the page beside the same frame of the Linux build in
// a pseudo-terminal.  Not a test: it prints what it measured.
import { execFileSync } from 'node:child_process';
import { copyFileSync, mkdtempSync, readdirSync, readFileSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { gzipSync } from 'node:zlib';
import { LinuxRun, SITE, bytesOf, openBrowser, openPage, setUpOwner, still } from '../test/harness.mjs';
import { TYPICAL_RUN } from '../test/typical_run.mjs';

const LOADS = 7;
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const ms = (value) => `${value.toFixed(1)} ms`;
const verdict = (held) => (held ? 'held' : 'MISSED');

// --------------------------------------------------------------- sizes

const wasm = readFileSync(join(SITE, 'erkp.wasm'));
let gzipped;
try {
  gzipped = execFileSync('gzip', ['-9', '-c'], { input: wasm }).length;
} catch {
  gzipped = gzipSync(wasm, { level: 9 }).length;
}
console.log(`erkp.wasm: ${(wasm.length / 1024).toFixed(1)} KB raw, ${(gzipped / 1024).toFixed(1)} KB under gzip -9` +
  ` (goal at most 100 KB: ${verdict(gzipped <= 100 * 1024)})`);
const site = readdirSync(SITE).reduce((sum, name) => sum + statSync(join(SITE, name)).size, 0);
console.log(`the whole site: ${(site / 1024).toFixed(0)} KB raw`);

// ---------------------------------------------------------------- load

// The site and the xterm.js-alone page served from one folder.
const folder = mkdtempSync(join(tmpdir(), 'erkp-bench-'));
for (const name of readdirSync(SITE)) copyFileSync(join(SITE, name), join(folder, name));
copyFileSync(new URL('xterm-alone.html', import.meta.url), join(folder, 'xterm-alone.html'));

const browser = await openBrowser(folder);
try {
  const context = await browser.context();
  const page = await openPage(context, browser.url);
  await setUpOwner(page);
  await page.evaluate(() => window.erkp.ready);

  const loads = [];
  const alone = [];
  for (let i = 0; i < LOADS; i += 1) {
    await page.goto(browser.url + 'xterm-alone.html');
    alone.push(await page.evaluate(() => window.shown));
    await page.goto(browser.url + '?now=1993-12-24T10:30:00');
    loads.push(await page.evaluate(() => window.erkp.ready));
  }
  const load = median(loads);
  const base = median(alone);
  console.log(`load to the first whole frame: ${ms(load)} (median of ${LOADS}; xterm.js alone ${ms(base)};` +
    ` goal at most twice that: ${verdict(load <= 2 * base)})`);
  console.log(`renderer: ${await page.evaluate(() => window.erkp.renderer)}`);

  // -------------------------------------------------------- key to frame

  await still(page);
  const linux = new LinuxRun();
  await linux.step();
  const rows = [];
  for (const [label, keys] of TYPICAL_RUN)
    for (const key of keys) {
      const web = await page.evaluate((text) => window.erkp.measure(text), bytesOf(key));
      const native = (await linux.step(bytesOf(key))).ms;
      rows.push({ label, key, ...web, native });
    }
  await linux.close();
  console.log(`\nkey to frame, ${rows.length} frames of the typical run (page: frame written into the terminal,` +
    ` then painted; Linux: the frame's last byte in the pseudo-terminal)`);
  console.log('  step                        key      page   painted    Linux');
  for (const r of rows)
    console.log(`  ${r.label.padEnd(26)}  ${JSON.stringify(r.key).padEnd(7)} ${r.parsed.toFixed(1).padStart(6)}` +
      `  ${r.painted.toFixed(1).padStart(7)}  ${r.native.toFixed(1).padStart(7)}`);
  const worst = Math.max(...rows.map((r) => r.parsed));
  console.log(`page: median ${ms(median(rows.map((r) => r.parsed)))}, worst ${ms(worst)};` +
    ` painted median ${ms(median(rows.map((r) => r.painted)))}, worst ${ms(Math.max(...rows.map((r) => r.painted)))};` +
    ` Linux median ${ms(median(rows.map((r) => r.native)))}, worst ${ms(Math.max(...rows.map((r) => r.native)))}`);
  const late = rows.filter((r) => r.parsed > 16);
  console.log(`every frame within one display frame (16 ms) of its key: ${verdict(late.length === 0)}` +
    (late.length ? ` (${late.length} later: ${late.map((r) => `${r.label} ${JSON.stringify(r.key)} ${ms(r.parsed)}`).join(', ')})` : ''));
} finally {
  await browser.close();
  rmSync(folder, { recursive: true, force: true });
}
