import { expect, newContext, RESULTS, test } from './harness.mjs'
import { clock24, PASSWORD, registerThroughUi, textOf, toast, waitFor } from './helpers.mjs'

async function createProjectAndTag(page) {
  await page.goto('/projects')
  await page.getByRole('button', { name: 'New project' }).click()
  await page.getByRole('dialog').getByPlaceholder('Project name').fill('Orchard')
  await page.getByRole('dialog').getByRole('button', { name: 'Create project' }).click()
  await toast(page, 'Project created')
  await page.goto('/tags')
  await page.getByRole('button', { name: 'New tag' }).click()
  await page.getByRole('dialog').getByPlaceholder('Tag name').fill('deep-work')
  await page.getByRole('dialog').getByRole('button', { name: 'Create tag' }).click()
  await toast(page, 'Tag created')
}

/** "HH:MM" one minute earlier, as typed digits; the clock is pinned away from midnight's first minute. */
function minuteBefore(hhmm) {
  const [h, m] = hhmm.split(':').map(Number)
  expect(h * 60 + m > 0, `a start after 00:00 leaves room for an earlier end, got ${hhmm}`)
  const t = h * 60 + m - 1
  return `${String(Math.floor(t / 60)).padStart(2, '0')}${String(t % 60).padStart(2, '0')}`
}

test('timer: start with project and tags, stop, edit the duration, continue, delete', async ({ page }) => {
  await registerThroughUi(page)
  await createProjectAndTag(page)
  await page.goto('/')
  const bar = page.getByTestId('timer-bar')
  await bar.getByTestId('timer-description').fill('Pruning')
  await bar.getByTestId('project-picker').click()
  await page.getByRole('option', { name: 'Orchard' }).click()
  await bar.getByTestId('tags-picker').click()
  await page.getByRole('option', { name: 'deep-work' }).click()
  await page.keyboard.press('Escape')
  await bar.getByTestId('timer-toggle').click()
  await waitFor(async () => (await textOf(bar.getByTestId('timer-clock'))) !== '00:00:00', 'the clock runs')
  // listed after a reload, the running row counts with the header's clock instead of standing still
  await page.reload()
  const runningDuration = page.getByTestId('entry-row').first().getByTestId('entry-duration')
  const shown = await textOf(runningDuration)
  await waitFor(async () => /^\d\d:\d\d:\d\d$/.test(await textOf(runningDuration)) && (await textOf(runningDuration)) !== shown, `the running row counts on from ${shown}`)
  await page.getByTestId('header-timer').filter({ hasText: ':' }).first().waitFor()
  await waitFor(async () => /Pruning · Orchard - Orvella/.test(await page.title()), 'the window title shows the running entry')
  await page.waitForTimeout(1200)
  await bar.getByTestId('timer-toggle').click()
  await toast(page, 'Timer stopped')

  const row = page.getByTestId('entry-row').first()
  await row.waitFor()
  expect((await textOf(page.getByTestId('day-label').first())) === 'Today', 'the entry sits under Today')
  expect((await row.getByTestId('entry-description').inputValue()) === 'Pruning', 'the description is kept')
  await row.getByTestId('project-picker').getByText('Orchard').waitFor()
  // the list reloads just after the stop: until then the row is still drawn as running, without a field
  const duration = row.locator('input[data-testid="entry-duration"]')
  await duration.waitFor()
  const before = await duration.inputValue()
  expect(/^00:00:0[1-9]$/.test(before), `a short duration was recorded, got ${before}`)
  await waitFor(async () => (await textOf(page.getByTestId('day-total').first())) === before, 'the day total equals the entry')

  // an end before the start is refused and the field restored: a minute before the start on the
  // start's own day, whatever time of day the flow runs at
  const end = row.getByTestId('entry-end')
  const endBefore = await end.inputValue()
  await end.fill(minuteBefore(clock24(await row.getByTestId('entry-start').inputValue())))
  await end.press('Enter')
  await toast(page, 'End time must be after the start time')
  await waitFor(async () => (await end.inputValue()) === endBefore, 'the end time is restored')

  await duration.fill('1:30')
  await duration.press('Enter')
  await toast(page, 'Entry updated')
  await waitFor(async () => (await textOf(page.getByTestId('day-total').first())) === '01:30:00', 'the day total follows the edit')
  expect((await duration.inputValue()) === '01:30:00', 'the duration is normalised')

  await row.getByRole('button', { name: 'Start a timer for this entry' }).click()
  await toast(page, 'Timer started')
  await waitFor(async () => (await bar.getByTestId('timer-description').inputValue()) === 'Pruning', 'the continued timer fills the bar')
  await bar.getByTestId('timer-toggle').click()
  await toast(page, 'Timer stopped')
  await waitFor(async () => (await page.getByTestId('entry-group').count()) === 1, 'the two identical entries form a group')
  expect((await textOf(page.getByTestId('group-count'))) === '2x', 'the group badge counts 2')

  await page.getByRole('button', { name: 'Delete these entries' }).click()
  await page.getByRole('dialog', { name: 'Delete entries' }).getByText('time entries?').waitFor()
  await page.getByTestId('confirm-delete').click()
  await toast(page, '2 entries deleted')
  await page.getByTestId('entries-empty').waitFor()
})

test('timer: a second window of the same user sees a started timer through the event stream', async ({ page }) => {
  const { email } = await registerThroughUi(page)
  const other = await newContext()
  try {
    const page2 = await other.newPage()
    const streamOpen = page2.waitForResponse((r) => r.url().includes('/api/time-entries/stream') && r.status() === 200)
    await page2.goto('/login')
    await page2.getByLabel('Email').fill(email)
    await page2.getByLabel('Password', { exact: true }).fill(PASSWORD)
    await page2.getByRole('button', { name: 'Sign in' }).click()
    await page2.waitForURL((u) => u.pathname === '/')
    await page2.getByTestId('timer-bar').waitFor()
    await streamOpen

    await page.getByTestId('timer-description').fill('Shared')
    await page.getByTestId('timer-toggle').click()
    // No reload and no polling while the stream is up: only the stream can bring it. How fast it comes is
    // the stream bench's business, not a timed test's.
    await page2.getByTestId('timer-toggle').and(page2.getByRole('button', { name: 'Stop timer' })).waitFor({ timeout: 10000 })
    await waitFor(async () => (await page2.getByTestId('timer-description').inputValue()) === 'Shared', 'the description is mirrored')
    await page.getByTestId('timer-toggle').click()
    await page2.getByRole('button', { name: 'Start timer' }).first().waitFor({ timeout: 10000 })
  } finally {
    await other.close()
  }
})

test('timer: screenshots in light and dark mode', async ({ page }) => {
  await registerThroughUi(page)
  await page.getByTestId('timer-description').fill('Screenshot work')
  await page.getByTestId('timer-toggle').click()
  await page.waitForTimeout(1500)
  await page.screenshot({ path: `${RESULTS}timer-light.png` })
  // the button cycles light → dark → system; from the default "system" it takes two presses
  const isDark = () => page.evaluate(() => document.documentElement.classList.contains('dark'))
  await page.getByTestId('color-mode').click()
  await waitFor(async () => (await page.getByTestId('color-mode').getAttribute('aria-label')) === 'Colour theme: Light', 'system → light')
  expect(!(await isDark()), 'light mode is light')
  await page.getByTestId('color-mode').click()
  await waitFor(isDark, 'dark mode applies')
  await page.waitForTimeout(300)
  await page.screenshot({ path: `${RESULTS}timer-dark.png` })
})
