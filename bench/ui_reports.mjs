// The reports view in headless Chromium (run by bench/ui_reports.sh): the owner of the seeded team
// workspace opens /reports and picks "Last month", then changes client-side filters. The view marks the
// report's arrival and each filter change, and measures to the first frame after the patched view
// ("report-render", "report-filter-render"); this script reads those measures. Prints figures only.
import { createRequire } from 'node:module'

const require = createRequire(new URL('../ui/package.json', import.meta.url))
const { chromium } = require('playwright-core')

const BASE = process.env.BENCH_BASE
const RUNS = Number(process.env.BENCH_RUNS ?? 7)
const GOAL_FIRST = 500
const GOAL_FILTER = 100

const browser = await chromium.launch({
  executablePath: process.env.CHROMIUM_PATH ?? '/usr/lib/chromium/chromium',
  headless: true,
  args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking', '--no-first-run'],
})
const context = await browser.newContext({ baseURL: BASE, viewport: { width: 1440, height: 900 }, timezoneId: process.env.BENCH_ZONE })
const host = new URL(BASE).hostname
await context.addCookies([
  { name: 'orvella_session', value: process.env.BENCH_TOKEN, domain: host, path: '/' },
  { name: 'active-workspace-id', value: process.env.BENCH_WORKSPACE, domain: host, path: '/' },
])
const page = await context.newPage()
page.setDefaultTimeout(60_000)
page.on('pageerror', (e) => console.error(`page error: ${e.message}`))

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b)
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2
}

/** Runs `act` and waits for the next measure called `name`; its duration in ms. */
async function measured(name, act) {
  await page.evaluate((n) => performance.clearMeasures(n), name)
  await act()
  await page.waitForFunction((n) => performance.getEntriesByName(n, 'measure').length > 0, name, { polling: 20 })
  return page.evaluate((n) => performance.getEntriesByName(n, 'measure')[0].duration, name)
}

async function preset(name) {
  await page.getByTestId('date-presets').click()
  await page.getByRole('menuitem', { name, exact: true }).click()
}

await page.goto('/reports')
await page.getByTestId('summary-cards').waitFor()

// First render: "Last month" after a small period ("Yesterday"), so every run lays the big month out anew.
const first = []
const fetches = []
let entries = 0
for (let i = 0; i < RUNS + 1; i++) {
  await preset('Yesterday')
  await page.getByTestId('report-loading').waitFor({ state: 'detached' })
  const started = Date.now()
  const ms = await measured('report-render', () => preset('Last month'))
  fetches.push(Date.now() - started - ms)
  if (i > 0) first.push(ms) // the first run warms the code up
  entries = Number((await page.getByTestId('entries-count').innerText()).replace(/\D/g, ''))
}

// Filter changes on the month: projects, a tag, billable, and clearing, each a separate change.
const filter = []
async function toggleOption(testId, index) {
  const ms = await measured('report-filter-render', async () => {
    await page.getByTestId(testId).click()
    await page.getByRole('option').nth(index).click()
  })
  await page.keyboard.press('Escape')
  return ms
}
for (let i = 0; i < RUNS; i++) {
  filter.push(await toggleOption('filter-project', i % 5))
  filter.push(await toggleOption('filter-tag', (i + 2) % 5))
  filter.push(await measured('report-filter-render', () => page.getByTestId('filters-clear').click()))
  filter.push(await toggleOption('filter-billable', 1 + (i % 2)))
  filter.push(await measured('report-filter-render', () => page.getByTestId('filters-clear').click()))
}
await browser.close()

const row = (what, ms, goal) =>
  console.log(`${what.padEnd(44)} ${ms.toFixed(1).padStart(8)} ms   goal ≤ ${String(goal).padStart(3)} ms   ${ms <= goal ? 'goal met' : 'goal missed'}`)
console.log(`\nUI: the reports view, "Last month" of the seeded 50-member workspace (${entries.toLocaleString('en')} entries; ` +
  `${Number(process.env.BENCH_ENTRIES).toLocaleString('en')} seeded over two years), headless Chromium, median of ${RUNS}`)
row('answer arrived → view rendered', median(first), GOAL_FIRST)
console.log(`${'  worst'.padEnd(44)} ${Math.max(...first).toFixed(1).padStart(8)} ms`)
row(`filter change → view rendered (${filter.length} changes)`, median(filter), GOAL_FILTER)
console.log(`${'  worst'.padEnd(44)} ${Math.max(...filter).toFixed(1).padStart(8)} ms`)
console.log(`${'preset chosen → answer parsed (approx.)'.padEnd(44)} ${median(fetches.slice(1)).toFixed(1).padStart(8)} ms`)
