// The calendar's week view in headless Chromium (run by bench/calendar_week.sh): a new user with 500
// recorded entries and 100 planned blocks in the current week opens /calendar on the week. Figures: from
// the week's answers arriving to the first frame after the grid was patched ("timeline-render", marked by
// the view), and per pointer move while an edge or a whole block is dragged, the time from the move to the
// frame after it.
// Prints figures only.
import { createRequire } from 'node:module'

const require = createRequire(new URL('../ui/package.json', import.meta.url))
const { chromium } = require('playwright-core')

const BASE = process.env.BENCH_BASE
const RUNS = Number(process.env.BENCH_RUNS ?? 7)
const ZONE = 'Europe/Prague'
const ENTRIES = 500
const PLANS = 100
const GOAL_RENDER = 100
const GOAL_FRAME = 16

async function call(token, ws, method, path, body) {
  const r = await fetch(`${BASE}${path}`, {
    method,
    headers: { authorization: `Bearer ${token}`, 'x-timezone': ZONE, ...(ws ? { 'x-workspace-id': ws } : {}), ...(body ? { 'content-type': 'application/json' } : {}) },
    body: body ? JSON.stringify(body) : undefined,
  })
  if (!r.ok) throw new Error(`${method} ${path} answered ${r.status}: ${await r.text()}`)
  return r.json()
}

// --- seed ---------------------------------------------------------------------------------------------
const reg = await fetch(`${BASE}/api/auth/register`, {
  method: 'POST',
  headers: { 'content-type': 'application/json' },
  body: JSON.stringify({ email: `calendar-${Date.now()}@example.test`, password: 'bench-password-1', name: 'Bench' }),
})
if (!reg.ok) throw new Error(`registration answered ${reg.status}`)
const { token } = await reg.json()
const ws = (await call(token, null, 'GET', '/api/workspaces'))[0].id
const colors = ['#10b981', '#8b5cf6', '#f59e0b', '#3b82f6', '#ef4444']
const projects = []
for (const [i, color] of colors.entries()) projects.push((await call(token, ws, 'POST', '/api/projects', { name: `Project ${i + 1}`, color })).id)

// Monday of this week at local midnight, in the zone the page runs in.
const now = new Date()
const local = new Date(now.toLocaleString('en-US', { timeZone: ZONE }))
const offsetMs = local.getTime() - now.getTime()
const monday = new Date(Date.UTC(local.getFullYear(), local.getMonth(), local.getDate() - ((local.getDay() + 6) % 7)))
const at = (day, minutes) => new Date(monday.getTime() + day * 86_400_000 + minutes * 60_000 - offsetMs).toISOString()
// Deterministic spread over 07:00–22:45 with heavy overlaps, as a busy team member's week might look.
const span = (i, salt) => {
  const day = i % 7
  const start = 7 * 60 + ((i * 37 + salt) % (15 * 60))
  const length = 15 + ((i * 53 + salt) % 106)
  return [at(day, start), at(day, Math.min(start + length, 23 * 60))]
}
const batch = async (n, make) => {
  for (let i = 0; i < n; i += 20) await Promise.all(Array.from({ length: Math.min(20, n - i) }, (_, k) => make(i + k)))
}
await batch(ENTRIES, (i) => {
  const [startTime, endTime] = span(i, 0)
  return call(token, ws, 'POST', '/api/time-entries', { description: `Entry ${i}`, projectId: i % 10 ? projects[i % 5] : null, startTime, endTime })
})
await batch(PLANS, (i) => {
  const [startTime, endTime] = span(i, 11)
  return call(token, ws, 'POST', '/api/scheduled-entries', { description: `Plan ${i}`, projectId: projects[i % 5], startTime, endTime })
})

// --- measure ------------------------------------------------------------------------------------------
const browser = await chromium.launch({
  executablePath: process.env.CHROMIUM_PATH ?? '/usr/lib/chromium/chromium',
  headless: true,
  args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking', '--no-first-run'],
})
const context = await browser.newContext({ baseURL: BASE, viewport: { width: 1440, height: 900 }, timezoneId: ZONE })
const host = new URL(BASE).hostname
await context.addCookies([
  { name: 'orvella_session', value: token, domain: host, path: '/' },
  { name: 'active-workspace-id', value: ws, domain: host, path: '/' },
])
const page = await context.newPage()
page.setDefaultTimeout(60_000)
page.on('pageerror', (e) => console.error(`page error: ${e.message}`))

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b)
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2
}
const pct = (xs, p) => [...xs].sort((a, b) => a - b)[Math.min(xs.length - 1, Math.floor((p / 100) * xs.length))]

async function rendered(act) {
  await page.evaluate(() => performance.clearMeasures('timeline-render'))
  await act()
  await page.waitForFunction(() => performance.getEntriesByName('timeline-render', 'measure').length > 0, null, { polling: 20 })
  return page.evaluate(() => performance.getEntriesByName('timeline-render', 'measure')[0].duration)
}

await page.goto('/calendar')
await page.getByTestId('month-grid').waitFor()
const renders = []
let blocks = 0
for (let i = 0; i < RUNS + 1; i++) {
  await rendered(() => page.getByRole('button', { name: 'Day', exact: true }).click())
  const ms = await rendered(() => page.getByRole('button', { name: 'Week', exact: true }).click())
  if (i > 0) renders.push(ms) // the first run warms the code up
  blocks = await page.locator('[data-testid="entry-block"], [data-testid="planned-block"]').count()
}

// Frame cost while dragging: from each pointer move to just after the frame that shows it.
await page.evaluate(() => {
  window.__frames = []
  window.addEventListener('pointermove', () => {
    const t0 = performance.now()
    requestAnimationFrame(() => setTimeout(() => window.__frames.push(performance.now() - t0)))
  }, { capture: true })
})
const planned = page.getByTestId('planned-block')
// grip: 'edge' holds the bottom edge (a resize), 'body' the middle (a move, which also crosses to the next day)
async function dragFrames(grip) {
  const all = []
  for (let i = 0; i < 6; i++) {
    const block = planned.nth(i * 7 + (grip === 'body' ? 3 : 0))
    await block.scrollIntoViewIfNeeded()
    const box = await block.boundingBox()
    const x = box.x + box.width / 2
    const y = grip === 'body' ? box.y + box.height / 2 : box.y + box.height - 2
    const dx = grip === 'body' ? 120 : 0
    await page.mouse.move(x, y)
    await page.evaluate(() => (window.__frames = []).length)
    await page.mouse.down()
    await page.mouse.move(x + dx, y + 96, { steps: 40 })
    await page.mouse.move(x, y + 16, { steps: 40 })
    await page.waitForTimeout(50)
    all.push(...(await page.evaluate(() => window.__frames)))
    await page.mouse.up()
    await page.waitForTimeout(300)
  }
  return all
}
const frames = await dragFrames('edge')
const moveFrames = await dragFrames('body')
await browser.close()

const row = (what, ms, goal) =>
  console.log(`${what.padEnd(48)} ${ms.toFixed(1).padStart(8)} ms   goal ≤ ${String(goal).padStart(3)} ms   ${ms <= goal ? 'goal met' : 'goal missed'}`)
const plain = (what, ms) => console.log(`${what.padEnd(48)} ${ms.toFixed(1).padStart(8)} ms`)
console.log(`\nUI: the calendar week view, ${ENTRIES} entries and ${PLANS} planned blocks (${blocks} blocks drawn), headless Chromium`)
row(`answers arrived → week painted (median of ${RUNS})`, median(renders), GOAL_RENDER)
plain('  worst', Math.max(...renders))
console.log(`edge drag: ${frames.length} pointer moves over 6 drags`)
plain('  move → frame painted, median', median(frames))
plain('  p95', pct(frames, 95))
row('  worst', Math.max(...frames), GOAL_FRAME)
console.log(`${'  frames over 16 ms'.padEnd(48)} ${String(frames.filter((f) => f > GOAL_FRAME).length).padStart(8)}`)
console.log(`move drag: ${moveFrames.length} pointer moves over 6 drags (a day to the side and back)`)
plain('  move → frame painted, median', median(moveFrames))
plain('  p95', pct(moveFrames, 95))
row('  worst', Math.max(...moveFrames), GOAL_FRAME)
console.log(`${'  frames over 16 ms'.padEnd(48)} ${String(moveFrames.filter((f) => f > GOAL_FRAME).length).padStart(8)}`)
