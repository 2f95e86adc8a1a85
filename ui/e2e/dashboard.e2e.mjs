// The dashboard against the real service with a timer running: live cards, the week chart, the month's
// projects, and figures that agree with the reports view's.
import { expectAccessible } from './a11y.mjs'
import { expect, test } from './harness.mjs'
import { textOf, waitFor } from './helpers.mjs'
import { seedReportMonth } from './reportFixture.mjs'

const flat = (s) => s.replace(/\s+/g, ' ').trim()
const card = (page, label) => page.getByTestId('stat-card').filter({ has: page.getByText(label, { exact: true }) })
/** Seconds of a formatHms text such as "1h 0m 12s". */
function seconds(text) {
  const m = /^(?:(\d+)h)?\s*(?:(\d+)m)?\s*(?:(\d+)s)?$/.exec(text.trim())
  expect(m, `a duration: ${text}`)
  return Number(m[1] ?? 0) * 3600 + Number(m[2] ?? 0) * 60 + Number(m[3] ?? 0)
}
const valueOf = async (page, label) => (await card(page, label).locator('.timer-font').innerText()).trim()

test('dashboard: live figures with a running timer, the week chart and the top projects', async ({ page }) => {
  const { post, projects, tags } = await seedReportMonth(page)
  await post('/api/time-entries/start', { description: 'Live work', projectId: projects.website.id, tagIds: [tags.design.id], billable: true })
  await page.goto('/dashboard')
  await page.getByRole('heading', { level: 1, name: 'Dashboard' }).waitFor()
  expect((await textOf(page.getByTestId('dashboard-date'))) === 'Wednesday, March 11', 'today is shown in full')
  await card(page, 'Streak').waitFor()

  // recorded today 1h, this week 6h 20m (9, 10 and 11 March), this month 15h 45m; the timer adds its seconds.
  // The page's clock may trail the service's by a moment, so the running seconds show a little later.
  await waitFor(async () => seconds(await valueOf(page, 'Today')) > 3600, 'the running seconds join today', 8000)
  // all three from one look at the page: the figures tick every second
  const [today, week, month] = await page.getByTestId('stat-card').locator('.timer-font').evaluateAll((els) => els.slice(0, 3).map((e) => e.textContent))
    .then((texts) => texts.map(seconds))
  expect(today > 3600 && today < 3600 + 120, `today is an hour and the running seconds: ${today}`)
  expect(week - today === 6 * 3600 + 20 * 60 - 3600, `the week adds the same running seconds: ${week} and ${today}`)
  expect(month - today === 15 * 3600 + 45 * 60 - 3600, `the month adds the same running seconds: ${month} and ${today}`)
  await waitFor(async () => seconds(await valueOf(page, 'Today')) > today, 'the figures stay live')
  expect(/billable$/.test(flat(await card(page, 'Today').innerText())), 'today shows its billable part')
  expect(flat(await card(page, 'Streak').innerText()).includes('3 days'), `a three-day streak: ${await card(page, 'Streak').innerText()}`)
  const earnings = flat(await valueOf(page, 'Earnings'))

  const chart = page.getByTestId('week-chart')
  expect((await chart.getByTestId('chart-bar').count()) === 7, 'Monday to Sunday')
  await chart.getByTestId('today-value').waitFor()
  const box = await chart.getByTestId('chart-bar').nth(2).boundingBox()
  await page.mouse.move(box.x + box.width / 2, box.y + box.height - 2)
  const tip = flat(await chart.getByTestId('chart-tooltip').innerText())
  expect(tip.startsWith('Wednesday 1h') && tip.includes('Internal') && tip.includes('Website'), `today's tooltip: ${tip}`)
  await page.mouse.move(0, 0)

  const top = flat(await page.getByTestId('project-breakdown').getByTestId('project-row').first().innerText())
  expect(top === '1 Mobile app 7h 30m 48%', `the month's largest project first: ${top}`)
  await page.waitForTimeout(1000)
  await expectAccessible(page, 'dashboard')

  // the month's earnings and hours agree with the reports view's "This month" to the cent and the second
  await page.goto('/reports')
  await page.getByTestId('date-presets').click()
  await page.getByRole('menuitem', { name: 'This month' }).click()
  await waitFor(async () => flat(await card(page, 'Total hours').innerText()).includes('15h 45m'), 'the month in the report')
  const reportEarnings = flat(await card(page, 'Earnings').locator('.timer-font').innerText())
  expect(reportEarnings === earnings, `earnings agree: dashboard ${earnings}, report ${reportEarnings}`)
})
