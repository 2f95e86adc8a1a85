import { BASE, expect, uniqueEmail } from './harness.mjs'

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

/** A new account made through the API, with its bearer token and a caller for the API. */
export async function apiAccount(prefix = 'user') {
  const res = await fetch(`${BASE}/api/auth/register`, {
    method: 'POST',
    headers: { 'content-type': 'application/json' },
    body: JSON.stringify({ email: uniqueEmail(prefix), password: PASSWORD, name: 'Test User' }),
  })
  expect(res.ok, `registration answered ${res.status}`)
  const { token } = await res.json()
  const call = async (method, path, body) => {
    const r = await fetch(`${BASE}${path}`, {
      method,
      headers: { authorization: `Bearer ${token}`, ...(body ? { 'content-type': 'application/json' } : {}) },
      body: body ? JSON.stringify(body) : undefined,
    })
    expect(r.ok, `${method} ${path} answered ${r.status}`)
    const text = await r.text()
    return text ? JSON.parse(text) : null
  }
  return { token, call }
}


/**
 * "HH:MM" on 24 hours of a time as the page shows it, on either clock ("08:00", "8:00 AM"); the text itself
 * when it is neither.
 */
export function clock24(text) {
  const m = /^(\d{1,2}):(\d{2})(?:\s*([AP])M)?$/i.exec((text ?? '').trim())
  if (!m) return text
  let h = Number(m[1])
  if (m[3]) h = (h % 12) + (m[3].toUpperCase() === 'P' ? 12 : 0)
  return `${String(h).padStart(2, '0')}:${m[2]}`
}

/** Whether a shown time is on the 12-hour clock. */
export const twelveHour = (text) => /[AP]M\s*$/i.test((text ?? '').trim())
