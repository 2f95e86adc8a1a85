// Screenshots for looking at pages by hand: node tools/shot.mjs <base> <out-dir> [dark]
// Registers a fresh user, then visits each path given in SHOT_PATHS (comma separated).
import { chromium } from 'playwright-core'
const [base, out, mode] = process.argv.slice(2)
const browser = await chromium.launch({ executablePath: '/usr/lib/chromium/chromium', args: ['--no-sandbox', '--disable-gpu'] })
const ctx = await browser.newContext({ baseURL: base, viewport: { width: Number(process.env.SHOT_W ?? 1280), height: 800 }, colorScheme: mode === 'dark' ? 'dark' : 'light' })
const page = await ctx.newPage()
page.on('pageerror', (e) => console.log('pageerror', e.message))
page.on('console', (m) => m.type() === 'error' && console.log('console', m.text()))
const email = `shot-${Date.now()}@example.com`
await page.goto('/register')
await page.screenshot({ path: `${out}/register.png` })
await page.getByLabel('Name').fill('Shot User')
await page.getByLabel('Email').fill(email)
await page.getByLabel('Password', { exact: true }).fill('password123')
await page.getByLabel('Confirm password').fill('password123')
await page.getByRole('button', { name: 'Create account' }).click()
await page.waitForURL((u) => u.pathname === '/')
for (const p of (process.env.SHOT_PATHS ?? '/').split(',')) {
  await page.goto(p)
  await page.waitForTimeout(Number(process.env.SHOT_WAIT ?? 1500))
  await page.screenshot({ path: `${out}/${p.replace(/\W+/g, '_') || 'root'}.png`, fullPage: true })
}
await browser.close()
