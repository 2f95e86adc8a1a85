import { expectAccessible } from './a11y.mjs'
import { expect, RESULTS, test } from './harness.mjs'
import { apiAccount, clock24, registerThroughUi, textOf, toast, waitFor } from './helpers.mjs'
import { confirmationPath, invitationPath } from './serverSide.mjs'

/** The calendar day before "YYYY-MM-DD". */
function dayBefore(value) {
  const [y, m, d] = value.split('-').map(Number)
  const t = new Date(Date.UTC(y, m - 1, d - 1))
  return t.toISOString().slice(0, 10)
}

/** The row of the entry with this description, once it is listed; rows move as entries change days. */
async function rowOf(page, description) {
  const rows = page.getByTestId('entry-row')
  const index = () => rows.evaluateAll((list, d) =>
    list.findIndex((r) => r.querySelector('[data-testid="entry-description"]')?.value === d), description)
  await waitFor(async () => (await index()) >= 0, `the entry "${description}" is listed`)
  return rows.nth(await index())
}

test('add entry: by start and end or duration, a refusal keeps the form, new project and tag from the pickers, a day-long question', async ({ page }) => {
  await registerThroughUi(page)
  await page.goto('/')
  await page.getByTestId('timer-mode').getByRole('button', { name: 'Add entry' }).click()
  const form = page.getByTestId('add-entry-form')
  await form.waitFor()
  expect(!(await page.getByTestId('timer-bar').isVisible()), 'the timer bar makes room for the form')
  await expectAccessible(page, 'the add-entry form')

  // a new project and a new tag made by typing their names into the pickers
  await form.getByTestId('project-picker').click()
  await page.getByPlaceholder('Search projects').fill('Acme')
  await page.getByRole('option', { name: 'Create "Acme"' }).click()
  await form.getByTestId('project-picker').getByText('Acme').waitFor()
  await form.getByTestId('tags-picker').click()
  await page.getByPlaceholder('Search tags').fill('planning')
  await page.getByRole('option', { name: 'Create "planning"' }).click()
  await waitFor(async () => (await textOf(form.getByTestId('tags-picker'))).includes('1'), 'the new tag is chosen')
  await page.keyboard.press('Escape')

  await form.getByLabel('Description').fill('Roadmap')
  await form.getByLabel('Start').fill('0800')
  await form.getByLabel('End').fill('09:30')
  await form.getByRole('button', { name: 'Save entry' }).click()
  await toast(page, 'Entry added')
  let roadmap = await rowOf(page, 'Roadmap')
  expect((await roadmap.getByTestId('entry-duration').inputValue()) === '01:30:00', 'start and end make an hour and a half')
  await roadmap.getByTestId('project-picker').getByText('Acme').waitFor()
  expect((await textOf(roadmap.getByTestId('tags-picker'))).includes('1'), 'the entry carries the new tag')
  expect((await form.getByLabel('Description').inputValue()) === '', 'the form is empty for the next entry')

  // a duration in words instead of an end
  await form.getByLabel('Description').fill('Review')
  await form.getByLabel('Start').fill('1000')
  await form.getByLabel('or duration').fill('45m')
  await form.getByLabel('or duration').press('Enter')
  await toast(page, 'Entry added')
  const review = await rowOf(page, 'Review')
  expect((await review.getByTestId('entry-duration').inputValue()) === '00:45:00', 'a typed 45m is 45 minutes')
  const reviewStart = await review.getByTestId('entry-start').inputValue()
  expect(clock24(reviewStart) === '10:00', `the entry starts at the typed time, got ${reviewStart}`)

  // the service refuses an end before the start; its message shows and nothing typed is lost
  await form.getByLabel('Description').fill('Backwards')
  await form.getByLabel('Start').fill('1200')
  await form.getByLabel('End').fill('1100')
  await form.getByRole('button', { name: 'Save entry' }).click()
  await page.screenshot({ path: `${RESULTS}add-entry-refused.png` })
  const alert = form.getByRole('alert')
  await waitFor(async () => (await textOf(alert)) === 'The end time must be after the start time', "the service's reason is shown")
  expect((await form.getByLabel('Description').inputValue()) === 'Backwards', 'the description is kept')
  expect((await form.getByLabel('Start').inputValue()) === '12:00', 'the start is kept, shown as a time once left')
  expect((await form.getByLabel('End').inputValue()) === '11:00', 'the end is kept')
  expect((await page.getByTestId('entry-row').count()) === 2, 'no entry was added')

  // moving the start a day back would make the entry last more than a day: asked first
  await page.getByTestId('timer-mode').getByRole('button', { name: 'Timer' }).click()
  await page.getByTestId('timer-bar').waitFor()
  async function pickDayBefore() {
    const roadmap = await rowOf(page, 'Roadmap')
    await roadmap.getByRole('button', { name: 'Edit date' }).click()
    const startDate = page.getByTestId('entry-start-date')
    const day = await startDate.locator('[data-selected]').getAttribute('data-value')
    const target = startDate.locator(`[data-value="${dayBefore(day)}"]:not([data-outside-view])`)
    if (!(await target.count())) await startDate.getByRole('button', { name: 'Previous month' }).click()
    await target.click()
    return page.getByRole('dialog', { name: 'This entry will last 25 h 30 min — keep?' })
  }
  let question = await pickDayBefore()
  await question.waitFor()
  await expectAccessible(page, 'the long-entry question')
  await page.screenshot({ path: `${RESULTS}add-entry-long-question.png` })
  await question.getByRole('button', { name: 'Cancel' }).click()
  await question.waitFor({ state: 'detached' })
  await page.keyboard.press('Escape')
  roadmap = await rowOf(page, 'Roadmap')
  expect((await roadmap.getByTestId('entry-duration').inputValue()) === '01:30:00', 'cancel leaves the entry as stored')
  expect(!(await roadmap.getByTestId('entry-plus-days').count()), 'the entry still ends on its start day')

  question = await pickDayBefore()
  await question.getByRole('button', { name: 'Keep' }).click()
  await toast(page, 'Entry updated')
  roadmap = await rowOf(page, 'Roadmap')
  await waitFor(async () => (await textOf(roadmap.getByTestId('entry-plus-days'))) === '+1d', 'the entry now ends a day after it starts')
  expect((await roadmap.getByTestId('entry-duration').inputValue()) === '25:30:00', 'kept as a 25 h 30 min entry')
})

test('add entry: a member gets the form but no new project from the picker; a viewer gets no form', async ({ page }) => {
  const me = await registerThroughUi(page, 'Mia Member')
  await page.goto(await confirmationPath(me.email))
  await page.getByRole('heading', { name: 'Email confirmed' }).waitFor()
  const owner = await apiAccount('owner')
  const team = await owner.call('POST', '/api/workspaces', { name: 'Entry Team', slug: `entry-team-${Date.now().toString(36)}` })
  await owner.call('POST', `/api/workspaces/${team.id}/invitations`, { email: me.email, role: 'member' })
  await page.goto(await invitationPath(me.email))
  await page.getByRole('button', { name: 'Accept invitation' }).click()
  await page.waitForURL((u) => u.pathname === '/')
  await page.getByTestId('workspace-switcher').getByText('Entry Team').waitFor()

  await page.getByTestId('timer-mode').getByRole('button', { name: 'Add entry' }).click()
  const form = page.getByTestId('add-entry-form')
  await form.getByTestId('project-picker').click()
  await page.getByPlaceholder('Search projects').fill('Brand new')
  await page.getByText('No matching data').waitFor()
  expect(!(await page.getByRole('option', { name: /^Create / }).count()), 'only owners and admins are offered a new project')
  await page.keyboard.press('Escape')

  const members = await owner.call('GET', `/api/workspaces/${team.id}/members`)
  const mine = members.find((m) => m.userEmail === me.email)
  await owner.call('PUT', `/api/workspaces/${team.id}/members/${mine.userId}`, { role: 'viewer' })
  await page.reload()
  await page.getByTestId('workspace-switcher').getByText('Entry Team').waitFor()
  await page.getByRole('heading', { name: 'Entries' }).waitFor()
  expect(!(await page.getByTestId('timer-mode').count()), 'a viewer is offered no switch to the form')
  expect(!(await page.getByTestId('add-entry-form').isVisible()), 'nor the form itself')
})
