import { expect, test } from './harness.mjs'
import { PASSWORD, registerThroughUi, toast } from './helpers.mjs'

test('register, sign out and sign in again', async ({ page }) => {
  const { email, name } = await registerThroughUi(page, 'Ada Lovelace')
  await page.getByTestId('account-button').click()
  await page.getByRole('menuitem', { name: 'Logout' }).click()
  await page.waitForURL('**/login')
  await page.getByLabel('Email').fill(email)
  await page.getByLabel('Password', { exact: true }).fill('wrong password')
  await page.getByRole('button', { name: 'Sign in' }).click()
  await toast(page, 'Invalid credentials')
  expect((await page.getByLabel('Email').inputValue()) === email, 'the form keeps its values after a failure')
  await page.getByLabel('Password', { exact: true }).fill(PASSWORD)
  await page.getByRole('button', { name: 'Sign in' }).click()
  await page.waitForURL((u) => u.pathname === '/')
  await page.getByTestId('account-button').getByText(name).waitFor()
})

test('a signed-out visit to /dashboard lands on /login', async ({ page }) => {
  // Records whether the app shell was ever drawn on the way, even for a single frame.
  await page.addInitScript(() => {
    new MutationObserver(() => {
      if (document.querySelector('[data-testid="main-nav"]')) window.__shellSeen = true
    }).observe(document, { childList: true, subtree: true })
  })
  await page.goto('/dashboard')
  await page.waitForURL('**/login')
  expect(new URL(page.url()).search === '', 'no redirect parameter is added')
  await page.getByRole('heading', { name: 'Welcome back' }).waitFor()
  expect((await page.evaluate(() => window.__shellSeen)) !== true, 'the app shell never flashes before the sign-in page')
})

test('sign-in form validates before sending', async ({ page }) => {
  await page.goto('/login')
  await page.getByRole('button', { name: 'Sign in' }).click()
  await page.getByText('Please enter a valid email').waitFor()
  await page.getByText('Password is required').waitFor()
})

test('a signed-in user is sent away from the sign-in pages but may open unknown paths', async ({ page }) => {
  await registerThroughUi(page)
  await page.goto('/login')
  await page.waitForURL((u) => u.pathname === '/')
  await page.goto('/settings/mistyped')
  await page.getByRole('heading', { name: 'Page not found' }).waitFor()
  await page.getByTestId('main-nav').waitFor()
})

test('public pages: reset link without token, forgotten password, invitation redirect', async ({ page }) => {
  const requests = []
  page.on('request', (r) => r.url().includes('/api/auth/reset-password') && requests.push(r.url()))
  await page.goto('/reset-password')
  await page.getByText('Invalid reset link').waitFor()
  expect(requests.length === 0, 'no reset request is sent without a token')

  await page.goto('/forgot-password')
  await page.getByLabel('Email').fill('nobody-here@example.com')
  await page.getByRole('button', { name: 'Send reset link' }).click()
  await page.getByText('Check your inbox').waitFor()
  await page.getByText('nobody-here@example.com').waitFor()

  // an unknown invitation, then signing in from it comes back to it
  const email = `inv-${Date.now()}@example.com`
  const reg = await page.request.post('/api/auth/register', { data: { email, password: PASSWORD, name: 'Inv' } })
  expect(reg.ok(), 'the account exists')
  await page.context().clearCookies()
  await page.goto('/invite/no-such-token')
  await page.getByRole('heading', { name: /Invitation not found|Something went wrong/ }).waitFor()
  await page.goto(`/login?redirect=${encodeURIComponent('/invite/no-such-token')}`)
  await page.getByLabel('Email').fill(email)
  await page.getByLabel('Password', { exact: true }).fill(PASSWORD)
  await page.getByRole('button', { name: 'Sign in' }).click()
  await page.waitForURL((u) => u.pathname === '/invite/no-such-token')
})
