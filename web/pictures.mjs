// The README's pictures of the page (make web-pictures): the main menu, a
// list on view and a printout's sheet, taken in headless Chromium from the
// built site on the frozen clock, into docs/.
import { join } from 'node:path';
import { TODAY, keys, openBrowser, openPage, press, setUpOwner } from './test/harness.mjs';

const docs = process.argv[2] || new URL('../docs', import.meta.url).pathname;
const browser = await openBrowser();
try {
  const context = await browser.context();
  const page = await openPage(context, browser.url);
  await setUpOwner(page);
  await page.evaluate(() => window.erkp.ready);
  for (const key of [' ', ' ', ' ']) await press(page, key);
  const run = async (list) => {
    for (const key of list) await press(page, key);
  };
  await run(['1', ...keys(TODAY), 'Enter', ...keys('Buy milk'), 'Enter', ...keys('At the corner shop'), 'Enter', 'y']);
  await run([...keys('Call Bob'), 'Enter', ...keys('About the leaking tap in the kitchen'), 'Enter', 'y']);
  await run([...keys('Pay rent'), 'Enter', ...keys('Before noon'), 'Enter', 'n']);
  // The whole page at the menu, with the list in its panel.
  await page.screenshot({ path: join(docs, 'web-menu.png') });
  await run(['2', ...keys(TODAY), 'Enter']);
  await page.locator('#screen').screenshot({ path: join(docs, 'web-list.png') });
  await run([' ', '3', ...keys(TODAY), 'Enter', ' ']);
  await page.locator('#printout').screenshot({ path: join(docs, 'web-printout.png') });
  if (page.errors.length) throw new Error(page.errors.join('\n'));
} finally {
  await browser.close();
}
