// The views on a phone-sized window: the timer driven by touch as a phone user would, and the timer, reports,
// export and dashboard audited and checked for text that leaves its box or is cut short.
import { expectAccessible } from './a11y.mjs'
import { expect, newContext, RESULTS, test } from './harness.mjs'
import { registerThroughUi, textOf, toast, waitFor } from './helpers.mjs'
import { seedReportMonth } from './reportFixture.mjs'

const VIEWPORT = { width: 375, height: 740 }

function overlaps(a, b) {
  return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height
}

/** One touch at the middle of what is visible there now: no waiting for the element to be uncovered. */
async function tapOnce(page, locator) {
  const box = await locator.boundingBox()
  expect(box, 'the element to tap is laid out')
  await page.touchscreen.tap(box.x + box.width / 2, box.y + box.height / 2)
}

/** Across without any sideways scrolling; down once scrolled to, as a phone user scrolls a dialog. */
async function expectFullyInView(locator, what) {
  const across = (box) => box && box.x >= 0 && box.x + box.width <= VIEWPORT.width
  const before = await locator.boundingBox()
  expect(across(before), `${what} fits across the ${VIEWPORT.width} px window, got ${JSON.stringify(before)}`)
  await locator.scrollIntoViewIfNeeded()
  const box = await locator.boundingBox()
  const inside = across(box) && box.y >= 0 && box.y + box.height <= VIEWPORT.height
  expect(inside, `${what} lies inside the ${VIEWPORT.width}×${VIEWPORT.height} window, got ${JSON.stringify(box)}`)
}

const nextDay = (value) => {
  const [y, m, d] = value.split('-').map(Number)
  const next = new Date(Date.UTC(y, m - 1, d + 1))
  return next.toISOString().slice(0, 10)
}

test('narrow: on a phone the first tap on start starts, a typed 2h is two hours, the date dialog fits', async () => {
  const context = await newContext({ viewport: VIEWPORT, hasTouch: true, isMobile: true })
  context.setDefaultTimeout(10_000)
  const page = await context.newPage()
  try {
    await registerThroughUi(page)
    const bar = page.getByTestId('timer-bar')
    const toggle = bar.getByTestId('timer-toggle')

    // The suggestion list says "No matches" and must leave the start button free.
    await bar.getByTestId('timer-description').tap()
    await bar.getByTestId('timer-description').pressSequentially('Qwzx nothing like it')
    const list = page.getByTestId('suggestions')
    await list.getByText('No matches').waitFor()
    await page.screenshot({ path: `${RESULTS}narrow-no-matches.png` })
    const listBox = await list.boundingBox()
    expect(!overlaps(listBox, await toggle.boundingBox()), 'the suggestion list does not cover the start button')

    await tapOnce(page, toggle)
    await waitFor(async () => (await toggle.getAttribute('aria-label')) === 'Stop timer', 'one tap on start starts the timer')
    await waitFor(async () => (await textOf(bar.getByTestId('timer-clock'))) !== '00:00:00', 'the clock runs')
    await page.screenshot({ path: `${RESULTS}narrow-running.png` })
    await toggle.tap()
    await toast(page, 'Timer stopped')

    const row = page.getByTestId('entry-row').first()
    const duration = row.getByTestId('entry-duration')
    await duration.fill('2x')
    await duration.press('Enter')
    await waitFor(async () => /^00:00:0\d$/.test(await duration.inputValue()), 'a text that is no duration is restored')
    await duration.fill('2h')
    await duration.press('Enter')
    await toast(page, 'Entry updated')
    await waitFor(async () => (await duration.inputValue()) === '02:00:00', 'a typed 2h is two hours')

    await row.getByRole('button', { name: 'Edit date' }).tap()
    const dialog = page.getByRole('dialog', { name: 'Date & time' })
    const startDate = dialog.getByTestId('entry-start-date')
    const endDate = dialog.getByTestId('entry-end-date')
    await endDate.locator('[data-selected]').waitFor()
    await page.screenshot({ path: `${RESULTS}narrow-date-dialog.png` })
    await expectFullyInView(startDate, 'the start date calendar')
    await expectFullyInView(endDate, 'the end date calendar')

    // Usable by touch: moving the end one day on shows +1d on the row.
    const endDay = await endDate.locator('[data-selected]').getAttribute('data-value')
    const target = endDate.locator(`[data-value="${nextDay(endDay)}"]:not([data-outside-view])`)
    if (!(await target.count())) await endDate.getByRole('button', { name: 'Next month' }).tap()
    await target.tap()
    await toast(page, 'Entry updated')
    await waitFor(async () => (await textOf(row.getByTestId('entry-plus-days'))) === '+1d', 'the end moved to the next day')
    await expectFullyInView(endDate, 'the end date calendar after the change')
    await page.screenshot({ path: `${RESULTS}narrow-date-dialog-after.png` })
  } catch (e) {
    await page.screenshot({ path: `${RESULTS}narrow-failure.png`, fullPage: true }).catch(() => {})
    throw e
  } finally {
    await context.close()
  }
})

/** The elements (by test id) whose text is cut or runs out of their box, with what they read. */
function clipped(page, testId) {
  return page.getByTestId(testId).evaluateAll((els) => els
    .filter((el) => {
      const box = el.getBoundingClientRect()
      const card = el.parentElement.getBoundingClientRect()
      return el.scrollWidth > el.clientWidth + 1 || box.right > card.right + 1 || box.right > window.innerWidth
    })
    .map((el) => el.textContent.trim()))
}

test('narrow: timer, reports, export and dashboard on a phone pass the audit and keep their text whole', async () => {
  const context = await newContext({ viewport: VIEWPORT, hasTouch: true, isMobile: true })
  context.setDefaultTimeout(10_000)
  const page = await context.newPage()
  try {
    const { post, ws, projects, tags } = await seedReportMonth(page, 'Pia Phone')
    // a rate that makes the month's earnings a long figure
    await post(`/api/workspaces/${ws.id}/rates`, { rate: 987654321, effectiveFrom: '2026-03-01' })
    await post('/api/time-entries/start', { description: 'Live work', projectId: projects.website.id, tagIds: [tags.design.id], billable: true })

    await page.goto('/')
    const bar = page.getByTestId('timer-bar')
    await bar.getByRole('button', { name: 'Stop timer' }).waitFor()
    await page.getByTestId('entry-row').first().waitFor()
    const description = await bar.getByTestId('timer-description').boundingBox()
    const project = await bar.getByTestId('project-picker').boundingBox()
    const barBox = await bar.boundingBox()
    expect(description.width > barBox.width - 40, `the description spans the bar: ${description.width} of ${barBox.width} px`)
    expect(description.y >= project.y + project.height, 'the description has a line of its own under the project')
    await page.screenshot({ path: `${RESULTS}narrow-timer.png` })
    await expectAccessible(page, 'the timer on a phone')

    await page.goto('/reports')
    await page.getByTestId('entry-table').waitFor()
    await waitFor(async () => !(await clipped(page, 'stat-value')).length, `the report's figures stay in their cards: ${await clipped(page, 'stat-value')}`)
    await page.screenshot({ path: `${RESULTS}narrow-reports.png`, fullPage: true })
    await expectAccessible(page, 'the reports on a phone')

    await page.goto('/reports/export')
    await page.getByTestId('export-row').first().waitFor()
    const cut = await clipped(page, 'export-row-description')
    expect(!cut.length, `export descriptions are shown whole: ${cut.join(' | ')}`)
    await page.screenshot({ path: `${RESULTS}narrow-export.png`, fullPage: true })
    await expectAccessible(page, 'the export on a phone')

    await page.goto('/dashboard')
    await page.getByTestId('stat-card').first().waitFor()
    await waitFor(async () => !(await clipped(page, 'stat-value')).length, `the dashboard's figures stay in their cards: ${await clipped(page, 'stat-value')}`)
    await page.screenshot({ path: `${RESULTS}narrow-dashboard.png`, fullPage: true })
    await expectAccessible(page, 'the dashboard on a phone')
  } catch (e) {
    await page.screenshot({ path: `${RESULTS}narrow-audit-failure.png`, fullPage: true }).catch(() => {})
    throw e
  } finally {
    await context.close()
  }
})
