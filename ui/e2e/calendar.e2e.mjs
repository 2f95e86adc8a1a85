// The calendar against the real service: planning and adding entries in the week view, dragging edges and
// whole blocks, keys, where the scrolled grid opens, recording a plan, starting a timer from a plan, the
// month's totals, and the audit of its views. The suite's "now" is Wednesday 11 March 2026,
// 10:00 in Europe/Prague; the seeded month is reportFixture's.
import { expectAccessible } from './a11y.mjs'
import { expect, test } from './harness.mjs'
import { clock24, textOf, toast, twelveHour, waitFor } from './helpers.mjs'
import { FIXTURE, seedReportMonth } from './reportFixture.mjs'

const HOUR = 64
const at = (date, clock) => new Date(`${date}T${clock}:00+01:00`).toISOString()

/** Scrolls the grid to show `hour` and answers the page point of a day column at that time. */
async function pointAt(page, column, hour, minute = 0) {
  await page.getByTestId('timeline').evaluate((el, top) => {
    el.scrollIntoView({ block: 'nearest' })
    el.scrollTop = top
  }, (hour - 1) * HOUR)
  const box = await column.boundingBox()
  return { x: box.x + box.width / 2, y: box.y + (hour + minute / 60) * HOUR }
}
const scrollTop = (page) => page.getByTestId('timeline').evaluate((el) => el.scrollTop)

/** Drags a block's edge (its top or bottom 6 pixels) by `dy` pixels in small steps, as a hand would. */
async function dragEdge(page, block, edge, dy) {
  await block.scrollIntoViewIfNeeded()
  const box = await block.boundingBox()
  const x = box.x + box.width / 2
  const y = edge === 'top' ? box.y + 2 : box.y + box.height - 2
  await page.mouse.move(x, y)
  await page.mouse.down()
  await page.mouse.move(x, y + dy, { steps: 8 })
  await page.mouse.up()
}

const api = async (page, headers, path) => {
  const r = await page.request.get(path, { headers })
  expect(r.ok(), `GET ${path} answered ${r.status()}`)
  return r.json()
}

test('calendar: plan a block in the week view, drag its end, start a timer from it', async ({ page }) => {
  const { headers } = await seedReportMonth(page)
  await page.goto('/calendar')
  await page.getByRole('heading', { level: 1, name: 'Calendar' }).waitFor()
  await page.getByRole('button', { name: 'Week', exact: true }).click()
  // the week starts on the browser locale's first day: Sunday in the United States, Monday where none is known
  const sundayFirst = await page.evaluate(() => {
    const l = new Intl.Locale(navigator.language)
    return (l.getWeekInfo?.() ?? l.weekInfo)?.firstDay === 7
  })
  const week = (await textOf(page.getByTestId('period-label'))).replace(/\s+/g, ' ')
  expect(week === (sundayFirst ? 'Mar 8 – 14, 2026' : 'Mar 9 – 15, 2026'), `the week of today: ${week}`)
  const thursday = page.locator('[data-testid="timeline-column"][data-date="2026-03-12"]')
  await thursday.waitFor()

  // a click in the 14:00 row of Thursday offers 14:00 to 15:00
  const slot = await pointAt(page, thursday, 14, 40)
  await page.mouse.click(slot.x, slot.y)
  const popover = page.getByTestId('edit-popover')
  await popover.waitFor()
  expect((await popover.getByLabel('Start time').inputValue()) === '14:00', 'the clicked hour starts the plan')
  expect((await popover.getByLabel('End time').inputValue()) === '15:00', 'an hour long')
  await popover.getByLabel('Description').fill('Write copy')
  await page.getByTestId('plan-preview').getByText('Write copy').waitFor()
  await popover.getByRole('button', { name: 'Create' }).click()
  await popover.waitFor({ state: 'detached' })

  const block = thursday.getByTestId('planned-block').filter({ hasText: 'Write copy' })
  await block.waitFor()
  expect(Math.round((await block.boundingBox()).height) === HOUR, 'an hour tall')

  // its end dragged an hour down: 16:00
  await dragEdge(page, block, 'bottom', HOUR)
  await waitFor(async () => {
    const { entries } = await api(page, headers, '/api/scheduled-entries')
    return entries.length === 1 && entries[0].endTime === new Date('2026-03-12T16:00:00+01:00').toISOString()
  }, 'the plan ends at 16:00')
  await waitFor(async () => Math.round((await block.boundingBox()).height) === 2 * HOUR, 'drawn two hours tall')

  // started from the plan: the timer view opens with the plan's description running
  await block.click()
  await popover.waitFor()
  expect((await popover.getByLabel('End time').inputValue()) === '16:00', 'the edit form shows the new end')
  await popover.getByRole('button', { name: 'Start timer' }).click()
  await page.waitForURL((u) => u.pathname === '/')
  const current = await api(page, headers, '/api/time-entries/current')
  expect(current?.description === 'Write copy', `the timer runs with the plan's description: ${JSON.stringify(current)}`)
  const { entries } = await api(page, headers, '/api/scheduled-entries')
  expect(entries.length === 1, 'the plan stays')
})

test('calendar: a recorded entry dragged in the day view changes its end in the entry list', async ({ page }) => {
  const { headers, post } = await seedReportMonth(page)
  await post('/api/time-entries', {
    description: 'Quick call', startTime: new Date('2026-03-11T11:00:00+01:00').toISOString(), endTime: new Date('2026-03-11T11:05:00+01:00').toISOString(),
  })
  await page.goto('/')
  await page.getByTestId('entry-row').first().waitFor()
  // the sidebar leads to the calendar; a day heading of the week opens that day
  await page.getByRole('link', { name: 'Calendar' }).first().click()
  await page.getByRole('heading', { level: 1, name: 'Calendar' }).waitFor()
  await page.getByRole('button', { name: 'Week', exact: true }).click()
  await page.locator('[data-testid="week-day-heading"][aria-current="date"]').click()
  expect((await textOf(page.getByTestId('period-label'))) === 'Wed, Mar 11, 2026', 'the day view of today')

  const standup = page.getByTestId('entry-block').filter({ hasText: 'Standup' })
  await standup.waitFor()
  // the grid's lines start at midnight; the 07:00 line is the eighth
  const gutter = (await textOf(page.getByTestId('hour-label').nth(7))).replace(/\s+/g, ' ')
  const footer = (await textOf(page.getByTestId('day-footer'))).replace(/\s+/g, ' ')
  expect(footer === '2 entries 1h 5m', `the day footer: ${footer}`)
  await dragEdge(page, standup, 'bottom', HOUR / 2)
  await waitFor(async () => Math.round((await standup.boundingBox()).height) === 1.5 * HOUR, 'drawn 90 minutes tall')

  // a drag the service refuses snaps back and says why: the top of a five-minute call, drawn taller than it
  // lasts, dragged past its end
  const call = page.getByTestId('entry-block').filter({ hasText: 'Quick call' })
  const column = page.getByTestId('timeline-column')
  const topOf = async () => Math.round((await call.boundingBox()).y - (await column.boundingBox()).y)
  expect((await topOf()) === 11 * HOUR, 'the call at 11:00')
  await dragEdge(page, call, 'top', 12)
  await toast(page, 'Failed to update entry')
  await page.locator('[data-slot="description"]', { hasText: 'The end time must be after the start time' }).first().waitFor()
  await waitFor(async () => (await topOf()) === 11 * HOUR, 'the refused drag snaps back')

  await page.goto('/')
  const row = page.getByTestId('entry-row').filter({ has: page.locator('[data-testid="entry-description"][value="Standup"]') })
  await waitFor(async () => (await row.count()) === 1, 'the entry in the list')
  const start = await row.getByTestId('entry-start').inputValue()
  expect(clock24(start) === '08:00', `the start stays, got ${start}`)
  expect(clock24(await row.getByTestId('entry-end').inputValue()) === '09:30', 'the end moved by half an hour')
  // the list writes times on the same clock as the calendar's hour lines
  expect(twelveHour(start) === twelveHour(gutter) && ['7 AM', '07:00'].includes(gutter), `the list's ${start} and the gutter's ${gutter} on one clock`)
  const { entries } = await api(page, headers, '/api/time-entries?limit=50')
  expect(entries.find((e) => e.description === 'Standup')?.duration === 5400, 'ninety minutes recorded')
  expect(entries.find((e) => e.description === 'Quick call')?.duration === 300, 'the refused change left the call as it was')
})

test('calendar: the grid opens at 07:00 or an earlier entry; a block moves by drag and by keys', async ({ page }) => {
  const { headers, post } = await seedReportMonth(page)
  await post('/api/time-entries', { description: 'Early train', startTime: at('2026-03-10', '05:30'), endTime: at('2026-03-10', '06:15') })
  await post('/api/scheduled-entries', { description: 'Draft', startTime: at('2026-03-12', '13:00'), endTime: at('2026-03-12', '14:30') })
  await page.goto('/calendar')
  await page.getByRole('heading', { level: 1, name: 'Calendar' }).waitFor()
  await page.getByRole('button', { name: 'Week', exact: true }).click()

  // a week with an entry from 05:30 opens at 05:00 and draws it at its length; the next week at 07:00
  const early = page.getByTestId('entry-block').filter({ hasText: 'Early train' })
  await early.waitFor()
  await waitFor(async () => (await scrollTop(page)) === 5 * HOUR, 'the week opens at 05:00')
  expect(Math.round((await early.boundingBox()).height) === 0.75 * HOUR, 'the early entry is 45 minutes tall')
  await page.getByTestId('period-next').click()
  const sundayFirst = await page.evaluate(() => {
    const l = new Intl.Locale(navigator.language)
    return (l.getWeekInfo?.() ?? l.weekInfo)?.firstDay === 7
  })
  const nextWeek = sundayFirst ? 'Mar 15 – 21, 2026' : 'Mar 16 – 22, 2026'
  await waitFor(async () => (await textOf(page.getByTestId('period-label'))).replace(/\s+/g, ' ') === nextWeek, 'the next week')
  await waitFor(async () => (await scrollTop(page)) === 7 * HOUR, 'a week without early entries opens at 07:00')
  await page.getByTestId('period-prev').click()

  // the plan's body dragged an hour down and onto Friday: 14:00 to 15:30 there, its length kept
  const draft = page.getByTestId('planned-block').filter({ hasText: 'Draft' })
  await draft.waitFor()
  await draft.scrollIntoViewIfNeeded()
  const box = await draft.boundingBox()
  const friday = await page.locator('[data-testid="timeline-column"][data-date="2026-03-13"]').boundingBox()
  const y = box.y + 20
  await page.mouse.move(box.x + box.width / 2, y)
  await page.mouse.down()
  await page.mouse.move(friday.x + friday.width / 2, y + HOUR, { steps: 10 })
  await page.mouse.up()
  await waitFor(async () => {
    const { entries } = await api(page, headers, '/api/scheduled-entries')
    return entries.length === 1 && entries[0].startTime === at('2026-03-13', '14:00') && entries[0].endTime === at('2026-03-13', '15:30')
  }, 'the plan moved to Friday 14:00 – 15:30')
  await page.locator('[data-testid="timeline-column"][data-date="2026-03-13"]').getByTestId('planned-block').filter({ hasText: 'Draft' }).waitFor()
  expect((await page.getByTestId('edit-popover').count()) === 0, 'a drag does not open the plan')

  // Alt+Shift+Down twice moves the focused entry half an hour later, said for screen readers
  const standup = page.getByTestId('entry-block').filter({ hasText: 'Standup' })
  await standup.focus()
  await page.keyboard.press('Alt+Shift+ArrowDown')
  await waitFor(async () => (await textOf(page.getByTestId('timeline-announcement'))).startsWith('Standup: 8:15'), 'the move is announced')
  await page.keyboard.press('Alt+Shift+ArrowDown')
  await waitFor(async () => {
    const { entries } = await api(page, headers, '/api/time-entries?limit=50')
    const e = entries.find((x) => x.description === 'Standup')
    return e?.startTime === at('2026-03-11', '08:30') && e.endTime === at('2026-03-11', '09:30') && e.duration === 3600
  }, 'the entry runs 08:30 – 09:30')
  expect(await standup.evaluate((el) => el === document.activeElement), 'the moved block keeps the focus')
})

test('calendar: free time adds an entry, and a planned block is recorded as one', async ({ page }) => {
  const { headers, post, projects } = await seedReportMonth(page)
  await post('/api/scheduled-entries', { description: 'Review', projectId: projects.website.id, startTime: at('2026-03-09', '10:00'), endTime: at('2026-03-09', '11:30') })
  await page.goto('/calendar')
  await page.getByRole('heading', { level: 1, name: 'Calendar' }).waitFor()
  await page.getByRole('button', { name: 'Week', exact: true }).click()
  const tuesday = page.locator('[data-testid="timeline-column"][data-date="2026-03-10"]')
  await tuesday.waitFor()

  const slot = await pointAt(page, tuesday, 15, 20)
  await page.mouse.click(slot.x, slot.y)
  const popover = page.getByTestId('edit-popover')
  await popover.waitFor()
  await popover.getByRole('button', { name: 'Add entry', exact: true }).click()
  await popover.getByLabel('Description').fill('Client call')
  await popover.getByRole('checkbox', { name: 'Billable' }).click()
  await expectAccessible(page, 'calendar add-entry popover')
  await popover.getByRole('button', { name: 'Save entry' }).click()
  await popover.waitFor({ state: 'detached' })
  await tuesday.getByTestId('entry-block').filter({ hasText: 'Client call' }).waitFor()
  let { entries } = await api(page, headers, '/api/time-entries?limit=50')
  const call = entries.find((e) => e.description === 'Client call')
  expect(call?.startTime === at('2026-03-10', '15:00') && call.endTime === at('2026-03-10', '16:00') && call.billable === false, `the entry: ${JSON.stringify(call)}`)

  // recorded, the plan becomes an entry with its times and project, and leaves the grid
  const review = page.getByTestId('planned-block').filter({ hasText: 'Review' })
  await review.scrollIntoViewIfNeeded()
  await review.click()
  await popover.waitFor()
  await expectAccessible(page, 'calendar planned-block popover')
  await popover.getByRole('button', { name: 'Record as entry' }).click()
  await toast(page, 'Recorded as entry')
  await page.getByTestId('entry-block').filter({ hasText: 'Review' }).waitFor()
  await waitFor(async () => (await review.count()) === 0, 'the plan is gone')
  ;({ entries } = await api(page, headers, '/api/time-entries?limit=50'))
  const recorded = entries.find((e) => e.description === 'Review')
  expect(recorded?.startTime === at('2026-03-09', '10:00') && recorded.endTime === at('2026-03-09', '11:30') && recorded.projectId === projects.website.id,
    `the recorded entry: ${JSON.stringify(recorded)}`)
  expect((await api(page, headers, '/api/scheduled-entries')).entries.length === 0, 'no plan left')
})

const seconds = (text) => {
  const m = /^(?:(\d+)h)?\s*(?:(\d+)m)?\s*(?:(\d+)s)?$/.exec(text.trim())
  expect(m, `a duration: ${text}`)
  return Number(m[1] ?? 0) * 3600 + Number(m[2] ?? 0) * 60 + Number(m[3] ?? 0)
}

test('calendar: the month grid totals the seeded month and passes the audit in every view', async ({ page }) => {
  const { post, projects } = await seedReportMonth(page)
  await post('/api/scheduled-entries', {
    description: 'Review', projectId: projects.website.id,
    startTime: new Date('2026-03-13T09:00:00+01:00').toISOString(), endTime: new Date('2026-03-13T10:30:00+01:00').toISOString(),
  })
  await page.goto('/calendar')
  await page.getByTestId('month-grid').waitFor()
  expect((await textOf(page.getByTestId('period-label'))) === 'March 2026', 'the month of today')
  const total = (await textOf(page.getByTestId('month-total'))).replace(/\s+total$/, '')
  expect(total === FIXTURE.month.total, `the month total is the sum of its entries: ${total}`)

  // the cells add up to the same total, and a planned day shows only its planned line
  const cellTotals = await page.locator('[data-testid="month-cell-total"]').allInnerTexts()
  const recorded = cellTotals.map((t) => t.split(' + ')[0]).filter((t) => t && !t.includes('planned'))
  expect(recorded.reduce((s, t) => s + seconds(t), 0) === seconds(FIXTURE.month.total), `cells: ${recorded.join(', ')}`)
  const friday = page.locator('[data-testid="month-cell"][data-date="2026-03-13"]')
  expect((await textOf(friday.getByTestId('month-cell-total'))) === '1h 30m planned', 'the planned line alone')
  expect((await textOf(page.getByTestId('month-days'))) === '7 days with entries', 'six recorded days and a planned one')
  await expectAccessible(page, 'calendar month view')

  // next and back; a cell opens its day
  await page.getByTestId('period-next').click()
  await waitFor(async () => (await textOf(page.getByTestId('period-label'))) === 'April 2026', 'the next month')
  await page.getByTestId('period-prev').click()
  await page.locator('[data-testid="month-cell"][data-date="2026-03-02"]').click()
  expect((await textOf(page.getByTestId('period-label'))) === 'Mon, Mar 2, 2026', 'the cell opens its day')
  await page.getByTestId('entry-block').filter({ hasText: 'Landing page' }).waitFor()
  await expectAccessible(page, 'calendar day view')

  await page.getByRole('button', { name: 'Week', exact: true }).click()
  await page.getByTestId('entry-block').filter({ hasText: 'Weekly sync' }).waitFor()
  await page.getByTestId('period-next').click()
  await page.getByTestId('planned-block').filter({ hasText: 'Review' }).waitFor()
  await expectAccessible(page, 'calendar week view')
})
