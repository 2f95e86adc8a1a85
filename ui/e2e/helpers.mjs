import { readFileSync } from 'node:fs'
import { createRequire } from 'node:module'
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

let axeSource
function axeScript() {
  if (axeSource) return axeSource
  let file = process.env.ORVELLA_AXE_CORE
  if (!file) {
    try {
      file = createRequire(import.meta.url).resolve('axe-core/axe.min.js')
    } catch {
      throw new Error('axe-core is not installed: add it to the UI dev dependencies, or set ORVELLA_AXE_CORE to its axe.min.js')
    }
  }
  return (axeSource = readFileSync(file, 'utf8'))
}

/** Audits the page as it stands against WCAG 2 A and AA, in the light and the dark theme (through the system
 *  preference the app follows by default); any violation fails. `exclude`: selectors of parts audited elsewhere. */
export async function expectAccessible(page, what, { exclude = [] } = {}) {
  if (!(await page.evaluate(() => 'axe' in window))) await page.addScriptTag({ content: axeScript() })
  try {
    for (const scheme of ['light', 'dark']) {
      await page.emulateMedia({ colorScheme: scheme })
      await waitFor(async () => (await page.locator('html').evaluate((el) => el.classList.contains('dark'))) === (scheme === 'dark'),
        `the page follows the ${scheme} preference`)
      // let colour transitions settle before contrast is measured
      await page.waitForTimeout(250)
      const { violations } = await page.evaluate((excluded) =>
        window.axe.run({ include: [['html']], exclude: excluded.map((s) => [s]) },
          { runOnly: ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa'], resultTypes: ['violations'] }), exclude)
      const found = violations.map((v) => `${v.id} (${v.help}): ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`)
      expect(!found.length, `${what} (${scheme} theme) has accessibility violations:\n  ${found.join('\n  ')}`)
    }
  } finally {
    await page.emulateMedia({ colorScheme: null })
  }
}
