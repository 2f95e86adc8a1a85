// The import view with a large Toggl Track file, in headless Chromium against a running service.
//
//   node bench/ui_import.mjs <base URL> <work folder>
//
// Writes a Toggl Track detailed export of BENCH_IMPORT_ROWS rows (default 100,000; kept under the view's 10 MiB)
// and chooses it on /reports/import. Prints: the time from "Next" to the mapping step (the file read and
// every row checked in the worker, the mappings made, the first page drawn) and the longest task of the
// page's main thread meanwhile; then the time from "Import <n> entries" to the answer shown, with its longest block and
// the request's own time and size. Exits non-zero only when it could not measure.
import { readFileSync, statSync, writeFileSync } from 'node:fs'
import { cpus, loadavg } from 'node:os'
import { createRequire } from 'node:module'

const require = createRequire(new URL('../ui/package.json', import.meta.url))
const { chromium } = require('playwright-core')

const [base, work] = process.argv.slice(2)
const ROWS = Number(process.env.BENCH_IMPORT_ROWS ?? 100000)
const CHROMIUM = process.env.CHROMIUM_PATH ?? '/usr/lib/chromium/chromium'

function togglFile(rows) {
  const lines = ['User,Email,Client,Project,Task,Description,Billable,Start date,Start time,End date,End time,Duration,Tags,Amount (EUR)']
  const pad = (n) => String(n).padStart(2, '0')
  const day0 = Date.UTC(2023, 0, 2)
  for (let i = 0; i < rows; i++) {
    const day = new Date(day0 + Math.floor(i / 8) * 86400000)
    const date = `${day.getUTCFullYear()}-${pad(day.getUTCMonth() + 1)}-${pad(day.getUTCDate())}`
    const start = 8 + (i % 8)
    const minutes = 15 + (i % 4) * 10
    const description = i % 10 === 0 ? `"Call, follow-up ""${i}"""` : `Task ${i}`
    const tags = i % 2 ? '"design, ui"' : 'ops'
    lines.push(
      `Jo,j@x.io,,Project ${i % 20},,${description},${i % 3 ? 'Yes' : 'No'},${date},${pad(start)}:00:00,${date},${pad(start)}:${pad(minutes)}:00,00:${pad(minutes)}:00,${tags},${(minutes * 0.8).toFixed(2)}`,
    )
  }
  return '\ufeff' + lines.join('\r\n') + '\r\n'
}

const file = `${work}/Toggl_time_entries_${ROWS}.csv`
writeFileSync(file, togglFile(ROWS))
const bytes = statSync(file).size

const browser = await chromium.launch({ executablePath: CHROMIUM, headless: true, args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking', '--no-first-run'] })
try {
  const context = await browser.newContext({ baseURL: base, viewport: { width: 1280, height: 800 }, timezoneId: 'Europe/Prague' })
  const page = await context.newPage()
  const errors = []
  page.on('pageerror', (e) => errors.push(e.message))
  const reg = await page.request.post('/api/auth/register', { data: { email: `bench-${Date.now()}@example.test`, password: 'bench-password-1', name: 'Bench' } })
  if (!reg.ok()) throw new Error(`registration answered ${reg.status()}`)
  for (const name of ['Project 0', 'Project 1', 'Project 2']) {
    const r = await page.request.post('/api/projects', { data: { name, color: '#0ea5e9', description: null, currency: 'EUR', clientId: null } })
    if (!r.ok()) throw new Error(`project creation answered ${r.status()}`)
  }
  await page.goto('/reports/import')
  await page.getByTestId('import-drop-zone').waitFor()
  await page.getByTestId('import-file-input').setInputFiles(file)
  await Promise.race([page.getByTestId('import-file').waitFor(), page.getByTestId('import-upload-error').waitFor()])
  if (await page.getByTestId('import-upload-error').count()) throw new Error(await page.getByTestId('import-upload-error').innerText())

  // The page's main thread, from Chromium's own trace: every task it ran, with its wall time and the CPU time
  // the thread had in it (on a busy machine a task waits for a core, and its wall time grows with the load).
  const trace = `${work}/trace.json`
  const traced = async (work) => {
    await browser.startTracing(page, { path: trace, categories: ['devtools.timeline', 'disabled-by-default-devtools.timeline'] })
    await work()
    await page.waitForTimeout(300)
    await browser.stopTracing()
    const events = JSON.parse(readFileSync(trace, 'utf8')).traceEvents
    const threads = new Map(events.filter((e) => e.ph === 'M' && e.name === 'thread_name').map((e) => [`${e.pid}:${e.tid}`, e.args.name]))
    const tasks = events.filter((e) => e.ph === 'X' && e.name === 'RunTask' && threads.get(`${e.pid}:${e.tid}`) === 'CrRendererMain')
    const longest = tasks.reduce((a, e) => (e.dur > a.dur ? e : a), { dur: 0, tdur: 0 })
    return { wall: longest.dur / 1000, cpu: (longest.tdur ?? 0) / 1000, over50: tasks.filter((e) => e.dur > 50000).length }
  }

  let parseMs = 0
  const parseBlocks = await traced(async () => {
    const t0 = Date.now()
    await page.getByTestId('import-next').click()
    await page.getByTestId('import-mapping').waitFor({ timeout: 120000 })
    await page.getByTestId('preview-entry').first().waitFor()
    parseMs = Date.now() - t0
  })
  const counts = await page.getByTestId('preview-counts').innerText()

  await page.getByRole('button', { name: 'Review import' }).click()
  const button = page.getByRole('button', { name: /^Import \d+ entries$/ })
  await button.waitFor()
  let request = null
  page.on('requestfinished', async (r) => {
    if (!r.url().endsWith('/api/time-entries/import')) return
    const timing = r.timing()
    const response = await r.response()
    request = { bytes: Number((await r.allHeaders())['content-length'] ?? 0), status: response?.status(), ms: timing.responseEnd }
  })
  let sendMs = 0
  const sendBlocks = await traced(async () => {
    const t0 = Date.now()
    await button.click()
    await page.getByTestId('import-done').waitFor({ timeout: 600000 })
    sendMs = Date.now() - t0
  })
  const outcome = (await page.getByTestId('import-done').innerText()).replace(/\s+/g, ' ').trim()
  if (errors.length) throw new Error(`page errors: ${errors.join(' | ')}`)

  const mb = (n) => (n / 1024 / 1024).toFixed(2)
  const ms = (n) => `${Math.round(n)}`
  const verdict = (ok) => (ok ? 'goal met' : 'goal missed')
  const block = (b) => `${ms(b.wall)} (${ms(b.cpu)} on the CPU)`
  console.log(`Import view: Toggl Track file of ${ROWS.toLocaleString('en')} rows, ${mb(bytes)} MiB (view's limit 10 MiB); load average ${loadavg()[0].toFixed(1)} on ${cpus().length} CPUs`)
  console.log(`  rows read                                        ${counts}`)
  console.log(`  Next → mapping step and preview shown (ms)       ${ms(parseMs)}   goal ≤ 2000: ${verdict(parseMs <= 2000)}`)
  console.log(`  longest main-thread task meanwhile (ms)          ${block(parseBlocks)}   goal ≤ 100: ${verdict(parseBlocks.wall <= 100)}`)
  console.log(`    tasks over 50 ms                               ${parseBlocks.over50}`)
  console.log(`  Import → answer shown (ms)                       ${ms(sendMs)}`)
  console.log(`    the request: body (MiB), status, time (ms)     ${request ? `${mb(request.bytes)}, ${request.status}, ${ms(request.ms)}` : 'not seen'}`)
  console.log(`    longest main-thread task meanwhile (ms)        ${block(sendBlocks)}`)
  console.log(`  outcome                                          ${outcome.slice(0, 120)}`)
} finally {
  await browser.close()
}
