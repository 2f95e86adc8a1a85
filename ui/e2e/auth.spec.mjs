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
  await page.goto('/dashboard')
  await page.waitForURL('**/login')
  expect(new URL(page.url()).search === '', 'no redirect parameter is added')
  await page.getByRole('heading', { name: 'Welcome back' }).waitFor()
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
