// Administration: flags with rollout and overrides, the route guard, and bug reports from the dialog.
import { expectAccessible } from './a11y.mjs'
import { expect, newContext, test } from './harness.mjs'
import { registerThroughUi, textOf, toast, waitFor } from './helpers.mjs'
import { grantAdmin } from './serverSide.mjs'

async function registerAdmin(page) {
  const account = await registerThroughUi(page, 'Ada Admin')
  grantAdmin(account.email)
  await page.reload()
  await page.getByTestId('account-button').click()
  await page.getByRole('menuitem', { name: 'Admin' }).click()
  await page.waitForURL((u) => u.pathname === '/admin')
  return account
}

async function flagRow(page, key) {
  const row = page.getByTestId('flag-row').filter({ has: page.getByText(key, { exact: true }) })
  await row.waitFor()
  return row
}

// The flags live in the one database every flow shares: each flow leaves "bug-report" as it found it.
async function resetBugReportFlag(page) {
  const flags = await (await page.request.get('/api/admin/feature-flags')).json()
  const flag = flags.find((f) => f.key === 'bug-report')
  const overrides = await (await page.request.get(`/api/admin/feature-flags/${flag.id}/overrides`)).json()
  for (const o of overrides) await page.request.delete(`/api/admin/feature-flags/${flag.id}/overrides/${o.id}`)
  await page.request.put(`/api/admin/feature-flags/${flag.id}`, { data: { enabled: false, rolloutPercentage: 100 } })
  return flag
}

test('admin: toggle a flag, configure it and add an override; others are sent away', async ({ page }) => {
  await registerAdmin(page)
  await resetBugReportFlag(page)
  await page.reload()
  try {
    let row = await flagRow(page, 'bug-report')
    expect((await textOf(row.getByTestId('flag-state'))) === 'Off', 'the flag starts off')
    expect(!(await row.getByTestId('flag-rollout').count()), 'a disabled flag shows no percentage')
    await expectAccessible(page, 'admin feature flags')

    await row.getByRole('button', { name: 'Actions for bug-report' }).click()
    await page.getByRole('menuitem', { name: 'Enable' }).click()
    await waitFor(async () => (await textOf(row.getByTestId('flag-state'))) === 'On', 'the flag is on')
    await row.getByTestId('flag-rollout').getByText('100%').waitFor()
    await expectAccessible(page, 'admin feature flags with a flag on')

    await row.getByRole('button', { name: 'Actions for bug-report' }).click()
    await page.getByRole('menuitem', { name: 'Configure' }).click()
    const dialog = page.getByRole('dialog', { name: 'Configure bug-report' })
    await dialog.getByText('No overrides configured.').waitFor()
    await dialog.getByRole('slider', { name: 'Rollout percentage' }).focus()
    for (let i = 0; i < 10; i++) await page.keyboard.press('ArrowLeft')
    await dialog.getByTestId('flag-slider-value').getByText('90%').waitFor()
    await expectAccessible(page, 'flag configuration dialog')

    const { id: workspaceId } = (await (await page.request.get('/api/workspaces')).json()).find((w) => w.personal)
    await dialog.getByRole('button', { name: 'Add', exact: true }).click()
    const add = page.getByRole('dialog', { name: 'Add override' })
    await add.getByTestId('override-type').click()
    await page.getByRole('option', { name: 'Workspace' }).click()
    await add.getByLabel('Workspace ID').fill(workspaceId)
    await add.getByRole('button', { name: 'Add', exact: true }).click()
    await toast(page, 'Override added')
    await dialog.getByTestId('override-row').getByText(`Workspace: ${workspaceId}`).waitFor()
    await dialog.getByRole('button', { name: 'Save' }).click()
    await toast(page, 'Flag updated')
    row = await flagRow(page, 'bug-report')
    await row.getByTestId('flag-rollout').getByText('90%').waitFor()
    await row.getByTestId('flag-overrides').getByText('1 override').waitFor()

    // someone who is not an administrator never sees the administration
    const other = await newContext()
    try {
      const visitor = await other.newPage()
      await registerThroughUi(visitor)
      await visitor.getByTestId('account-button').click()
      expect(!(await visitor.getByRole('menuitem', { name: 'Admin' }).count()), 'no Admin item for a non-administrator')
      await visitor.keyboard.press('Escape')
      await visitor.goto('/admin/bug-reports')
      await visitor.waitForURL((u) => u.pathname === '/')
    } finally {
      await other.close()
    }
  } finally {
    await resetBugReportFlag(page)
  }
})

test('admin: a bug report sent from the dialog appears in the list', async ({ page, context }) => {
  await registerAdmin(page)
  const flag = await resetBugReportFlag(page)
  try {
    await page.request.put(`/api/admin/feature-flags/${flag.id}`, { data: { enabled: true, rolloutPercentage: 100 } })
    await page.goto('/')
    await page.getByTestId('main-nav').waitFor()
    expect(!(await page.getByTestId('bottom-nav').getByText('Report Bug').count()), 'no Report Bug without analytics consent')

    await context.addCookies([{ name: 'orvella-app-analytics', value: 'true', url: page.url() }])
    await page.reload()
    await page.getByTestId('bottom-nav').getByText('Report Bug').click()
    const dialog = page.getByRole('dialog', { name: 'Report a Bug' })
    const pageField = dialog.getByLabel('Page')
    expect(await pageField.isDisabled(), 'the page field is read-only')
    expect((await pageField.inputValue()).endsWith('/'), 'the page field holds the current address')
    expect(!(await dialog.getByText('A link to your session recording').count()), 'no recording note without the analytics cookies')
    await dialog.getByRole('button', { name: 'Submit' }).click()
    await dialog.getByText('Description is required').waitFor()
    await dialog.getByLabel('Description').fill('x'.repeat(2001))
    await dialog.getByRole('button', { name: 'Submit' }).click()
    await dialog.getByText('Invalid input').waitFor()
    await expectAccessible(page, 'bug report dialog')
    const text = `The export button\ndoes nothing ${Date.now()}`
    await dialog.getByLabel('Description').fill(text)
    await dialog.getByRole('button', { name: 'Submit' }).click()
    await toast(page, 'Bug report submitted')
    await dialog.waitFor({ state: 'detached' })

    await page.goto('/admin/bug-reports')
    const report = page.getByTestId('bug-report').filter({ hasText: text.split('\n')[1] })
    await report.waitFor()
    expect((await textOf(report.getByTestId('bug-report-description'))) === text, 'line breaks are kept')
    await report.getByText('Ada Admin').waitFor()
    await expectAccessible(page, 'admin bug reports')
  } finally {
    await resetBugReportFlag(page)
  }
})
