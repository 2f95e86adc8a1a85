// Accessibility audit of the page as it stands: axe-core's WCAG 2 A and AA rules, in the light and the dark
// theme. Any violation fails the flow, listed with the elements it concerns.
import { readFileSync } from 'node:fs'
import { createRequire } from 'node:module'
import { expect } from './harness.mjs'

let source
function axeSource() {
  if (source) return source
  // AXE_CORE_PATH names an axe.min.js outside the app's dependencies
  let path = process.env.AXE_CORE_PATH
  if (!path) {
    try {
      path = createRequire(import.meta.url).resolve('axe-core/axe.min.js')
    } catch {
      throw new Error('axe-core is not installed: add it to the devDependencies of ui/ (or set AXE_CORE_PATH to an axe.min.js)')
    }
  }
  source = readFileSync(path, 'utf8')
  return source
}

export async function auditPage(page, what) {
  const src = axeSource()
  const dark = await page.evaluate(() => document.documentElement.classList.contains('dark'))
  for (const mode of [false, true]) {
    await page.evaluate((d) => document.documentElement.classList.toggle('dark', d), mode)
    // let transitions of colours settle before contrast is measured
    await page.waitForTimeout(250)
    if (!(await page.evaluate(() => 'axe' in window))) await page.addScriptTag({ content: src })
    const violations = await page.evaluate(async () => {
      const r = await window.axe.run(document, { runOnly: ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa'] })
      return r.violations.map((v) => `${v.id} (${v.impact}): ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`)
    })
    expect(!violations.length, `${what} (${mode ? 'dark' : 'light'}) has accessibility violations:\n      ${violations.join('\n      ')}`)
  }
  await page.evaluate((d) => document.documentElement.classList.toggle('dark', d), dark)
}
