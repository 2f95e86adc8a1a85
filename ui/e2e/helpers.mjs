import { expect, uniqueEmail } from './harness.mjs'

export const PASSWORD = 'correct horse 42'

/** Registers a new account through the page and waits for the timer view. */
export async function registerThroughUi(page, name = 'Test User') {
  const email = uniqueEmail()
  await page.goto('/register')
  await page.getByLabel('Name').fill(name)
  await page.getByLabel('Email').fill(email)
  await page.getByLabel('Password', { exact: true }).fill(PASSWORD)
  await page.getByLabel('Confirm password').fill(PASSWORD)
  await page.getByRole('button', { name: 'Create account' }).click()
  await page.waitForURL((u) => u.pathname === '/')
  return { email, name }
}

export async function toast(page, title) {
  await page.locator('[data-slot="title"]', { hasText: title }).first().waitFor()
}

export async function textOf(locator) {
  return (await locator.innerText()).trim()
}

export async function waitFor(fn, message, timeout = 5000) {
  const until = Date.now() + timeout
  for (;;) {
    if (await fn()) return
    if (Date.now() > until) expect(false, message)
    await new Promise((r) => setTimeout(r, 100))
  }
}
