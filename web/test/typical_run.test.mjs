// The typical run on the page, screen by screen beside the Linux build given
// the same keys on the same frozen clock: the owner form, the opening
// screens, the menu, a list created, viewed, printed and added to, the exit
// and the restart.  Then what it left: the list's bytes, the printout's
// sheet and bytes, and the lists after a reload.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import {
  LIST, LinuxRun, TODAY, bytesOf, differences, downloaded, openBrowser, openPage, press, readScreen,
  setUpOwner, still, stored, text,
} from './harness.mjs';
import { TYPICAL_RUN } from './typical_run.mjs';


let browser;
let context;
let page;
let linux;
const mismatches = [];

before(async () => {
  browser = await openBrowser();
  context = await browser.context();
  linux = new LinuxRun();
});
after(async () => {
  await linux?.close();
  await browser?.close();
});

test('the typical run shows the Linux build\'s screens, cell by cell and colour by colour', async () => {
  page = await openPage(context, browser.url);
  await setUpOwner(page);
  await page.evaluate(() => window.erkp.ready);
  await still(page);
  // The renderer that draws the shadow and block glyphs solid.
  assert.equal(await page.evaluate(() => window.erkp.renderer), 'webgl');
  const compare = async (label, linuxScreen) => {
    const web = await readScreen(page);
    const diff = differences(web, linuxScreen);
    if (diff.length) mismatches.push(`${label}:\n  ${diff.slice(0, 8).join('\n  ')}\n${text(web)}`);
  };
  await compare('logo screen', await linux.step());
  let frames = 1;
  for (const [label, stepKeys] of TYPICAL_RUN) {
    let linuxScreen;
    // Every key's frame, not only the last of a step.
    for (const [i, key] of stepKeys.entries()) {
      await press(page, key);
      linuxScreen = await linux.step(bytesOf(key));
      await compare(`${label} (key ${i + 1}, ${JSON.stringify(key)})`, linuxScreen);
      frames += 1;
    }
  }
  assert.deepEqual(mismatches, [], mismatches.join('\n\n'));
  assert.equal((await linux.step()).running, false, 'the Linux build ended at the exit');
  assert.match(await page.textContent('#notice'), /program has ended.*Press a key to start it again/);
  assert.ok(frames > 60);

  // The restart shows the first screen of a new run.
  await press(page, ' ');
  const again = new LinuxRun();
  try {
    assert.deepEqual(differences(await readScreen(page), await again.step()), []);
  } finally {
    await again.close();
  }
  assert.equal(await page.isHidden('#notice'), true);
  assert.deepEqual(page.errors, []);
  // Nothing came from anywhere but the site's own folder.
  assert.deepEqual(page.requests.filter((url) => !url.startsWith(browser.url) && !/^(data|blob):/.test(url)), []);
});

test('the list downloaded holds the Linux build\'s bytes', async () => {
  const row = page.locator(`#lists-body tr[data-name="${LIST}"]`);
  assert.deepEqual(await row.locator('td').allTextContents().then((t) => t.slice(0, 2)), [TODAY, '3']);
  const { name, bytes } = await downloaded(page, () => row.locator('button.download').click());
  assert.equal(name, LIST);
  assert.deepEqual(bytes, linux.file(LIST));
  assert.equal(
    bytes.toString('latin1'),
    '"Buy milk","At the corner shop"\r\n"Call Bob",""\r\n"Pay rent","Before noon"\r\n',
  );
});

test('the printout sheet reads as the Linux build\'s printout, and its download is its bytes', async () => {
  const printed = linux.file('printout.prn');
  // The printout as the page shows it: code page 437 glyphs, lines without
  // their carriage returns, the form feed a page's end.
  // The box glyphs of the sheet; the rest of a printout here is ASCII.
  const glyphs = { 0xc9: '╔', 0xbb: '╗', 0xc8: '╚', 0xbc: '╝', 0xcd: '═', 0xba: '║', 0xcc: '╠', 0xb9: '╣',
    0xcb: '╦', 0xca: '╩', 0xce: '╬', 0xc7: '╟', 0xb6: '╢', 0xc4: '─', 0xd7: '╫' };
  const cp437 = [...printed].map((b) => glyphs[b] ?? (b < 0x80 ? String.fromCharCode(b) : '?')).join('');
  const pages = cp437.replace(/\r/g, '').split('\f').filter((p, i, all) => i < all.length - 1 || p.trim());
  const sheet = await page.locator('#sheet .page').allTextContents();
  assert.deepEqual(sheet, pages);
  assert.match(sheet[0], /ERRANDKEEPER LIST FOR 12\/24\/93/);
  const { name, bytes } = await downloaded(page, () => page.click('#download-prn'));
  assert.equal(name, 'TD122493.PRN');
  assert.deepEqual(bytes, printed);
});

test('the lists survive a reload', async () => {
  await page.reload();
  await page.waitForSelector(`#lists-body tr[data-name="${LIST}"]`);
  // The owner is kept too: the program starts without the form.
  await page.evaluate(() => window.erkp.ready);
  assert.equal(await page.isHidden('#owner'), true);
  const { bytes } = await downloaded(page, () =>
    page.locator(`#lists-body tr[data-name="${LIST}"] button.download`).click(),
  );
  assert.deepEqual(bytes, linux.file(LIST));
  // Nothing but the owner's file and the list: no lock file or temporary
  // of a save was kept.
  const files = await stored(page);
  assert.deepEqual(Object.keys(files).sort(), ['ERKP.CFG', LIST]);
  assert.deepEqual(Buffer.from(files[LIST]), linux.file(LIST));
});
