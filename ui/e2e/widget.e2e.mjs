// The widget window against a real service. Playwright cannot run the desktop host, so both pages
// get the stand-in for its bridge shim (hostBridgeStub.mjs), with window sizing resizing the page's
// viewport. Everything behind the shim (UI, timer store, service) is the real thing.
import { expect, RESULTS, test } from './harness.mjs'
import { installHostBridgeStub } from './hostBridgeStub.mjs'
import { apiAccount, textOf, waitFor } from './helpers.mjs'

const hostCalls = (page, command) =>
  page.evaluate((c) => window.__fakeHost.calls.filter((x) => x.command === c).map((x) => x.args), command)

async function pillBox(widget) {
  const box = await widget.getByTestId('widget-pill').boundingBox()
  return { width: Math.round(box.width), height: Math.round(box.height) }
}

test('widget: follows a timer started through the API, edits it and stops it from the pill', async ({ page, context }) => {
  const api = await apiAccount('widget')
  const project = await api.call('POST', '/api/projects', { name: 'Orchard', color: '#16a34a', description: null, currency: 'CZK', clientId: null })
  await api.call('POST', '/api/tags', { name: 'pears', color: '#ca8a04' })
  await context.exposeBinding('__fakeHostResize', ({ page: p }, width, height) => p.setViewportSize({ width, height }))
  await context.addInitScript(installHostBridgeStub, { token: api.token, windows: ['main', 'widget'] })

  await page.goto('/')
  await page.getByTestId('timer-bar').waitFor()
  await waitFor(async () => (await hostCalls(page, 'window_show')).some((a) => a.label === 'widget'), 'main shows the widget window at start')

  const widget = await context.newPage()
  await widget.setViewportSize({ width: 140, height: 30 })
  await widget.goto('/widget')
  await widget.getByTestId('widget-pill').waitFor()
  expect((await hostCalls(widget, 'emit widget:ready')).length === 1, 'the widget says it is ready')
  // idle and not hovered: an 8 px sliver at 36 % of the window's width
  await waitFor(async () => (await pillBox(widget)).height === 8, 'the idle pill is a sliver')
  expect(Math.abs((await pillBox(widget)).width - 0.36 * 140) <= 1, `the sliver is 36 % wide, got ${(await pillBox(widget)).width}`)
  await widget.screenshot({ path: `${RESULTS}widget-idle.png` })

  const started = await api.call('POST', '/api/time-entries/start', { description: 'Pruning', projectId: project.id, billable: true, tagIds: [] })
  const clock = widget.getByTestId('widget-time')
  await waitFor(async () => (await clock.count()) > 0 && (await textOf(clock)) !== '00:00:00', 'the widget shows the running clock', 5000)
  expect((await widget.getByTestId('widget-pill').getAttribute('data-running')) === 'true', 'the pill shows a running timer')
  await waitFor(async () => (await pillBox(widget)).height >= 28, 'while running the controls are shown')
  const first = await textOf(clock)
  await waitFor(async () => (await textOf(clock)) !== first, 'the clock ticks in the widget', 3000)
  await widget.screenshot({ path: `${RESULTS}widget-running.png` })

  // open the panel: the window grows up and to both sides around the pill
  await widget.getByTestId('widget-chevron').click()
  await widget.getByTestId('widget-panel').waitFor()
  const sizes = await hostCalls(widget, 'window_set_size')
  const places = await hostCalls(widget, 'window_set_position')
  expect(JSON.stringify(sizes.at(-1)) === JSON.stringify({ width: 220, height: 290 }), `expanded size ${JSON.stringify(sizes)}`)
  expect(JSON.stringify(places.at(-1)) === JSON.stringify({ x: -20, y: -240 }), `expanded place ${JSON.stringify(places)}`)
  const panel = widget.getByTestId('widget-panel')
  const description = panel.locator('input[data-testid=widget-description], [data-testid=widget-description] input')
  await waitFor(async () => (await description.inputValue()) === 'Pruning', 'the panel shows the running description')
  await panel.getByTestId('widget-project').getByText('Orchard').waitFor()

  // every keystroke goes to main, which saves it on the running entry
  await description.click()
  await description.press('End')
  await description.pressSequentially(' pears', { delay: 30 })
  await waitFor(async () => (await api.call('GET', '/api/time-entries/current'))?.description === 'Pruning pears', 'the typed description is saved', 5000)
  expect((await description.inputValue()) === 'Pruning pears', 'broadcasts did not undo the typing')

  await panel.getByTestId('widget-tags').click()
  await widget.getByRole('option', { name: 'pears' }).click()
  await widget.keyboard.press('Escape')
  await waitFor(async () => ((await api.call('GET', '/api/time-entries/current'))?.timeEntryTags ?? []).length === 1, 'the chosen tag is saved', 5000)
  await panel.getByTestId('widget-tags').getByText('pears').waitFor()
  await widget.waitForTimeout(400) // let the closed tag menu fade out
  await widget.screenshot({ path: `${RESULTS}widget-expanded.png` })

  // the start time, typed in another form, moves to the whole minute
  const start = panel.locator('input[data-testid=widget-start], [data-testid=widget-start] input')
  const shown = await start.inputValue()
  expect(/^\d\d:\d\d$/.test(shown), `the start field shows HH:MM, got ${shown}`)
  await start.fill(shown.replace(':', ''))
  await start.press('Enter')
  await waitFor(async () => /:00\.000Z$/.test((await api.call('GET', '/api/time-entries/current'))?.startTime ?? ''), 'the start moved to the whole minute', 5000)
  expect((await start.inputValue()) === shown, 'the field shows the normalised time')

  await panel.getByTestId('widget-done').click()
  await widget.getByTestId('widget-panel').waitFor({ state: 'detached' })
  expect(JSON.stringify((await hostCalls(widget, 'window_set_position')).at(-1)) === JSON.stringify({ x: 20, y: 20 }), 'collapsing puts the pill back')

  // the widget window's own app root stays out of it: only main broadcasts
  expect((await hostCalls(widget, 'emit timer:state')).length === 0, 'the widget window broadcasts nothing itself')
  await widget.getByTestId('widget-toggle').click()
  await waitFor(async () => (await api.call('GET', '/api/time-entries/current')) === null, 'stopping from the widget stops the timer in the service', 5000)
  const entries = await api.call('GET', '/api/time-entries?limit=5')
  const stopped = entries.entries.find((e) => e.id === started.id)
  expect(stopped?.endTime && stopped.description === 'Pruning pears', 'the stopped entry keeps the widget edits')
  await waitFor(async () => (await widget.getByTestId('widget-pill').getAttribute('data-running')) === 'false', 'the widget shows idle')
  await waitFor(async () => (await pillBox(widget)).height === 8, 'idle again, the pill shrinks back')

  // tray "Toggle Widget": the shown widget hides and stays hidden after a restart; toggled twice
  // from there it appears, then disappears, and the preference ends false
  const tray = () => page.evaluate(() => window.__ORVELLA_HOST__.__dispatch('tray:toggle-widget', null))
  const saved = () => page.evaluate(() => JSON.parse(localStorage.getItem('fake-host-settings.json') ?? '{}').widgetEnabled)
  await tray()
  await waitFor(async () => (await hostCalls(page, 'window_hide')).length === 1, 'the toggle hides the widget')
  await waitFor(async () => (await saved()) === false, 'widgetEnabled is saved as false')
  await page.reload()
  await page.getByTestId('timer-bar').waitFor()
  await page.waitForTimeout(500)
  expect((await hostCalls(page, 'window_show')).length === 0, 'after a restart the widget stays hidden')
  await tray()
  await waitFor(async () => (await hostCalls(page, 'window_show')).length === 1 && (await saved()) === true, 'the first toggle shows it')
  await tray()
  await waitFor(async () => (await hostCalls(page, 'window_hide')).length === 1 && (await saved()) === false, 'the second toggle hides it')
  // the in-window shortcut for the widget runs the same toggle
  await page.evaluate(() => document.activeElement instanceof HTMLElement && document.activeElement.blur())
  await page.keyboard.press('w')
  await waitFor(async () => (await hostCalls(page, 'window_show')).length === 2 && (await saved()) === true, 'the W key shows the widget')
})
