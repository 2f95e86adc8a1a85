import { expect, test } from './harness.mjs'
import { registerThroughUi, toast, waitFor } from './helpers.mjs'

test('workspace switcher: the choice sticks in the cookie, adds "Team" and reloads the lists', async ({ page, context }) => {
  await registerThroughUi(page)
  await page.goto('/projects')
  await page.getByRole('button', { name: 'New project' }).click()
  await page.getByRole('dialog').getByPlaceholder('Project name').fill('Personal thing')
  await page.getByRole('dialog').getByRole('button', { name: 'Create project' }).click()
  await toast(page, 'Project created')

  const created = await page.request.post('/api/workspaces', { data: { name: 'Acme Team', slug: `acme-${Date.now()}`, description: null } })
  expect(created.ok(), `workspace created (${created.status()})`)
  const team = await created.json()
  await page.reload()
  const nav = page.getByTestId('main-nav')
  expect(!(await nav.getByText('Team', { exact: true }).count()), 'no Team item in the personal workspace')

  await page.getByTestId('workspace-switcher').click()
  await page.getByRole('menuitemcheckbox', { name: 'Acme Team' }).click()
  await page.getByTestId('workspace-switcher').getByText('Acme Team').waitFor()
  await waitFor(async () => (await page.getByTestId('project-row').count()) === 0, 'the project list follows the workspace')
  const labels = await nav.locator('a').allInnerTexts()
  expect(labels.map((l) => l.trim())[2] === 'Team', `Team is the third item, got ${labels.join('|')}`)
  const cookie = (await context.cookies()).find((c) => c.name === 'active-workspace-id')
  expect(cookie?.value === team.id, 'the active workspace is remembered in its cookie')

  await page.reload()
  await page.getByTestId('workspace-switcher').getByText('Acme Team').waitFor()
})
