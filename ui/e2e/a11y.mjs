// The accessibility audit of a page: axe-core's WCAG 2 A and AA rules, in the colour mode the page shows.
import { readFileSync } from 'node:fs'
import { createRequire } from 'node:module'
import { expect } from './harness.mjs'

let source = null
function axeSource() {
  if (source) return source
  let path = process.env.ORVELLA_AXE_PATH
  if (!path) {
    try {
      path = createRequire(import.meta.url).resolve('axe-core/axe.min.js')
    } catch {
      throw new Error('axe-core is not installed: add it to the UI dev dependencies, or point ORVELLA_AXE_PATH at axe.min.js')
    }
  }
  source = readFileSync(path, 'utf8')
  return source
}

/** Fails with every violation found on the page as it is now. */
export async function expectAccessible(page, label) {
  if (!(await page.evaluate(() => 'axe' in window))) await page.addScriptTag({ content: axeSource() })
  const result = await page.evaluate(() => window.axe.run(document, { runOnly: ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa'] }))
  const found = result.violations.map((v) => `${v.id} (${v.help}): ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`)
  expect(!found.length, `${label}: accessibility violations\n      ${found.join('\n      ')}`)
}

/** The audit in the light and the dark colour scheme (the app follows the system's by default). */
export async function expectAccessibleInBothSchemes(page, label, settle = 300) {
  for (const colorScheme of ['light', 'dark']) {
    await page.emulateMedia({ colorScheme })
    await page.waitForTimeout(settle)
    await expectAccessible(page, `${label} (${colorScheme})`)
  }
  await page.emulateMedia({ colorScheme: 'light' })
}
