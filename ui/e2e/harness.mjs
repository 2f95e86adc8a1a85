// A small end-to-end runner on playwright-core and Debian's Chromium: tests run in order, each in
// a fresh browser context; a failure leaves a screenshot under test-results/.
import { mkdirSync } from 'node:fs'
import { chromium } from 'playwright-core'

export const BASE = process.env.ORVELLA_E2E_BASE ?? 'http://127.0.0.1:3000'
export const RESULTS = new URL('../test-results/', import.meta.url).pathname
const CHROMIUM = process.env.CHROMIUM_PATH ?? '/usr/lib/chromium/chromium'

const tests = []
export function test(name, fn) {
  tests.push({ name, fn })
}

let browser
export async function newContext(options = {}) {
  return browser.newContext({ baseURL: BASE, viewport: { width: 1280, height: 800 }, ...options })
}

let seq = 0
export function uniqueEmail(prefix = 'user') {
  return `${prefix}-${Date.now().toString(36)}-${seq++}@example.com`
}

export function expect(cond, message) {
  if (!cond) throw new Error(message)
}

export async function run() {
  mkdirSync(RESULTS, { recursive: true })
  browser = await chromium.launch({
    executablePath: CHROMIUM,
    headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking', '--no-first-run'],
  })
  const filter = process.env.UI_E2E_FILTER
  let passed = 0
  let failed = 0
  for (const t of tests) {
    if (filter && !t.name.includes(filter)) continue
    const context = await newContext()
    context.setDefaultTimeout(10_000)
    const page = await context.newPage()
    const errors = []
    page.on('pageerror', (e) => errors.push(e.message))
    const started = Date.now()
    try {
      await t.fn({ page, context })
      passed++
      console.log(`  ✓ ${t.name} (${Date.now() - started} ms)`)
    } catch (e) {
      failed++
      const file = `${RESULTS}${t.name.replace(/[^a-z0-9]+/gi, '-')}.png`
      await page.screenshot({ path: file, fullPage: true }).catch(() => {})
      console.log(`  ✗ ${t.name}\n    ${String(e?.stack ?? e).split('\n').slice(0, 6).join('\n    ')}`)
      if (errors.length) console.log(`    page errors: ${errors.join(' | ')}`)
      console.log(`    screenshot: ${file}`)
    } finally {
      await context.close().catch(() => {})
    }
  }
  await browser.close()
  console.log(`${passed} passed, ${failed} failed`)
  process.exitCode = failed ? 1 : 0
}
