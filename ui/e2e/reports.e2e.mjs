// The reports view against the real service: a seeded month (cards, chart, breakdowns, filters that
// change the figures without a request), edits from the report, failures, and the shell's ways in.
import { expectAccessible } from './a11y.mjs'
import { BASE, expect, newContext, test, uniqueEmail } from './harness.mjs'
import { PASSWORD, textOf, toast, waitFor } from './helpers.mjs'
import { FIXTURE, seedReportMonth } from './reportFixture.mjs'
import { confirmationPath, invitationPath } from './serverSide.mjs'

const flat = (s) => s.replace(/\s+/g, ' ').trim()
const card = (page, label) => page.getByTestId('stat-card').filter({ has: page.getByText(label, { exact: true }) })
async function cardValue(page, label) {
  return flat((await card(page, label).innerText()).replace(new RegExp(`^${label}`, 'i'), ''))
}
async function expectCards(page, { total, entries }) {
  await waitFor(async () => (await cardValue(page, 'Total hours')).startsWith(total), `Total hours shows ${total}`)
  expect((await cardValue(page, 'Entries')) === entries, `Entries shows ${entries}, got ${await cardValue(page, 'Entries')}`)
}
async function choosePreset(page, name) {
  await page.getByTestId('date-presets').click()
  await page.getByRole('menuitem', { name }).click()
}
/** The editable row whose description field holds `description`. */
async function rowWith(page, description) {
  const rows = page.getByTestId('entry-row')
  await rows.first().waitFor()
  const values = await rows.getByTestId('entry-description').evaluateAll((els) => els.map((e) => e.value))
  expect(values.includes(description), `a row reads "${description}": ${values}`)
  return rows.nth(values.indexOf(description))
}
async function hoverBar(page, index) {
  const tip = page.getByTestId('chart-tooltip')
  // The chart may still be laid out again (a late answer) between reading the bar's box and the move:
  // leave the chart and come back onto the bar's current box until the tooltip shows.
  for (let attempt = 1; ; attempt++) {
    await page.mouse.move(0, 0)
    const box = await page.getByTestId('chart-bar').nth(index).boundingBox()
    await page.mouse.move(box.x + box.width / 2, box.y + box.height - 3, { steps: 2 })
    try {
      await tip.waitFor({ timeout: 3000 })
      return flat(await tip.innerText())
    } catch (e) {
      if (attempt === 3) throw e
    }
  }
}

test('reports: a seeded month — cards, chart, breakdowns, and filters that change the figures', async ({ page }) => {
  await seedReportMonth(page)
  const asked = []
  page.on('request', (r) => r.url().includes('/api/reports/detailed') && asked.push(new URL(r.url()).searchParams))
  await page.goto('/reports')
  await page.getByRole('heading', { level: 1, name: 'Reports' }).waitFor()
  // the default period is 31 days up to today
  await expectCards(page, FIXTURE.defaultPeriod)
  expect((await textOf(page.getByTestId('report-date-from'))) === 'Feb 9, 2026', 'the period starts 30 days back')
  await page.getByRole('link', { name: 'Export' }).waitFor()
  await page.getByRole('link', { name: 'Import' }).waitFor()
  await expectAccessible(page, 'reports')

  await choosePreset(page, 'This month')
  await expectCards(page, FIXTURE.month)
  const last = asked[asked.length - 1]
  expect(last.get('from') === '2026-02-28T23:00:00.000Z' && last.get('to') === '2026-03-11T22:59:59.999Z',
    `the period is sent as local day bounds in UTC: ${last}`)
  expect((await cardValue(page, 'Total hours')) === `${FIXTURE.month.total} ${FIXTURE.month.billable}`, 'the billable part is shown')
  expect((await cardValue(page, 'Avg per day')) === FIXTURE.month.avg, `average per day: ${await cardValue(page, 'Avg per day')}`)
  expect(/^1\s175\sKč$/.test(await cardValue(page, 'Earnings')), `earnings: ${await cardValue(page, 'Earnings')}`)

  const firstProject = flat(await page.getByTestId('by-project').getByTestId('breakdown-row').first().innerText())
  expect(firstProject === 'Mobile app 7h 30m 48%', `the largest project comes first: ${firstProject}`)
  const tags = await page.getByTestId('by-tag').getByTestId('breakdown-name').allInnerTexts()
  expect(tags.join('|') === 'design|review|meeting', `tags by time: ${tags}`)
  await page.getByTestId('by-client').getByText('Globex').waitFor()
  expect((await textOf(page.getByTestId('entries-count'))) === '(7)', 'the entries heading counts them')

  expect((await page.getByTestId('chart-bar').count()) === 6, 'one bar per day with time')
  const tip = await hoverBar(page, 1)
  expect(tip === 'Tue, Mar 3 4h 10m 4h 10m billable Mobile app 4h 10m', `tooltip of 3 March: ${tip}`)
  await page.getByTestId('breakdown-switch').getByRole('button', { name: 'Tag' }).click()
  const tagTip = await hoverBar(page, 1)
  expect(tagTip.endsWith('design 4h 10m review 4h 10m meeting 4h 10m'), `tag segments of 3 March: ${tagTip}`)
  await page.mouse.move(0, 0)
  await page.getByTestId('chart-tooltip').waitFor({ state: 'detached' })

  // the client-side filters recompute the figures and send nothing
  const requests = asked.length
  await page.getByTestId('filter-project').click()
  await page.getByRole('option', { name: 'Website' }).click()
  await page.keyboard.press('Escape')
  await expectCards(page, FIXTURE.website)
  expect((await textOf(page.getByTestId('filter-project'))) === '1 project', 'the filter label counts the choice')
  // the service works out what the filtered entries earned: 4h 15m at 100 CZK an hour
  await waitFor(async () => /^425\sKč$/.test(await cardValue(page, 'Earnings')), `filtered earnings: ${await cardValue(page, 'Earnings')}`)
  expect((await textOf(page.getByTestId('entries-count'))) === '(2)', 'the entries follow the filter')
  await page.getByTestId('filter-billable').click()
  await page.getByRole('option', { name: 'Non-billable' }).click()
  await expectCards(page, { total: '0m', entries: '0' })
  await page.getByText('No data for this period').waitFor()
  await waitFor(async () => /^0\sKč$/.test(await cardValue(page, 'Earnings')), 'non-billable time earns nothing')
  await expectAccessible(page, 'reports with filters')
  await page.getByTestId('filters-clear').click()
  await expectCards(page, FIXTURE.month)
  expect(asked.length === requests, 'filters made no request')
})

test('reports: edit and delete entries from the report', async ({ page }) => {
  await seedReportMonth(page)
  await page.goto('/reports')
  await choosePreset(page, 'This month')
  await expectCards(page, FIXTURE.month)
  await page.getByTestId('entries-view').getByRole('button', { name: 'Edit' }).click()
  const row = await rowWith(page, 'Bug fixes')
  await row.getByTestId('entry-description').fill('Bug fixes, round two')
  await row.getByTestId('entry-description').press('Tab')
  await toast(page, 'Entry updated')
  await page.getByTestId('entries-view').getByRole('button', { name: 'Compact' }).click()
  await page.getByTestId('report-entry-row').filter({ hasText: 'Bug fixes, round two' }).waitFor()
  expect((await page.getByTestId('report-loading').count()) === 0, 'the report refreshes without placeholders')

  await page.getByTestId('entries-view').getByRole('button', { name: 'Edit' }).click()
  await expectAccessible(page, 'reports in edit mode')
  await (await rowWith(page, 'Standup')).getByRole('button', { name: 'Delete this entry' }).click()
  const dialog = page.getByRole('dialog', { name: 'Delete entry' })
  await dialog.getByText('Are you sure you want to delete this time entry?').waitFor()
  await dialog.getByRole('button', { name: 'Delete' }).click()
  await toast(page, 'Entry deleted')
  await expectCards(page, { total: '14h 45m', entries: '6' })
})

test('reports: a failed first load offers Retry; a failed refresh keeps the report', async ({ page }) => {
  await seedReportMonth(page)
  let failing = true
  await page.route((u) => u.pathname === '/api/reports/detailed', (route) =>
    failing ? route.fulfill({ status: 500, contentType: 'application/json', body: '{"statusMessage":"down"}' }) : route.continue())
  await page.goto('/reports')
  await page.getByText("Couldn't load the report").waitFor()
  expect((await page.getByTestId('summary-cards').count()) === 0, 'a failed load is not shown as an empty report')
  failing = false
  await page.getByTestId('load-retry').click()
  await expectCards(page, FIXTURE.defaultPeriod)

  failing = true
  await choosePreset(page, 'This month')
  await page.getByTestId('report-stale').waitFor()
  await expectCards(page, FIXTURE.defaultPeriod)
  failing = false
  await page.getByTestId('report-stale').getByRole('button', { name: 'Retry' }).click()
  await expectCards(page, FIXTURE.month)
  await page.getByTestId('report-stale').waitFor({ state: 'detached' })
})

test('reports: the sidebar and the G shortcuts lead to the dashboard and the reports', async ({ page }) => {
  await seedReportMonth(page)
  await page.goto('/')
  await page.getByTestId('main-nav').getByRole('link', { name: 'Reports' }).click()
  await page.waitForURL((u) => u.pathname === '/reports')
  await page.getByRole('heading', { level: 1, name: 'Reports' }).waitFor()
  await page.getByTestId('main-nav').getByRole('link', { name: 'Dashboard' }).click()
  await page.waitForURL((u) => u.pathname === '/dashboard')
  await page.getByRole('heading', { level: 1, name: 'Dashboard' }).waitFor()
  await page.evaluate(() => document.activeElement instanceof HTMLElement && document.activeElement.blur())
  await page.keyboard.press('g')
  await page.keyboard.press('r')
  await page.waitForURL((u) => u.pathname === '/reports')
  await page.keyboard.press('g')
  await page.keyboard.press('d')
  await page.waitForURL((u) => u.pathname === '/dashboard')
})

test('reports: in a team workspace a chosen member is asked for, and a workspace switch clears it', async ({ page }) => {
  const { user } = await seedReportMonth(page, 'Tia Member')
  const created = await page.request.post('/api/workspaces', { data: { name: 'Report Team', slug: `report-team-${Date.now()}`, description: null } })
  expect(created.ok(), `workspace created (${created.status()})`)
  const asked = []
  page.on('request', (r) => r.url().includes('/api/reports/detailed') && asked.push(new URL(r.url()).searchParams))
  await page.goto('/reports')
  await page.getByTestId('workspace-switcher').click()
  await page.getByRole('menuitemcheckbox', { name: 'Report Team' }).click()
  await expectCards(page, { total: '0m', entries: '0' })
  await page.getByText('No data for this period').waitFor()
  await page.getByTestId('member-filter').click()
  await page.getByRole('option', { name: 'Tia Member' }).click()
  await waitFor(async () => asked.some((q) => q.get('memberId') === user.id), 'the report of the chosen member is asked for')
  await expectAccessible(page, 'reports in a team workspace')

  const before = asked.length
  await page.getByTestId('workspace-switcher').click()
  await page.getByRole('menuitemcheckbox', { name: 'Personal' }).click()
  await expectCards(page, FIXTURE.defaultPeriod)
  expect(asked.slice(before).every((q) => !q.has('memberId')), 'after the switch no member is asked for')

  await page.goto('/dashboard')
  await page.getByTestId('workspace-switcher').click()
  await page.getByRole('menuitemcheckbox', { name: 'Report Team' }).click()
  await page.getByTestId('member-filter').waitFor()
  await page.waitForTimeout(800)
  await expectAccessible(page, 'dashboard in a team workspace')
})

test('reports: in a team, an owner sees who did what and what a filter earned; a member sees only their own', async ({ page }) => {
  const { token } = await seedReportMonth(page, 'Rea Porter')
  const owner = { Authorization: `Bearer ${token}` }
  const call = async (request, method, path, data, headers) => {
    const r = await request.fetch(path, { method, data, headers })
    expect(r.ok(), `${method} ${path} answered ${r.status()}: ${await r.text()}`)
    return r.json()
  }
  const team = await call(page.request, 'POST', '/api/workspaces', { name: 'Who Did What', slug: `who-${Date.now().toString(36)}`, description: null }, owner)

  // Milo joins through an invitation, having confirmed his address.
  const memberContext = await newContext()
  try {
    const email = uniqueEmail('milo')
    const { token: miloToken } = await call(memberContext.request, 'POST', '/api/auth/register', { email, password: PASSWORD, name: 'Milo Member' })
    const milo = { Authorization: `Bearer ${miloToken}` }
    await call(memberContext.request, 'POST', '/api/auth/verify-email', { token: new URL(await confirmationPath(email), BASE).searchParams.get('token') })
    await call(page.request, 'POST', `/api/workspaces/${team.id}/invitations`, { email, role: 'member' }, owner)
    await call(memberContext.request, 'POST', '/api/invitations/accept', { token: (await invitationPath(email)).split('/').pop() }, milo)

    // This month in the team: Rea 2h on Site; Milo 3h on Site and 1h on Ops; 200 CZK an hour.
    const inTeam = (who) => ({ ...who, 'X-Workspace-Id': team.id, 'X-Timezone': 'Europe/Prague' })
    const site = await call(page.request, 'POST', '/api/projects', { name: 'Site', color: '#10b981' }, inTeam(owner))
    const ops = await call(page.request, 'POST', '/api/projects', { name: 'Ops', color: '#64748b' }, inTeam(owner))
    await call(page.request, 'POST', `/api/workspaces/${team.id}/rates`, { rate: 20000, effectiveFrom: '2026-01-01' }, owner)
    const work = (request, who, project, day, from, to) => call(request, 'POST', '/api/time-entries', {
      description: `${project.name} work`, projectId: project.id, tagIds: [], billable: true,
      startTime: new Date(`2026-03-${day}T${from}:00+01:00`).toISOString(), endTime: new Date(`2026-03-${day}T${to}:00+01:00`).toISOString(),
    }, inTeam(who))
    await work(page.request, owner, site, '02', '09:00', '11:00')
    await work(memberContext.request, milo, site, '03', '10:00', '13:00')
    await work(memberContext.request, milo, ops, '04', '10:00', '11:00')

    await page.goto('/reports')
    await page.getByTestId('workspace-switcher').click()
    await page.getByRole('menuitemcheckbox', { name: 'Who Did What' }).click()
    await choosePreset(page, 'This month')
    await expectCards(page, { total: '6h 0m', entries: '3' })
    const byMember = page.getByTestId('by-member').getByTestId('breakdown-row')
    await waitFor(async () => (await byMember.count()) === 2, 'one row per member')
    const rows = (await byMember.allInnerTexts()).map(flat)
    expect(rows.join('|') === 'Milo Member 4h 0m 67%|Rea Porter 2h 0m 33%', `by member, most time first: ${rows}`)
    const authors = await page.getByTestId('report-entry-member').allInnerTexts()
    expect(authors.map((a) => a.trim()).join('|') === 'Milo Member|Milo Member|Rea Porter', `the member column, newest first: ${authors}`)
    expect(/^1\s200\sKč$/.test(await cardValue(page, 'Earnings')), `everyone's earnings: ${await cardValue(page, 'Earnings')}`)

    await page.getByTestId('filter-project').click()
    await page.getByRole('option', { name: 'Site' }).click()
    await page.keyboard.press('Escape')
    await expectCards(page, { total: '5h 0m', entries: '2' })
    await waitFor(async () => /^1\s000\sKč$/.test(await cardValue(page, 'Earnings')), `Site's earnings: ${await cardValue(page, 'Earnings')}`)
    const filtered = (await byMember.allInnerTexts()).map(flat)
    expect(filtered.join('|') === 'Milo Member 3h 0m 60%|Rea Porter 2h 0m 40%', `by member follows the filter: ${filtered}`)
    await expectAccessible(page, 'team reports for an owner')
    await page.getByTestId('filters-clear').click()

    const member = await memberContext.newPage()
    await member.goto('/reports')
    await member.getByTestId('workspace-switcher').click()
    await member.getByRole('menuitemcheckbox', { name: 'Who Did What' }).click()
    await choosePreset(member, 'This month')
    await expectCards(member, { total: '4h 0m', entries: '2' })
    await member.getByTestId('report-entry-row').first().waitFor()
    expect((await member.getByTestId('by-member').count()) === 0, 'a member gets no By member breakdown')
    expect((await member.getByTestId('report-entry-member').count()) === 0, 'nor a member column')
    await expectAccessible(member, 'team reports for a member')
  } finally {
    await memberContext.close()
  }
})
