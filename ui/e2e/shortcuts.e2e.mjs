// Keyboard shortcuts against a real service: the help dialog, the G navigation prefix and the timer
// keys in a plain browser, and the system-wide shortcuts with a stand-in for the desktop host's
// bridge (Playwright cannot run the host; everything behind the shim is the real thing).
import { BASE, expect, RESULTS, test, uniqueEmail } from './harness.mjs'
import { installHostBridgeStub } from './hostBridgeStub.mjs'
import { PASSWORD, registerThroughUi, toast, waitFor } from './helpers.mjs'

const dialog = (page) => page.getByRole('dialog', { name: 'Keyboard shortcuts' })

async function running(page) {
  const r = await page.request.get('/api/time-entries/current')
  expect(r.ok(), `current answered ${r.status()}`)
  const text = await r.text()
  return text && text !== 'null' ? JSON.parse(text) : null
}

// Focus on nothing that takes typing, as after a click on an empty part of the page.
const blur = (page) => page.evaluate(() => document.activeElement instanceof HTMLElement && document.activeElement.blur())

test('shortcuts: help dialog, G navigation and the timer keys on the real service', async ({ page }) => {
  await registerThroughUi(page)
  await page.getByTestId('timer-bar').waitFor()
  await blur(page)

  await page.keyboard.press('Shift+Slash')
  await dialog(page).waitFor()
  const headings = await dialog(page).locator('h3').allInnerTexts()
  expect(headings.map((h) => h.toLowerCase()).join('|') === 'timer|navigation|general', `browser sections: ${headings}`)
  await dialog(page).getByText('Go to Tags').waitFor()
  expect((await dialog(page).getByText('Toggle floating widget').count()) === 0, 'no widget row in a browser')
  const tagsRow = dialog(page).getByTestId('shortcut-row').filter({ hasText: 'Go to Tags' })
  expect((await tagsRow.innerText()).replace(/\s+/g, ' ').trim() === 'Go to Tags G then G', `row text: ${await tagsRow.innerText()}`)
  await page.keyboard.press('Escape')
  await dialog(page).waitFor({ state: 'hidden' })

  // G then P opens the projects page; G then T comes back to the timer
  await page.keyboard.press('g')
  await page.keyboard.press('p')
  await page.waitForURL((u) => u.pathname === '/projects')
  await page.keyboard.press('g')
  await page.keyboard.press('t')
  await page.waitForURL((u) => u.pathname === '/')
  await page.getByTestId('timer-bar').waitFor()

  // typing an s into the description types it and starts nothing
  const description = page.getByTestId('timer-description')
  await description.click()
  await page.keyboard.type('Sorting seeds')
  expect((await description.inputValue()) === 'Sorting seeds', 'the field took every key')
  expect((await running(page)) === null, 'typing started no timer')

  await blur(page)
  await page.keyboard.press('s')
  await waitFor(async () => (await running(page))?.description === 'Sorting seeds', 'S started the timer with the description')
  await page.waitForTimeout(1100)
  await page.keyboard.press('Control+s').catch(() => {})
  await blur(page)
  expect((await running(page)) !== null, 'Ctrl+S does not stop the timer')
  await page.keyboard.press('s')
  await waitFor(async () => (await running(page)) === null, 'S stopped the timer')

  // C on another page continues the last entry and brings the timer view up
  await page.keyboard.press('g')
  await page.keyboard.press('g')
  await page.waitForURL((u) => u.pathname === '/tags')
  await page.keyboard.press('c')
  await toast(page, 'Timer continued')
  await page.waitForURL((u) => u.pathname === '/')
  await waitFor(async () => (await running(page))?.description === 'Sorting seeds', 'C continued the last entry')

  // R stops what runs
  await page.getByTestId('timer-bar').waitFor()
  await blur(page)
  await page.keyboard.press('r')
  await waitFor(async () => (await running(page)) === null, 'R stopped the timer')

  // the sidebar opens the same dialog, whose footer leads to the settings address
  await page.getByTestId('bottom-nav').getByText('Shortcuts').click()
  await dialog(page).waitFor()
  await dialog(page).getByRole('button', { name: 'Edit Shortcuts' }).click()
  await page.waitForURL((u) => u.pathname === '/settings/shortcuts')
  await dialog(page).waitFor({ state: 'hidden' })
})

const shortcutCalls = (page) =>
  page.evaluate(() => window.__fakeHost.calls.filter((c) => c.command.startsWith('shortcut_')).map((c) => `${c.command} ${c.args.shortcut ?? ''}`.trim()))
const press = (page, shortcut, state = 'Pressed') =>
  page.evaluate(([s, st]) => window.__ORVELLA_HOST__.__dispatch('shortcut:triggered', { shortcut: s, state: st }), [shortcut, state])

test('shortcuts: system-wide keys in the host main window start the timer on the service; the widget window registers none', async ({ page, context }) => {
  const reg = await fetch(`${BASE}/api/auth/register`, {
    method: 'POST',
    headers: { 'content-type': 'application/json' },
    body: JSON.stringify({ email: uniqueEmail('keys'), password: PASSWORD, name: 'Keys' }),
  })
  expect(reg.ok, `registration answered ${reg.status}`)
  const { token } = await reg.json()
  const current = async () => {
    const r = await fetch(`${BASE}/api/time-entries/current`, { headers: { authorization: `Bearer ${token}` } })
    const text = await r.text()
    return text && text !== 'null' ? JSON.parse(text) : null
  }
  await context.addInitScript(installHostBridgeStub, { token })
  // the show/hide key as the settings capture writes it
  await context.addInitScript(() => localStorage.setItem('orvella-shortcut-settings', JSON.stringify({ 'global-toggle-app': 'Alt+Shift+KeyX' })))

  await page.goto('/projects')
  await page.getByRole('button', { name: 'New project' }).waitFor()
  await waitFor(async () => (await shortcutCalls(page)).length === 5, 'the four defaults are registered')
  expect(
    (await shortcutCalls(page)).join('|') ===
      'shortcut_unregister_all|shortcut_register Alt+Shift+KeyX|shortcut_register Shift+Alt+S|shortcut_register Shift+Alt+C|shortcut_register Shift+Alt+R',
    `registrations: ${await shortcutCalls(page)}`,
  )

  await press(page, 'Shift+Alt+S', 'Released')
  await page.waitForTimeout(500)
  expect((await current()) === null, 'a release does nothing')
  await press(page, 'alt+shift+KeyS')
  await toast(page, 'Timer started')
  await waitFor(async () => (await current()) !== null, 'the timer runs on the service')
  await page.waitForTimeout(1100)
  await press(page, 'Shift+Alt+S')
  await toast(page, 'Timer stopped')
  await waitFor(async () => (await current()) === null, 'the timer stopped on the service')
  await press(page, 'Shift+Alt+C')
  await toast(page, 'Timer continued')
  await waitFor(async () => (await current()) !== null, 'the last entry continues on the service')
  expect(new URL(page.url()).pathname === '/projects', 'system-wide keys never navigate')
  await press(page, 'Shift+Alt+R')
  await waitFor(async () => (await current()) === null, 'continue / stop stopped it')

  // in front → hidden; hidden → shown and focused
  await press(page, 'Alt+Shift+KeyX')
  await waitFor(async () => (await page.evaluate(() => window.__fakeHost.calls.some((c) => c.command === 'window_hide' && c.args.label === 'main'))), 'the main window hides')
  await page.evaluate(() => Object.assign(window.__fakeHost.win, { visible: false, focused: false }))
  await press(page, 'Alt+Shift+KeyX')
  await waitFor(
    async () => (await page.evaluate(() => window.__fakeHost.calls.map((c) => c.command).filter((c) => /^window_(show|set_focus)$/.test(c)).join(','))) === 'window_show,window_set_focus',
    'the main window shows and takes focus',
  )

  await blur(page)
  await page.keyboard.press('Shift+Slash')
  await dialog(page).getByText('System (global)').waitFor()
  await dialog(page).getByText('Show / hide app').waitFor()
  await page.waitForTimeout(300)
  await page.screenshot({ path: `${RESULTS}shortcuts-help.png` })

  const widget = await context.newPage()
  await widget.goto('/widget')
  await widget.waitForTimeout(1500)
  expect((await shortcutCalls(widget)).length === 0, `the widget window registered: ${await shortcutCalls(widget)}`)
  // nor does it act on single keys: the pill never turns into a page
  await blur(widget)
  await widget.keyboard.press('g')
  await widget.keyboard.press('t')
  await widget.keyboard.press('s')
  await widget.waitForTimeout(500)
  expect(new URL(widget.url()).pathname === '/widget', 'the widget stays on its page')
  await widget.close()
  expect((await current()) === null, 'nothing runs at the end')
})
