// The page around the program: lists uploaded and deleted, a second tab,
// the owner form's refusals and "Change owner".
import assert from 'node:assert/strict';
import { mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import {
  LIST, TODAY, keys, openBrowser, openPage, press, readScreen, setUpOwner, still, stored, text,
} from './harness.mjs';

let browser;
before(async () => {
  browser = await openBrowser();
});
after(() => browser?.close());

// A page set up and at the main menu, in a browser profile of its own.
async function atTheMenu(context = null) {
  const page = await openPage(context || (await browser.context()), browser.url);
  await setUpOwner(page);
  await page.evaluate(() => window.erkp.ready);
  for (const key of [' ', ' ', ' ']) await press(page, key);
  assert.match(text(await readScreen(page)), /Enter option:/);
  return page;
}

const rowOf = (page, name) => page.locator(`#lists-body tr[data-name="${name}"]`);

test('an uploaded list, made elsewhere, is viewed by the program', async () => {
  const page = await atTheMenu();
  const folder = mkdtempSync(join(tmpdir(), 'erkp-upload-'));
  // From a PC: upper-case name, code page 437 text (é is 130), CR LF.
  const list = join(folder, 'td070494.dat');
  const bytes = Buffer.from('"Caf\x82 at ten","Bring the plans"\r\n', 'latin1');
  writeFileSync(list, bytes);
  writeFileSync(join(folder, 'notes.txt'), 'not a list');
  await page.setInputFiles('#upload', [list, join(folder, 'notes.txt')]);
  await rowOf(page, 'TD070494.DAT').waitFor();
  assert.deepEqual((await rowOf(page, 'TD070494.DAT').locator('td').allTextContents()).slice(0, 2), ['07/04/94', '1']);
  assert.match(await page.textContent('#notice'), /Not a day list.*notes\.txt/);
  assert.deepEqual(Buffer.from((await stored(page))['TD070494.DAT']), bytes);

  for (const key of ['2', ...keys('07/04/94'), 'Enter']) await press(page, key);
  const screen = text(await readScreen(page));
  assert.match(screen, /Café at ten/);
  assert.match(screen, /Bring the plans/);
  assert.match(screen, /End of list/);
});

test('a delete asks first, and only a yes deletes', async () => {
  const page = await atTheMenu();
  for (const key of ['1', ...keys(TODAY), 'Enter', ...keys('Buy milk'), 'Enter', 'Enter', 'n']) await press(page, key);
  await rowOf(page, LIST).waitFor();
  assert.ok((await stored(page))[LIST]);

  const asked = [];
  page.once('dialog', (dialog) => {
    asked.push(dialog.message());
    dialog.dismiss();
  });
  await rowOf(page, LIST).locator('button.delete').click();
  assert.match(asked[0], /Delete the list for 12\/24\/93/);
  assert.equal(await rowOf(page, LIST).count(), 1);
  assert.ok((await stored(page))[LIST], 'kept when the answer is no');

  page.once('dialog', (dialog) => dialog.accept());
  await rowOf(page, LIST).locator('button.delete').click();
  await rowOf(page, LIST).waitFor({ state: 'detached' });
  await page.waitForFunction(() => document.querySelector('#lists-empty').hidden === false);
  await page.reload();
  await page.evaluate(() => window.erkp.ready);
  assert.equal(await rowOf(page, LIST).count(), 0);
  assert.equal((await stored(page))[LIST], undefined);
});

test('a second tab does not write the lists, and may take them over', async () => {
  const context = await browser.context();
  const first = await atTheMenu(context);
  const second = await openPage(context, browser.url);
  await second.waitForSelector('#second-tab:not([hidden])');
  assert.match(await second.textContent('#second-tab'), /open in another tab/);
  assert.equal(await second.evaluate(() => window.erkp.frames), 0, 'its program never started');

  await second.click('#take-over');
  await first.waitForSelector('#second-tab:not([hidden])');
  assert.match(await first.textContent('#second-tab'), /taken over by another tab.*this one has stopped/);
  // The second now runs, with the owner the first set up.
  await second.evaluate(() => window.erkp.ready);
  assert.equal(await second.isHidden('#owner'), true);

  // What is typed in the first goes nowhere: it saves nothing.
  for (const key of ['1', ...keys(TODAY), 'Enter', ...keys('Lost'), 'Enter', 'Enter', 'n']) await first.keyboard.press(key);
  await first.waitForTimeout(300);
  assert.equal((await stored(second))[LIST], undefined);
  assert.deepEqual(first.errors, []);
});

test('the owner form refuses what the setup refuses, and Change owner sets a new one', async () => {
  const page = await openPage(await browser.context(), browser.url);
  // No item of ERKP.CFG can hold a double quote.
  await setUpOwner(page, { name: 'Jane "JD" Doe', company: 'Doe Plumbing' });
  await page.waitForSelector('#owner-why:not([hidden])');
  assert.notEqual((await page.textContent('#owner-why')).trim(), '');
  assert.equal(await page.isVisible('#owner'), true);
  assert.equal(await page.evaluate(() => window.erkp.frames), 0, 'the program waits for an owner');
  assert.equal((await stored(page))['ERKP.CFG'], undefined);

  await setUpOwner(page);
  await page.evaluate(() => window.erkp.ready);
  assert.equal(Buffer.from((await stored(page))['ERKP.CFG']).toString('latin1'), 'Jane Doe\r\nDoe Plumbing\r\n');

  // At the menu, "Change owner" ends the run and asks again; the new owner
  // shows on the owner screen of the next run.
  for (const key of [' ', ' ', ' ']) await press(page, key);
  await page.click('#change-owner');
  await setUpOwner(page, { name: 'John Roe', company: 'Roe Roofing' });
  await page.waitForSelector('#owner', { state: 'hidden' });
  await still(page);
  for (const key of [' ', ' ']) await press(page, key);
  const screen = text(await readScreen(page));
  assert.match(screen, /John Roe/);
  assert.match(screen, /Roe Roofing/);
  assert.deepEqual(page.errors, []);
});

test('the key row types what a touch keyboard lacks, and a refused key rings the bell', async () => {
  const page = await atTheMenu();
  const bells = await page.evaluate(() => window.erkp.bells);
  // Esc is no option of the menu: a beep and the menu again.
  await page.click('#keyrow button:text-is("Esc")');
  await still(page);
  assert.equal(await page.evaluate(() => window.erkp.bells), bells + 1);
  assert.match(text(await readScreen(page)), /Enter option:/);

  for (const key of ['1', ...keys('12/24/934')]) await press(page, key);
  await page.click('#keyrow button:text-is("Backspace")');
  await still(page);
  await page.click('#keyrow button:text-is("Enter")');
  await still(page);
  const screen = await readScreen(page);
  assert.match(text(screen).split('\n')[5], /12\/24\/93 /);
  // The entry form, waiting for the first line.
  assert.deepEqual(screen.cursor, { visible: true, row: 8, column: 7 });
});

test('screen reader mode, from the address or the control', async () => {
  const page = await openPage(await browser.context(), browser.url, '?screenreader');
  await setUpOwner(page);
  await page.evaluate(() => window.erkp.ready);
  await still(page);
  assert.equal(await page.evaluate(() => window.erkp.terminal.options.screenReaderMode), true);
  assert.equal(await page.isChecked('#screenreader'), true);
  await page.waitForFunction(() => /Presents/.test(document.querySelector('.xterm-accessibility-tree')?.textContent));
  await page.uncheck('#screenreader');
  assert.equal(await page.evaluate(() => window.erkp.terminal.options.screenReaderMode), false);
});

test('a fatal error report ends the run, the page tells why, and a key starts it again', async () => {
  const page = await atTheMenu();
  const folder = mkdtempSync(join(tmpdir(), 'erkp-broken-'));
  // An entry with its first line alone: the second is past the end.
  writeFileSync(join(folder, 'TD122493.DAT'), '"Buy milk"\r\n', 'latin1');
  await page.setInputFiles('#upload', join(folder, 'TD122493.DAT'));
  await rowOf(page, LIST).waitFor();
  for (const key of ['2', ...keys(TODAY), 'Enter']) await press(page, key);
  // The report waits a moment before its prompt, suspended, not spinning.
  assert.match(text(await readScreen(page)), /Input past end of file[^]*Hit any key/);
  await press(page, ' ');
  await page.waitForSelector('#notice:not([hidden])');
  assert.match(await page.textContent('#notice'),
    /program has ended\. TD122493\.DAT in the browser's storage: Input past end of file\. Press a key/);
  await press(page, ' ');
  assert.match(text(await readScreen(page)), /Presents\.\.\./);
  assert.deepEqual(page.errors, []);
});

test('the program waits for a key without running at all meanwhile', async () => {
  const page = await atTheMenu();
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Performance.enable');
  const busy = async () => {
    const { metrics } = await cdp.send('Performance.getMetrics');
    return Object.fromEntries(metrics.map((m) => [m.name, m.value]));
  };
  const before = await busy();
  await page.waitForTimeout(1000);
  const later = await busy();
  // Seconds of script run in that second: about a millisecond for the
  // cursor's blink and the metrics themselves, where a wait that polled
  // runs tens of them.
  assert.ok(later.ScriptDuration - before.ScriptDuration < 0.02, `${later.ScriptDuration - before.ScriptDuration} s`);
});
