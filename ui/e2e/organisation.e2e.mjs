import { expectAccessible } from './a11y.mjs'
import { expect, test } from './harness.mjs'
import { registerThroughUi, toast, waitFor } from './helpers.mjs'
import { seedReportMonth } from './reportFixture.mjs'

// Create from the list page, rename and delete (type-to-confirm) from the settings tab.
async function createRenameDelete(page, { list, newButton, dialogTitle, placeholder, createButton, created, row, updated, deleteLabel, deleted }) {
  await page.goto(list)
  await page.getByRole('button', { name: newButton }).click()
  const dialog = page.getByRole('dialog', { name: dialogTitle })
  const offeredColour = () => dialog.getByRole('radio', { checked: true }).getAttribute('aria-label')
  await dialog.getByPlaceholder(placeholder).fill('zebra work')
  const first = await offeredColour()
  await dialog.getByRole('button', { name: createButton }).click()
  await toast(page, created)
  await page.getByRole('button', { name: newButton }).click()
  await dialog.getByPlaceholder(placeholder).fill('Alpha')
  const second = await offeredColour()
  expect(first && second && first !== second, `the next one is offered another colour than the first (${first}, then ${second})`)
  await dialog.getByRole('button', { name: createButton }).click()
  await waitFor(async () => (await page.getByTestId(row).count()) === 2, 'two rows are listed')
  const names = await page.getByTestId(row).locator('p.font-medium').allInnerTexts()
  expect(names.join('|') === 'Alpha|zebra work', `rows are in locale-aware name order, got ${names.join('|')}`)

  await page.getByTestId(row).filter({ hasText: 'zebra work' }).click()
  await page.getByTestId('tab-settings').click()
  const name = page.getByPlaceholder(placeholder)
  await waitFor(async () => (await name.inputValue()) === 'zebra work', 'the settings form is filled')
  await name.fill('Zebra renamed')
  await page.getByRole('button', { name: 'Save changes' }).click()
  await toast(page, updated)
  await page.getByRole('heading', { level: 1, name: 'Zebra renamed' }).waitFor()

  await page.getByTestId('danger-delete').click()
  const confirm = page.getByRole('dialog', { name: deleteLabel })
  const button = confirm.getByRole('button', { name: deleteLabel })
  await confirm.getByRole('textbox').fill('zebra renamed')
  expect(await button.isDisabled(), 'a name differing in case does not enable delete')
  await confirm.getByRole('textbox').fill('  Zebra renamed ')
  await button.click()
  await toast(page, deleted)
  await page.waitForURL((u) => u.pathname === list)
  await waitFor(async () => (await page.getByTestId(row).count()) === 1, 'one row is left')
}

test('projects: create, rename, delete', async ({ page }) => {
  await registerThroughUi(page)
  await createRenameDelete(page, {
    list: '/projects', newButton: 'New project', dialogTitle: 'New project', placeholder: 'Project name',
    createButton: 'Create project', created: 'Project created', row: 'project-row', updated: 'Project updated',
    deleteLabel: 'Delete project', deleted: 'Project deleted',
  })
  // deleting from the list asks first
  await page.getByTestId('project-row').first().hover()
  await page.getByRole('button', { name: 'Delete project' }).click()
  await page.getByRole('dialog', { name: 'Delete project' }).getByText('Time entries will keep their data').waitFor()
  await page.getByTestId('confirm-delete').click()
  await toast(page, 'Project deleted')
  await page.getByText('No projects yet').waitFor()
})

test('clients: create, rename, assign a project, delete', async ({ page }) => {
  await registerThroughUi(page)
  await page.goto('/projects')
  await page.getByRole('button', { name: 'New project' }).click()
  await page.getByRole('dialog').getByPlaceholder('Project name').fill('Website')
  await page.getByRole('dialog').getByRole('button', { name: 'Create project' }).click()
  await toast(page, 'Project created')

  await createRenameDelete(page, {
    list: '/clients', newButton: 'New client', dialogTitle: 'New client', placeholder: 'Client name',
    createButton: 'Create client', created: 'Client created', row: 'client-row', updated: 'Client updated',
    deleteLabel: 'Delete client', deleted: 'Client deleted',
  })
  await page.getByTestId('client-row').first().click()
  await page.getByTestId('tab-settings').click()
  await page.getByTestId('assign-select').click()
  await page.getByRole('option', { name: 'Website' }).click()
  await page.getByRole('button', { name: 'Add', exact: true }).click()
  await toast(page, 'Project assigned')
  await page.getByRole('link', { name: 'Website' }).waitFor()
  await page.getByTestId('tab-overview').click()
  await page.getByText('No projects assigned to this client').waitFor({ state: 'detached' })
})

test('tags: create, rename, delete', async ({ page }) => {
  await registerThroughUi(page)
  await createRenameDelete(page, {
    list: '/tags', newButton: 'New tag', dialogTitle: 'New tag', placeholder: 'Tag name',
    createButton: 'Create tag', created: 'Tag created', row: 'tag-row', updated: 'Tag updated',
    deleteLabel: 'Delete tag', deleted: 'Tag deleted',
  })
})

test('organisation overviews: a project, client and tag show their all-time and this-month figures', async ({ page }) => {
  const { projects, clients, tags } = await seedReportMonth(page)
  const flat = (t) => t.replace(/\s+/g, ' ').trim()
  const cards = async () => {
    const grid = page.getByTestId('stat-card')
    await grid.first().waitFor()
    return (await grid.allInnerTexts()).map((t) => flat(t).toLowerCase())
  }
  const expectCards = async (what, expected) => {
    await waitFor(async () => (await cards()).join('|') === expected.join('|').toLowerCase(), `${what}: ${(await cards()).join('|')}`)
  }
  // Website: 1h in February, 4h 15m in March, all billable at 100 CZK an hour.
  await page.goto(`/projects/${projects.website.id}`)
  await expectCards('the project overview', ['TOTAL HOURS 5h 15m 5h 15m billable', 'THIS MONTH 4h 15m 4h 15m billable', 'ENTRIES 3', 'EARNED 525 Kč'])
  await page.getByText('Bug fixes').waitFor()
  await expectAccessible(page, 'project overview')
  // Acme holds Website alone.
  await page.goto(`/clients/${clients.acme.id}`)
  await expectCards('the client overview', ['TOTAL HOURS 5h 15m 5h 15m billable', 'THIS MONTH 4h 15m 4h 15m billable', 'ENTRIES 3', 'EARNED 525 Kč'])
  // review: 4h 10m billable on the 3rd, 2h unbilled on the 9th.
  await page.goto(`/tags/${tags.review.id}`)
  await expectCards('the tag overview', ['TOTAL HOURS 6h 10m 4h 10m billable', 'THIS MONTH 6h 10m 4h 10m billable', 'ENTRIES 2'])
  await expectAccessible(page, 'tag overview')
})
