// The accessibility audit of a page: axe-core's WCAG 2 A and AA rules, in the light and the dark theme.
import { readFileSync } from 'node:fs'
import { createRequire } from 'node:module'
import { expect } from './harness.mjs'
import { waitFor } from './helpers.mjs'

let axeSource
function axeScript() {
  if (axeSource) return axeSource
  let file = process.env.ORVELLA_AXE_CORE || process.env.ORVELLA_AXE_PATH
  if (!file) {
    try {
      file = createRequire(import.meta.url).resolve('axe-core/axe.min.js')
    } catch {
      throw new Error('axe-core is not installed: add it to the UI dev dependencies, or set ORVELLA_AXE_CORE to its axe.min.js')
    }
  }
  return (axeSource = readFileSync(file, 'utf8'))
}

/** Audits the page as it stands against WCAG 2 A and AA, in the light and the dark theme (through the system
 *  preference the app follows by default); any violation fails. `exclude`: selectors of parts audited elsewhere. */
export async function expectAccessible(page, what, { exclude = [] } = {}) {
  if (!(await page.evaluate(() => 'axe' in window))) await page.addScriptTag({ content: axeScript() })
  try {
    for (const scheme of ['light', 'dark']) {
      await page.emulateMedia({ colorScheme: scheme })
      await waitFor(async () => (await page.locator('html').evaluate((el) => el.classList.contains('dark'))) === (scheme === 'dark'),
        `the page follows the ${scheme} preference`)
      // let colour transitions settle, and finite animations end (a view fading in is still translucent),
      // before contrast is measured
      await page.waitForTimeout(250)
      await page.evaluate(() =>
        Promise.all(document.getAnimations().filter((a) => a.effect?.getComputedTiming().endTime !== Infinity).map((a) => a.finished.catch(() => {}))))
      const { violations } = await page.evaluate((excluded) =>
        window.axe.run({ include: [['html']], exclude: excluded.map((s) => [s]) },
          { runOnly: ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa'], resultTypes: ['violations'] }), exclude)
      const found = violations.map((v) => `${v.id} (${v.help}): ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`)
      expect(!found.length, `${what} (${scheme} theme) has accessibility violations:\n  ${found.join('\n  ')}`)
    }
  } finally {
    await page.emulateMedia({ colorScheme: null })
  }
}
