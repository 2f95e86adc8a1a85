// The pages built before the audit helper existed, audited as a new user first meets them.
import { test } from './harness.mjs'
import { expectAccessible } from './a11y.mjs'
import { registerThroughUi } from './helpers.mjs'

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
