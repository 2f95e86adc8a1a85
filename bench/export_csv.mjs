// Times the export view's CSV file in headless Chromium: the page at /reports/export lists the period's
// entries (all selected), and each run presses "CSV" and measures, inside the page, from the click to the
// moment the file is handed to the browser (URL.createObjectURL). That covers picking the selected entries
// in list order and building the text and the Blob — all of the export that happens in the page.
//
//   node bench/export_csv.mjs <base url> <entries> <runs>
//
// It registers an account and imports the entries itself: one a minute over the last days, with project,
// tags and texts that need quoting or a formula guard, as real descriptions do now and then.
import { createRequire } from 'node:module'

const [base, entriesText, runsText] = process.argv.slice(2)
const expected = Number(entriesText)
const runs = Number(runsText)
const { chromium } = createRequire(new URL('../ui/package.json', import.meta.url))('playwright-core')

const browser = await chromium.launch({
  executablePath: process.env.CHROMIUM_PATH ?? '/usr/lib/chromium/chromium',
  headless: true,
  args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking', '--no-first-run'],
})
try {
  const context = await browser.newContext({ baseURL: base, viewport: { width: 1280, height: 800 } })
  const api = context.request // shares the session cookie with the page
  const reg = await api.post('/api/auth/register', { data: { email: `export-bench-${Date.now()}@example.test`, password: 'bench-password-1', name: 'Bench' } })
  if (!reg.ok()) throw new Error(`registration answered ${reg.status()}`)
  // a returning user: the app remembers the active workspace, so the page asks for the report once
  const personal = (await (await api.get('/api/workspaces')).json()).find((w) => w.personal)
  await context.addCookies([{ name: 'active-workspace-id', value: personal.id, url: base }])
  const now = Date.now()
  const texts = ['Review, "final" pass', 'Standup', '=Budget check', 'Line one\nline two', 'Client call']
  const entries = Array.from({ length: expected }, (_, i) => {
    const start = now - (expected - i) * 90_000 - 3600_000
    return {
      description: `${texts[i % texts.length]} ${i}`, billable: i % 3 !== 0, projectName: `Project ${i % 12}`,
      tagNames: i % 2 ? ['design', 'backend'] : [], startTime: new Date(start).toISOString(), endTime: new Date(start + 60_000).toISOString(),
    }
  })
  const mappings = (names) => Object.fromEntries(names.map((n) => [n, { action: 'create' }]))
  const imported = await api.post('/api/time-entries/import', {
    data: { entries, projectMappings: mappings([...new Set(entries.map((e) => e.projectName))]), tagMappings: mappings(['design', 'backend']) },
    timeout: 300_000,
  })
  if (!imported.ok()) throw new Error(`the import answered ${imported.status()}: ${await imported.text()}`)
  await context.addInitScript(() => {
    const made = URL.createObjectURL.bind(URL)
    window.__exportTimes = []
    document.addEventListener('click', () => (window.__exportClick = performance.now()), true)
    URL.createObjectURL = (blob) => {
      window.__exportTimes.push({ ms: performance.now() - window.__exportClick, bytes: blob.size })
      return made(blob)
    }
  })
  // the report the page asks for, alone: the default period, local midnight 30 days back to the end of today
  const from = new Date(); from.setDate(from.getDate() - 30); from.setHours(0, 0, 0, 0)
  const to = new Date(); to.setHours(23, 59, 59, 999)
  const askedAt = Date.now()
  const report = await api.get(`/api/reports/detailed?from=${from.toISOString()}&to=${to.toISOString()}`, { timeout: 120_000 })
  const reportMs = Date.now() - askedAt
  if (!report.ok()) throw new Error(`the report answered ${report.status()}`)
  const page = await context.newPage()
  const loadStarted = Date.now()
  await page.goto('/reports/export')
  const count = page.getByTestId('export-count')
  await count.filter({ hasText: `${expected} of ${expected} selected` }).waitFor({ timeout: 120_000 })
  const loadMs = Date.now() - loadStarted
  for (let i = 0; i <= runs; i++) {
    await Promise.all([page.waitForEvent('download'), page.getByTestId('export-csv').click()])
  }
  const times = await page.evaluate(() => window.__exportTimes)
  const timed = times.slice(1).map((t) => t.ms).sort((a, b) => a - b) // the first run warms up
  console.log(JSON.stringify({
    loadMs,
    reportMs,
    bytes: times[0].bytes,
    medianMs: timed[Math.floor(timed.length / 2)],
    minMs: timed[0],
    maxMs: timed[timed.length - 1],
  }))
} finally {
  await browser.close()
}
