// Failures injected at the HTTP level between the page and the real service: what failed must look
// failed (an error with "Retry"), and what is not known to have changed must stay as it was.
import { expect, test } from './harness.mjs'
import { installHostBridgeStub } from './hostBridgeStub.mjs'
import { apiAccount, textOf, waitFor } from './helpers.mjs'

/**
 * Answers every GET for exactly `pathname` with a 500 until `failing` is switched off; `failed` counts
 * them. (A read is repeated once by the UI, and a view may reload by itself meanwhile.)
 */
async function failGets(page, pathname) {
  const state = { failing: true, failed: 0 }
  await page.route(
    (url) => url.pathname === pathname,
    (route) => {
      if (route.request().method() !== 'GET' || !state.failing) return route.continue()
      state.failed++
      return route.fulfill({ status: 500, contentType: 'application/json', body: '{"statusCode":500,"statusMessage":"Injected failure"}' })
    },
  )
  return state
}

const setTimerActive = (page) =>
  page.evaluate(() => window.__fakeHost.calls.filter((c) => c.command === 'set_timer_active').map((c) => c.args.active))

test('failures: a failed entry list offers Retry, and a failed refetch keeps the timer running here and in the tray and says it may be out of date', async ({ page, context }) => {
  const api = await apiAccount('failures')
  const hourAgo = Date.now() - 3600_000
  await api.call('POST', '/api/time-entries', {
    description: 'Grafting', startTime: new Date(hourAgo).toISOString(), endTime: new Date(hourAgo + 1800_000).toISOString(),
  })
  // inside the (stand-in) desktop host, so the tray's running state can be watched
  await context.addInitScript(installHostBridgeStub, { token: api.token })

  const entries = await failGets(page, '/api/time-entries')
  await page.goto('/')
  const failed = page.getByRole('alert').filter({ hasText: "Couldn't load time entries" })
  await failed.waitFor()
  expect(entries.failed >= 2, 'the list load and its repeat met the injected failure')
  expect((await page.getByTestId('entries-empty').count()) === 0, 'a failed load is not an empty list')
  // The page may reload the list by itself (a revision or stream event) just as the failure is lifted;
  // Retry is pressed while it is still offered.
  entries.failing = false
  const retry = page.getByRole('button', { name: 'Retry' })
  if (await retry.isVisible()) await retry.click().catch(() => {})
  await page.getByTestId('entry-row').first().waitFor()
  expect((await page.getByTestId('entry-row').first().getByTestId('entry-description').inputValue()) === 'Grafting', 'Retry brings the entries')
  expect((await failed.count()) === 0, 'the error is gone')

  const bar = page.getByTestId('timer-bar')
  await bar.getByTestId('timer-description').fill('Watering')
  await bar.getByTestId('timer-toggle').click()
  await bar.getByRole('button', { name: 'Stop timer' }).waitFor()
  await waitFor(async () => (await setTimerActive(page)).at(-1) === true, 'the tray shows a running timer')

  // the host says the timer changed elsewhere; the refetch it causes fails
  const current = await failGets(page, '/api/time-entries/current')
  await page.evaluate(() => window.__ORVELLA_HOST__.__dispatch('timer:remote-change', true))
  await waitFor(async () => current.failed >= 2, 'the refetch and its repeat met the injected failure')
  const clock = bar.getByTestId('timer-clock')
  const before = await textOf(clock)
  await waitFor(async () => (await textOf(clock)) !== before, 'the clock keeps running')
  expect((await textOf(clock)) !== '00:00:00', 'the clock was not reset')
  expect((await bar.getByRole('button', { name: 'Stop timer' }).count()) === 1, 'the bar still shows a running timer')
  expect((await bar.getByTestId('timer-description').inputValue()) === 'Watering', 'the fields are kept')
  expect((await setTimerActive(page)).at(-1) === true, `the tray stays running: ${await setTimerActive(page)}`)
  expect((await api.call('GET', '/api/time-entries/current'))?.description === 'Watering', 'the timer runs on the service')

  // ... and says that the timer shown may be out of date: under the timer bar, not twice on this page
  const outOfDate = page.getByTestId('load-error').filter({ hasText: "Can't reach the server — the timer shown may be out of date" })
  await outOfDate.getByRole('alert').waitFor()
  expect((await outOfDate.count()) === 1, 'one message on the timer page')
  let failedBefore = current.failed
  await outOfDate.getByRole('button', { name: 'Retry' }).click()
  await waitFor(async () => current.failed >= failedBefore + 2, 'Retry fetched again and met the failure')
  await outOfDate.getByRole('button', { name: 'Retry' }).waitFor()
  expect((await outOfDate.count()) === 1, 'a failed Retry keeps the message')

  // elsewhere the header's timer carries it, and a Retry that gets an answer removes it (pressed while it is
  // offered: the stream may fetch again by itself just as the failure is lifted)
  await page.getByRole('link', { name: 'Projects' }).click()
  await page.waitForURL('**/projects')
  await outOfDate.getByRole('alert').waitFor()
  current.failing = false
  const retryTimer = outOfDate.getByRole('button', { name: 'Retry' })
  if (await retryTimer.isVisible()) await retryTimer.click().catch(() => {})
  await outOfDate.waitFor({ state: 'detached' })
  expect((await page.getByTestId('header-timer').getAttribute('href')) === '/', 'the header still shows a running timer')
  await page.getByRole('link', { name: 'Timer', exact: true }).click()
  await bar.getByRole('button', { name: 'Stop timer' }).waitFor()
  expect((await outOfDate.count()) === 0, 'no message once the timer is known again')

  await bar.getByTestId('timer-toggle').click()
  await bar.getByRole('button', { name: 'Start timer' }).waitFor()
  await waitFor(async () => (await setTimerActive(page)).at(-1) === false, 'a real stop turns the tray idle')
})
