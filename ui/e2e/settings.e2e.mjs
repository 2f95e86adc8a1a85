// The settings pages against a real service: the profile and password, goals that the timer view then
// counts against, a shortcut key captured and used, and the accessibility of every page.
import { BASE, expect, RESULTS, test, uniqueEmail } from './harness.mjs'
import { installHostBridgeStub } from './hostBridgeStub.mjs'
import { expectAccessible } from './a11y.mjs'
import { PASSWORD, registerThroughUi, textOf, toast, waitFor } from './helpers.mjs'

const blur = (page) => page.evaluate(() => document.activeElement instanceof HTMLElement && document.activeElement.blur())

async function running(page) {
  const text = await (await page.request.get('/api/time-entries/current')).text()
  return text && text !== 'null' ? JSON.parse(text) : null
}

test('settings: the account menu opens the profile; name and password change, and the old password is refused afterwards', async ({ page }) => {
  const { email } = await registerThroughUi(page, 'Ada Gardener')
  await page.getByTestId('account-button').click()
  await page.getByRole('menuitem', { name: 'Settings' }).click()
  await page.waitForURL((u) => u.pathname === '/settings')
  const tabs = await page.locator('[data-testid^="tab-"]').allInnerTexts()
  expect(tabs.join('|') === 'Profile|Notifications|Goals|Integrations|Shortcuts|Privacy|About', `tabs: ${tabs.join('|')}`)
  const profile = page.getByTestId('profile-form')
  expect((await profile.getByLabel('Name').inputValue()) === 'Ada Gardener', 'the form starts from the signed-in user')
  expect((await profile.getByLabel('Email').inputValue()) === email, 'and their e-mail')
  await expectAccessible(page, '/settings (profile)')

  // 101 characters are refused at the field, 100 are saved
  await profile.getByLabel('Name').fill('x'.repeat(101))
  await profile.getByRole('button', { name: 'Save' }).click()
  await profile.getByText('Invalid input').waitFor()
  await profile.getByLabel('Name').fill('Ada Orchard')
  await profile.getByText('Invalid input').waitFor({ state: 'hidden' })
  await profile.getByRole('button', { name: 'Save' }).click()
  await toast(page, 'Profile updated')
  await waitFor(async () => (await textOf(page.getByTestId('account-button'))).includes('Ada Orchard'), 'the sidebar shows the new name')
  const me = await (await page.request.get('/api/auth/me')).json()
  expect(me.user.name === 'Ada Orchard', `the service holds ${me.user.name}`)

  const form = page.getByTestId('password-form')
  const newPassword = 'a much longer secret 7'
  // checks run before anything is sent
  await form.getByLabel('Current password').fill(PASSWORD)
  await form.getByLabel('New password', { exact: true }).fill('short77')
  await form.getByLabel('Confirm new password').fill('different')
  await form.getByRole('button', { name: 'Change password' }).click()
  await form.getByText('Password must be at least 8 characters').waitFor()
  await form.getByText('Passwords do not match').waitFor()
  // a wrong current password is the service's refusal, with its reason
  await form.getByLabel('Current password').fill('not my password')
  await form.getByLabel('New password', { exact: true }).fill(newPassword)
  await form.getByLabel('Confirm new password').fill(newPassword)
  // the messages leave (and the button moves up) once the fields are checked again
  await form.getByText('Passwords do not match').waitFor({ state: 'hidden' })
  await form.getByText('Password must be at least 8 characters').waitFor({ state: 'hidden' })
  await form.getByRole('button', { name: 'Change password' }).click()
  await toast(page, 'Failed to change password')
  await page.getByText('Current password is incorrect').first().waitFor()
  await form.getByLabel('Current password').fill(PASSWORD)
  await form.getByRole('button', { name: 'Change password' }).click()
  await toast(page, 'Password changed')
  await waitFor(async () => (await form.getByLabel('Current password').inputValue()) === '', 'the fields are emptied')
  expect((await form.getByLabel('Confirm new password').inputValue()) === '', 'confirmation emptied')
  // this session goes on with the new cookie
  expect((await page.request.get('/api/auth/me')).ok(), 'still signed in after the change')

  const login = (password) => page.request.post('/api/auth/login', { data: { email, password } })
  expect((await login(PASSWORD)).status() === 401, 'the old password is refused')
  expect((await login(newPassword)).ok(), 'the new password signs in')
})

test('settings: daily, weekly and project goals are saved and the timer view counts against them', async ({ page }) => {
  await registerThroughUi(page)
  const created = await page.request.post('/api/projects', { data: { name: 'Orchard', color: '#10b981', description: null, currency: 'EUR', clientId: null } })
  expect(created.ok(), `project answered ${created.status()}`)
  const orchard = await created.json()
  // an hour this morning on the project (the pages' clock stands at 10:00 local)
  const entry = await page.request.post('/api/time-entries', {
    data: { description: 'Pruning', projectId: orchard.id, billable: true, startTime: '2026-03-11T07:00:00.000Z', endTime: '2026-03-11T08:00:00.000Z' },
  })
  expect(entry.ok(), `entry answered ${entry.status()}`)

  await page.goto('/settings/goals')
  await page.getByText('Hour targets').waitFor()
  expect((await page.getByTestId('scoped-goals').count()) === 0, 'no scoped section before a scoped goal exists')
  await page.getByLabel('Daily goal', { exact: true }).fill('0')
  await page.getByLabel('Daily goal', { exact: true }).press('Enter')
  await page.waitForTimeout(300)
  expect((await (await page.request.get('/api/goals')).json()).length === 0, '0 hours saves nothing')
  await page.getByLabel('Daily goal', { exact: true }).fill('7.5')
  await page.getByLabel('Daily goal', { exact: true }).press('Enter')
  await toast(page, 'Daily goal saved')
  await page.getByLabel('Weekly goal', { exact: true }).fill('30')
  await page.getByLabel('Weekly goal', { exact: true }).press('Tab')
  await toast(page, 'Weekly goal saved')
  await page.getByLabel('Weekly goal', { exact: true }).fill('20')
  await page.getByLabel('Weekly goal', { exact: true }).press('Enter')
  await waitFor(async () => (await (await page.request.get('/api/goals')).json()).some((g) => g.type === 'weekly' && g.targetSeconds === 72000), 'the weekly goal is replaced')

  await page.getByRole('button', { name: 'Add scoped goal' }).click()
  const form = page.getByTestId('add-scoped-goal-form')
  expect(await form.getByRole('button', { name: 'Add' }).isDisabled(), 'Add waits for a choice')
  await form.getByTestId('scoped-goal-select').click()
  await page.getByRole('option', { name: 'Orchard' }).click()
  await expectAccessible(page, '/settings/goals with the add form')
  await form.getByRole('button', { name: 'Add' }).click()
  await toast(page, 'Scoped goal added')
  const card = page.getByTestId('scoped-goal-card').filter({ hasText: 'Orchard' })
  await card.waitFor()
  expect((await card.getByLabel('Daily goal for Orchard', { exact: true }).inputValue()) === '1', 'a new scoped goal is one hour a day')
  await card.getByLabel('Daily goal for Orchard', { exact: true }).fill('2')
  await card.getByLabel('Daily goal for Orchard', { exact: true }).press('Enter')
  await toast(page, 'Goal saved')
  // the project is not offered a second time
  await page.getByRole('button', { name: 'Add scoped goal' }).click()
  await form.getByTestId('scoped-goal-select').click()
  expect((await page.getByRole('option', { name: 'Orchard' }).count()) === 0, 'Orchard is not offered again')
  await page.keyboard.press('Escape')
  await form.getByRole('button', { name: 'Cancel' }).click()

  const goals = await (await page.request.get('/api/goals')).json()
  const summary = goals.map((g) => `${g.type}:${g.targetSeconds}:${g.projectId ? 'project' : g.billable ? 'billable' : 'overall'}`).sort()
  expect(summary.join(',') === 'daily:27000:overall,daily:7200:project,weekly:72000:overall', `goals: ${summary}`)
  await expectAccessible(page, '/settings/goals')
  await page.screenshot({ path: `${RESULTS}settings-goals.png`, fullPage: true })

  await page.goto('/')
  const today = page.getByTestId('stat-Today')
  await waitFor(async () => (await textOf(today)).replace(/\s+/g, ' ').includes('1h 0m / 7h 30m'), `today card: ${await textOf(today)}`)
  await waitFor(async () => (await textOf(page.getByTestId('stat-This week'))).replace(/\s+/g, ' ').includes('1h 0m / 20h 0m'), 'the week card counts against 20 hours')
  await page.getByText('1 more goal').click()
  await page.getByText('Orchard · today').waitFor()
  await page.getByText('1h 0m/2h 0m').waitFor()

  // removing the daily goal takes the target off the timer view
  await page.goto('/settings/goals')
  await page.getByRole('button', { name: 'Remove Daily goal', exact: true }).click()
  await toast(page, 'Goal removed')
  expect((await page.getByLabel('Daily goal', { exact: true }).inputValue()) === '', 'the field is cleared')
})

test('settings: a shortcut key is captured, used and reset', async ({ page }) => {
  await registerThroughUi(page)
  await page.goto('/settings/shortcuts')
  const key = page.getByRole('button', { name: 'Start / stop timer: S' })
  await key.waitFor()
  expect((await page.getByText('System shortcuts (global)').count()) === 0, 'no system-wide keys in a browser')
  await expectAccessible(page, '/settings/shortcuts')

  // Escape cancels the capture and changes nothing
  await key.click()
  const capture = page.getByTestId('shortcut-capture')
  expect((await capture.getAttribute('placeholder')) === 'Press key...', 'the capture field asks for a key')
  await page.keyboard.press('Escape')
  await key.waitFor()
  // a modifier alone is not a key; the next key is, lower-cased
  await key.click()
  await page.keyboard.press('Shift')
  await capture.waitFor()
  await page.keyboard.press('Shift+K')
  await page.getByRole('button', { name: 'Start / stop timer: K' }).waitFor()
  const stored = await page.evaluate(() => JSON.parse(localStorage.getItem('orvella-shortcut-settings')))
  expect(stored['start-stop'] === 'k' && Object.keys(stored).length === 12, `stored: ${JSON.stringify(stored)}`)
  expect((await running(page)) === null, 'capturing the key started nothing')

  await blur(page)
  await page.keyboard.press('s')
  await page.waitForTimeout(500)
  expect((await running(page)) === null, 'S no longer starts the timer')
  await page.keyboard.press('k')
  await waitFor(async () => (await running(page)) !== null, 'K starts the timer')
  await page.waitForTimeout(1100)
  await page.keyboard.press('k')
  await waitFor(async () => (await running(page)) === null, 'K stops it')

  // the choice outlives a reload; reset brings the default back
  await page.reload()
  await page.getByRole('button', { name: 'Reset to default: Start / stop timer' }).click()
  await page.getByRole('button', { name: 'Start / stop timer: S' }).waitFor()
  expect(await page.getByRole('button', { name: 'Reset to default: Start / stop timer' }).isDisabled(), 'reset is off at the default')
  await page.getByRole('button', { name: 'Continue last entry: C' }).click()
  await page.keyboard.press('x')
  await page.getByRole('button', { name: 'Continue last entry: X' }).waitFor()
  await page.getByRole('button', { name: 'Reset all to defaults' }).click()
  await page.getByRole('button', { name: 'Continue last entry: C' }).waitFor()
})

test('settings: notifications, privacy and about pages, and the sidebar notification dialog, pass the audit', async ({ page }) => {
  await registerThroughUi(page)
  for (const [path, text] of [
    ['/settings/notifications', 'Idle alert after'],
    ['/settings/privacy', 'Cookie preferences'],
    ['/settings/about', 'The currently deployed version.'],
  ]) {
    await page.goto(path)
    await page.getByText(text).first().waitFor()
    await expectAccessible(page, path)
  }
  // a build without an analytics id asks for no consent
  expect((await page.getByTestId('consent-banner').count()) === 0, 'no consent banner without analytics')
  await page.goto('/settings/privacy')
  await page.getByText('This installation uses no analytics').waitFor()
  await page.goto('/settings/about')
  expect((await textOf(page.getByTestId('about-version'))).startsWith('v'), 'the version is shown')
  expect((await page.getByRole('button', { name: 'Check for updates' }).count()) === 0, 'no update check in a browser')

  await page.getByTestId('bottom-nav').getByText('Notifications').click()
  const dialog = page.getByRole('dialog', { name: 'Notification settings' })
  await dialog.waitFor()
  await dialog.getByText('Get reminders when idle or at end of workday').waitFor()
  await expectAccessible(page, 'the notification settings dialog')
})

test('settings: reminders switch on with the permission granted, and the threshold is clamped and kept', async ({ page, context }) => {
  await context.grantPermissions(['notifications'])
  await registerThroughUi(page)
  await page.goto('/settings/notifications')
  const idle = page.getByTestId('idle-threshold')
  const fields = page.getByTestId('reminder-fields')
  expect((await fields.getAttribute('inert')) !== null, 'the fields are inert while reminders are off')
  await page.getByTestId('reminder-switch').click()
  await waitFor(async () => (await page.getByTestId('reminder-switch').getAttribute('aria-checked')) === 'true', 'reminders are on')
  expect((await fields.getAttribute('inert')) === null, 'the fields take input once on')
  await idle.fill('3')
  await idle.press('Tab')
  await waitFor(async () => (await idle.inputValue()) === '5', '3 minutes are stored as 5')
  await idle.fill('500')
  await idle.press('Tab')
  await waitFor(async () => (await idle.inputValue()) === '120', '500 minutes are stored as 120')
  await page.getByTestId('end-of-workday').fill('17:30')
  await page.getByTestId('end-of-workday').press('Tab')
  const stored = async () => page.evaluate(() => JSON.parse(localStorage.getItem('orvella-notification-settings')))
  await waitFor(async () => (await stored())?.endOfWorkday === '17:30', 'the end of workday is stored')
  expect(JSON.stringify(await stored()) === '{"enabled":true,"idleThreshold":120,"endOfWorkday":"17:30"}', JSON.stringify(await stored()))
  await page.reload()
  await waitFor(async () => (await page.getByTestId('reminder-switch').getAttribute('aria-checked')) === 'true', 'still on after a reload')
})

// The suite's build names no analytics id; this flow serves its entry chunk with one, and stands in for the
// analytics service's script, so the banner, the dialog and what they tell the service run as in such a build.
async function withAnalyticsBuild(context) {
  await context.route(/\/assets\/index-[^/]+\.js$/, async (route) => {
    const res = await route.fetch()
    const body = (await res.text()).replace('analyticsId:``', 'analyticsId:`e2e-project`')
    expect(body.includes('analyticsId:`e2e-project`'), 'the entry chunk carries the runtime settings')
    await route.fulfill({ response: res, body })
  })
  await context.route('https://www.clarity.ms/**', (route) => route.fulfill({ contentType: 'text/javascript', body: 'window.__analyticsLoaded = true' }))
}

const consentCalls = (page) =>
  page.evaluate(() => (window.clarity?.q ?? []).filter((c) => c[0] === 'consentv2').map((c) => `${c[1].analytics_Storage}/${c[1].ad_Storage}`))
const cookie = async (context, name) => (await context.cookies()).find((c) => c.name === name)?.value

test('settings: with analytics in the build, the cookie banner and dialog ask, remember and tell the service', async ({ page, context }) => {
  await withAnalyticsBuild(context)
  await registerThroughUi(page)
  const banner = page.getByTestId('consent-banner')
  await banner.getByRole('heading', { name: 'We use cookies' }).waitFor()
  await waitFor(async () => (await page.evaluate(() => window.__analyticsLoaded === true)), 'the analytics script is loaded')
  expect((await consentCalls(page)).join(',') === 'denied/denied', `signalled at start: ${await consentCalls(page)}`)
  await expectAccessible(page, 'the timer view with the cookie banner')

  // a switch is written at once, but closing the dialog otherwise is no choice: the banner stays
  await banner.getByRole('button', { name: 'Manage cookies' }).click()
  const dialog = page.getByRole('dialog', { name: 'We use cookies' })
  await dialog.waitFor()
  expect(await dialog.getByRole('switch', { name: 'Preferences' }).isDisabled(), 'the necessary entry cannot be switched')
  await expectAccessible(page, 'the cookie dialog')
  await dialog.getByRole('switch', { name: 'Analytics' }).click()
  await waitFor(async () => (await cookie(context, 'orvella-app-analytics')) === 'true', 'analytics accepted at once')
  expect((await consentCalls(page)).at(-1) === 'granted/denied', `signalled: ${await consentCalls(page)}`)
  await page.keyboard.press('Escape')
  await dialog.waitFor({ state: 'hidden' })
  await banner.waitFor()
  expect((await cookie(context, 'orvella-app-isConsentGiven')) !== 'true', 'no choice was made')

  // the privacy page opens the same dialog, which shows what was switched
  await page.goto('/settings/privacy')
  await page.getByRole('button', { name: 'Manage', exact: true }).click()
  await dialog.waitFor()
  expect((await dialog.getByRole('switch', { name: 'Analytics' }).getAttribute('aria-checked')) === 'true', 'analytics stays on')
  await dialog.getByRole('button', { name: 'Decline all' }).click()
  await dialog.waitFor({ state: 'hidden' })
  await banner.waitFor({ state: 'hidden' })
  expect((await cookie(context, 'orvella-app-isConsentGiven')) === 'true' && (await cookie(context, 'orvella-app-analytics')) === 'false', 'declined and given')
  const given = (await context.cookies()).find((c) => c.name === 'orvella-app-isConsentGiven')
  expect(given.expires - Date.now() / 1000 > 364 * 24 * 3600, 'the choice is kept for a year')
  expect((await consentCalls(page)).at(-1) === 'denied/denied', `signalled: ${await consentCalls(page)}`)

  await page.reload()
  await page.getByText('Cookie preferences').waitFor()
  await waitFor(async () => (await consentCalls(page)).join(',') === 'denied/denied', 'the declined choice is told at start')
  expect((await banner.count()) === 0, 'no banner once a choice was made')
})

test('settings: inside the desktop host, system-wide keys are captured and registered at once, About reads the host version, and a password change keeps the session', async ({ page, context }) => {
  const email = uniqueEmail('host')
  const reg = await fetch(`${BASE}/api/auth/register`, {
    method: 'POST',
    headers: { 'content-type': 'application/json' },
    body: JSON.stringify({ email, password: PASSWORD, name: 'Host User' }),
  })
  expect(reg.ok, `registration answered ${reg.status}`)
  const { token } = await reg.json()
  await context.addInitScript(installHostBridgeStub, { token })
  // this host reports its own version
  await context.addInitScript(() => {
    const host = window.__ORVELLA_HOST__
    const invoke = host.invoke.bind(host)
    host.invoke = async (command, args) => (command === 'app_version' ? (await invoke(command, args), '0.2.9') : invoke(command, args))
  })
  const calls = (prefix) => page.evaluate((p) => window.__fakeHost.calls.filter((c) => c.command.startsWith(p)), prefix)

  await page.goto('/settings/about')
  await page.getByText('The installed desktop version. Use the check below to update.').waitFor()
  await waitFor(async () => (await textOf(page.getByTestId('about-version'))) === 'v0.2.9', 'the host version replaces the build version')
  await page.getByRole('button', { name: 'Check for updates' }).waitFor()
  expect((await page.getByTestId('consent-banner').count()) === 0, 'no consent banner in the host')
  await expectAccessible(page, '/settings/about in the host')

  await page.goto('/settings/shortcuts')
  await page.getByText('System shortcuts (global)').waitFor()
  await expectAccessible(page, '/settings/shortcuts in the host')
  const global = page.getByTestId('global-shortcuts')
  await waitFor(async () => (await calls('shortcut_register')).length === 4, 'the four defaults are registered')
  await global.getByRole('button', { name: 'Start / stop timer: Shift + Alt + S' }).click()
  // a key without a modifier is no combination: the capture keeps listening
  await page.keyboard.press('k')
  await page.getByTestId('shortcut-capture').waitFor()
  await page.keyboard.press('Control+Alt+KeyK')
  await global.getByRole('button', { name: 'Start / stop timer: Ctrl + Alt + K' }).waitFor()
  const stored = await page.evaluate(() => JSON.parse(localStorage.getItem('orvella-shortcut-settings')))
  expect(stored['global-start-stop'] === 'Ctrl+Alt+KeyK', `stored: ${stored['global-start-stop']}`)
  await waitFor(async () => (await calls('shortcut_register')).some((c) => c.args.shortcut === 'Ctrl+Alt+KeyK'), 'the new key is registered at once')

  await page.goto('/settings')
  const form = page.getByTestId('password-form')
  const newPassword = 'desktop secret 2026'
  await form.getByLabel('Current password').fill(PASSWORD)
  await form.getByLabel('New password', { exact: true }).fill(newPassword)
  await form.getByLabel('Confirm new password').fill(newPassword)
  await form.getByRole('button', { name: 'Change password' }).click()
  await toast(page, 'Password changed')
  const stores = await calls('store_set')
  const newToken = stores.filter((c) => c.args.file === 'auth.json' && c.args.key === 'token').at(-1)?.args.value
  expect(typeof newToken === 'string' && newToken !== token, 'the new token replaces the stored one')
  expect((await calls('set_sync_config')).some((c) => c.args.token === newToken), 'the host is told the new token')
  const old = await fetch(`${BASE}/api/auth/me`, { headers: { authorization: `Bearer ${token}` } })
  expect(old.status === 401, `the old token answered ${old.status}`)
  // later requests read the new token from the store and still find the session
  await page.getByRole('link', { name: 'Back' }).click()
  await page.getByTestId('timer-bar').waitFor()
})
