// The keys of the typical run, shared by its test and the benchmark: the
// opening screens, a list created, viewed, printed and added to, and the exit.
import { TODAY, keys } from './harness.mjs';

// Each step: a label, and the keys pressed one by one before the screens
// are compared.
export const TYPICAL_RUN = [
  ['title screen', [' ']],
  ['owner screen', [' ']],
  ['main menu', [' ']],
  ['create: list date', ['1']],
  ['create: date typed', [...keys(TODAY), 'Enter']],
  ['create: first entry', [...keys('Buy milk'), 'Enter', ...keys('At the corner shop'), 'Enter']],
  ['create: another', ['y']],
  ['create: second entry', [...keys('Call Bob'), 'Enter', 'Enter']],
  ['create: done', ['n']],
  ['view', ['2', ...keys(TODAY), 'Enter']],
  ['view: back to the menu', [' ']],
  ['print: printer prompt', ['3', ...keys(TODAY), 'Enter']],
  ['print: printed', [' ']],
  ['print: back to the menu', [' ']],
  ['add: entry', ['4', ...keys(TODAY), 'Enter', ...keys('Pay rent'), 'Enter', ...keys('Before noon'), 'Enter']],
  ['add: done', ['n']],
  ['exit: thank-you screen', ['5']],
  ['exit: farewell logo', [' ']],
  ['exit: the end', [' ']],
];
