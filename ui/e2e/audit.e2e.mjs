// Audits of the pages built before the audit helper existed, as a new user first meets them, and of what a
// working account shows: filled lists, the dialogs over them, danger zones, and the timer bar's controls.
import { BASE, expect, test } from './harness.mjs'
import { expectAccessible } from './a11y.mjs'
import { registerThroughUi, waitFor } from './helpers.mjs'
import { seedReportMonth } from './reportFixture.mjs'

test('audit: sign-in, register, and the timer and organisation pages of a new account', async ({ page }) => {
  for (const path of ['/login', '/register', '/forgot-password']) {
    await page.goto(path)
    await page.getByRole('heading', { level: 1 }).first().waitFor()
    await expectAccessible(page, path)
  }
  await registerThroughUi(page)
  for (const [path, text] of [['/', 'No time entries yet'], ['/projects', 'No projects yet'], ['/clients', 'No clients yet'], ['/tags', 'No tags yet']]) {
    await page.goto(path)
    await page.getByText(text).first().waitFor()
    await expectAccessible(page, path)
  }
})

test('audit: filled lists and the dialogs over them', async ({ page }) => {
  await seedReportMonth(page, 'Audra Auditor')
  await page.goto('/')
  await page.getByTestId('entry-row').first().waitFor()
  await expectAccessible(page, 'the entry list with entries')

  await page.goto('/projects')
  await page.getByTestId('project-row').first().waitFor()
  await expectAccessible(page, 'the projects list')
  await page.getByRole('button', { name: 'New project' }).click()
  const create = page.getByRole('dialog', { name: 'New project' })
  await create.getByPlaceholder('Project name').waitFor()
  await expectAccessible(page, 'the new project dialog')
  // the colours are one radio group: named, and the arrow keys move the choice
  const chosen = create.getByRole('radio', { checked: true })
  const first = await chosen.getAttribute('aria-label')
  expect(/^[A-Z][a-z]+$/.test(first ?? ''), `a colour is named as a person says it, got ${first}`)
  await chosen.focus()
  await page.keyboard.press('ArrowRight')
  const next = create.getByRole('radio', { checked: true })
  await waitFor(async () => (await next.getAttribute('aria-label')) !== first, 'the right arrow picks the next colour')
  expect(await next.evaluate((el) => el === document.activeElement), 'the focus follows the chosen colour')
  const tabStops = await create.getByRole('radio').evaluateAll((els) => els.filter((e) => e.tabIndex >= 0).length)
  expect(tabStops === 1, `the colour group is one tab stop, got ${tabStops}`)
  await page.keyboard.press('Escape')

  await page.getByTestId('project-row').first().hover()
  await page.getByRole('button', { name: 'Delete project' }).first().click()
  await page.getByRole('dialog', { name: 'Delete project' }).getByTestId('confirm-delete').waitFor()
  await expectAccessible(page, 'the delete confirmation')
})

test('audit: the calendar plan dialog and popover', async ({ page }) => {
  const { post, projects } = await seedReportMonth(page, 'Audra Auditor')
  await post('/api/scheduled-entries', {
    description: 'Review', projectId: projects.website.id,
    startTime: new Date('2026-03-12T09:00:00+01:00').toISOString(), endTime: new Date('2026-03-12T10:30:00+01:00').toISOString(),
  })
  await page.goto('/calendar')
  await page.getByRole('button', { name: 'Week', exact: true }).click()
  await page.getByTestId('plan-button').click()
  await page.getByRole('dialog', { name: 'Plan a time block' }).getByTestId('plan-dialog').waitFor()
  await expectAccessible(page, 'the plan dialog')
  await page.keyboard.press('Escape')
  await page.getByRole('dialog', { name: 'Plan a time block' }).waitFor({ state: 'detached' })

  const block = page.getByTestId('planned-block').filter({ hasText: 'Review' })
  await block.scrollIntoViewIfNeeded()
  await block.click()
  const popover = page.getByTestId('edit-popover')
  await popover.getByRole('button', { name: 'Delete' }).waitFor()
  await expectAccessible(page, 'the calendar popover of a plan')
})

test('audit: danger zones of a project, client, tag and team workspace; the invite dialog', async ({ page, context }) => {
  const { projects, clients, tags } = await seedReportMonth(page, 'Audra Auditor')
  const team = await (await page.request.post('/api/workspaces', {
    data: { name: 'Audit Team', slug: `audit-${Date.now().toString(36)}`, description: null },
  })).json()
  expect(team.id, `a team workspace is made: ${JSON.stringify(team)}`)
  for (const [path, what] of [
    [`/projects/${projects.website.id}/settings`, 'project settings'],
    [`/tags/${tags.design.id}/settings`, 'tag settings'],
    [`/clients/${clients.acme.id}/settings`, 'client settings'],
  ]) {
    await page.goto(path)
    await page.getByTestId('danger-delete').waitFor()
    await expectAccessible(page, what)
  }
  // the client's project picker names itself
  await page.getByRole('combobox', { name: 'Project to assign' }).waitFor()

  await context.addCookies([{ name: 'active-workspace-id', value: team.id, url: BASE }])
  await page.goto('/workspace/settings/danger')
  await page.getByTestId('danger-delete').waitFor()
  await expectAccessible(page, 'workspace danger zone')
  await page.getByTestId('danger-delete').click()
  await page.getByRole('dialog', { name: 'Delete workspace' }).getByRole('textbox').waitFor()
  await expectAccessible(page, 'the delete workspace confirmation')
  await page.keyboard.press('Escape')

  await page.goto('/workspace/settings/invitations')
  await page.getByRole('button', { name: 'Invite' }).click()
  await page.getByRole('dialog', { name: 'Invite member' }).getByLabel('Email').waitFor()
  await expectAccessible(page, 'the invite dialog')
})

test('audit: the timer bar names its controls for a screen reader and shows where the focus is', async ({ page }) => {
  const { post, projects, tags } = await seedReportMonth(page, 'Audra Auditor')
  await post('/api/time-entries/start', { description: 'Live work', projectId: projects.website.id, tagIds: [tags.design.id], billable: true })
  await page.goto('/')
  const bar = page.getByTestId('timer-bar')
  await bar.getByRole('button', { name: 'Stop timer' }).waitFor()
  await bar.getByRole('button', { name: '1 tag: design' }).waitFor()
  await page.getByRole('button', { name: 'Colour theme: System' }).waitFor()
  await expectAccessible(page, 'the timer with a running entry')

  const description = bar.getByTestId('timer-description')
  const ring = () => description.evaluate((el) => {
    const s = getComputedStyle(el)
    return `${s.outlineStyle} ${s.outlineWidth} ${s.boxShadow}`
  })
  const idle = await ring()
  await description.focus()
  await waitFor(async () => (await ring()) !== idle, 'the focused description shows a focus ring')
})
