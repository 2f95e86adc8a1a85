// A small end-to-end runner on playwright-core and Debian's Chromium: tests run in order, each in
// a fresh browser context; a failure leaves a screenshot under test-results/.
import { mkdirSync } from 'node:fs'
import { chromium } from 'playwright-core'

export const BASE = process.env.ORVELLA_E2E_BASE ?? 'http://127.0.0.1:3000'
// Every page runs in one fixed zone and on the service's clock, which scripts/test-ui.sh sets a known
// distance from the real one (a chosen date and time of day): no flow depends on when the suite runs.
export const TIME_ZONE = process.env.ORVELLA_E2E_TZ ?? 'Europe/Prague'
const CLOCK_OFFSET_MS = Number(process.env.ORVELLA_E2E_CLOCK_OFFSET_MS ?? 0)
export const RESULTS = new URL('../test-results/', import.meta.url).pathname
const CHROMIUM = process.env.CHROMIUM_PATH ?? '/usr/lib/chromium/chromium'

const tests = []
export function test(name, fn) {
  tests.push({ name, fn })
}

let browser
export async function newContext(options = {}) {
  const context = await browser.newContext({ baseURL: BASE, viewport: { width: 1280, height: 800 }, timezoneId: TIME_ZONE, ...options })
  // Installed without pausing: the pages' time starts at the service's "now" and flows as real time does.
  await context.clock.install({ time: Date.now() + CLOCK_OFFSET_MS })
  return context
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
  // A flow that fails is run once more in a fresh context: on a busy two-core machine a page can miss a
  // timeout that it meets alone. Both outcomes stay in the log, and a second failure fails the suite.
  const attempts = 1 + Number(process.env.UI_E2E_RETRIES ?? 1)
  let passed = 0
  let failed = 0
  const failures = []
  const retried = []
  for (const t of tests) {
    if (filter && !t.name.includes(filter)) continue
    for (let attempt = 1; attempt <= attempts; attempt++) {
      const error = await attemptFlow(t)
      if (!error) {
        passed++
        if (attempt > 1) retried.push(t.name)
        break
      }
      if (attempt === attempts) {
        failed++
        failures.push(`${t.name}: ${error}`)
      } else console.log(`    (running it once more)`)
    }
  }
  await browser.close()
  // Repeated at the end so a log cut to its last lines still names what failed.
  for (const name of retried) console.log(`  ! passed only on a second try: ${name}`)
  for (const f of failures) console.log(`  ✗ ${f}`)
  console.log(`${passed} passed, ${failed} failed`)
  process.exitCode = failed ? 1 : 0
}

/** Runs one flow in its own browser context; the first line of its error, or null when it passed. */
async function attemptFlow(t) {
  const context = await newContext()
  context.setDefaultTimeout(10_000)
  const page = await context.newPage()
  const errors = []
  page.on('pageerror', (e) => errors.push(e.message))
  const started = Date.now()
  try {
    await t.fn({ page, context })
    console.log(`  ✓ ${t.name} (${Date.now() - started} ms)`)
    return null
  } catch (e) {
    const file = `${RESULTS}${t.name.replace(/[^a-z0-9]+/gi, '-')}.png`
    await page.screenshot({ path: file, fullPage: true }).catch(() => {})
    console.log(`  ✗ ${t.name}\n    ${String(e?.stack ?? e).split('\n').slice(0, 6).join('\n    ')}`)
    if (errors.length) console.log(`    page errors: ${errors.join(' | ')}`)
    console.log(`    screenshot: ${file}`)
    return String(e?.message ?? e).split('\n')[0]
  } finally {
    await context.close().catch(() => {})
  }
}
