// A Redmine connected through the settings pages, a tag mapped to one of its activities, an issue linked
// from the timer, and the stopped entry's time booked once in that Redmine. Every page and dialog on the way
// passes the accessibility audit.
import { readFileSync } from 'node:fs'
import { BASE, expect, test } from './harness.mjs'
import { expectAccessible } from './a11y.mjs'
import { registerThroughUi, textOf, toast, waitFor } from './helpers.mjs'

function redmineSeed() {
  const path = process.env.ORVELLA_E2E_REDMINE_SEED
  expect(path, 'ORVELLA_E2E_REDMINE_SEED names the test Redmine (scripts/test-ui.sh starts it)')
  return JSON.parse(readFileSync(path, 'utf8'))
}

async function redmineTimeEntries(seed, issueId) {
  const res = await fetch(`${seed.url}/time_entries.json?issue_id=${issueId}`, {
    headers: { 'X-Redmine-API-Key': seed.adminKey },
  })
  expect(res.ok, `Redmine answered ${res.status}`)
  return (await res.json()).time_entries
}

test('integrations: connect Redmine, map a tag, link an issue from the timer, stop, synced', async ({ page }) => {
  const seed = redmineSeed()
  await registerThroughUi(page)
  // Writes riding on the session cookie must name our origin.
  const tag = await page.request.post(`${BASE}/api/tags`, { data: { name: 'Development' }, headers: { origin: BASE } })
  expect(tag.ok(), `tag: ${tag.status()}`)

  await page.goto('/settings/integrations')
  await page.getByText('Not connected').waitFor()
  await expectAccessible(page, 'integrations list')
  await page.getByTestId('integration-card').first().click()
  await page.getByRole('heading', { name: 'Connect Redmine' }).waitFor()
  await page.getByLabel('Name').fill('Work Redmine')
  await page.getByLabel('Redmine URL').fill(seed.url)
  await page.getByLabel('API key').fill('not-the-key')
  await page.getByRole('button', { name: 'Test connection' }).click()
  await page.getByText('Redmine refused the API key').waitFor()
  await page.getByLabel('API key').fill(seed.userKey)
  await page.getByRole('button', { name: 'Test connection' }).click()
  await page.getByText('Connection successful').waitFor()
  await expectAccessible(page, 'connect view')
  await page.getByRole('button', { name: 'Connect', exact: true }).click()
  await toast(page, 'Work Redmine connected')
  await page.getByTestId('instance-title').waitFor()
  expect((await page.getByLabel('API key').inputValue()) !== seed.userKey, 'the stored key is never shown')
  await expectAccessible(page, 'settings tab')

  // leaving with an unsaved change asks first
  await page.getByLabel('Name').fill('Work Redmine (edited)')
  await page.getByTestId('unsaved-changes').waitFor()
  await page.getByRole('link', { name: 'Default Activities' }).click()
  await page.getByRole('dialog', { name: 'Discard changes?' }).waitFor()
  await expectAccessible(page, 'discard changes dialog')
  await page.getByTestId('discard-changes').click()
  await page.getByRole('heading', { name: 'Default Activities' }).waitFor()
  await page.getByText('Everything else', { exact: true }).waitFor()
  await expectAccessible(page, 'default activities')

  await page.getByRole('link', { name: 'Custom Fields' }).click()
  await page.getByRole('heading', { name: 'Custom Fields' }).waitFor()
  await page.getByText('Billable', { exact: true }).waitFor()
  await expectAccessible(page, 'custom fields')

  await page.getByRole('link', { name: 'Project Mappings' }).click()
  await page.getByRole('heading', { name: 'Project Mappings' }).waitFor()
  await page.getByPlaceholder('Search projects...').waitFor()
  await waitFor(async () => (await page.getByText('Loading projects...').count()) === 0, 'the tracker projects loaded')
  await expectAccessible(page, 'project mappings')

  await page.getByRole('link', { name: 'Tag Mappings' }).click()
  await page.getByRole('heading', { name: 'Tag Mappings' }).waitFor()
  await page.getByRole('combobox', { name: /Development/ }).click()
  await page.getByRole('option', { name: 'Development' }).click()
  await page.getByText('Saved', { exact: true }).waitFor()
  await expectAccessible(page, 'tag mappings')

  await page.goto('/')
  const header = page.getByRole('button', { name: 'Work Redmine link options' })
  await header.click()
  const search = page.getByRole('combobox', { name: /Work Redmine/ })
  // a search whose request fails says so rather than finding nothing
  let searchFails = true
  await page.route((u) => /^\/api\/integrations\/[^/]+\/search$/.test(u.pathname), (route) => searchFails
    ? route.fulfill({ status: 502, contentType: 'application/json', body: JSON.stringify({ statusMessage: 'Redmine did not answer' }) })
    : route.continue())
  await search.fill('Offline')
  await page.getByText('Search failed — Redmine did not answer').waitFor()
  expect((await page.getByText('No matching issues').count()) === 0, 'a failed search is no empty result')
  searchFails = false
  await search.fill('')
  await search.fill('Offline')
  await page.getByRole('option', { name: /Offline mode for the timer/ }).waitFor()
  await search.press('ArrowDown')
  await search.press('ArrowUp')
  await search.press('Enter')
  await page.getByTestId('timer-integration-item').getByText(`#${seed.issues.offline}`).waitFor()
  await page.getByTestId('activity-choice').click()
  await page.getByRole('option', { name: 'Development' }).click()
  // the chosen activity can be cleared from the keyboard
  await page.getByRole('button', { name: 'Work Redmine: Clear activity' }).waitFor()
  await expectAccessible(page, 'timer with an issue chosen')

  const bar = page.getByTestId('timer-bar')
  await bar.getByTestId('timer-description').fill('Offline storage')
  await bar.getByTestId('timer-toggle').click()
  await page.getByRole('button', { name: 'Stop timer' }).waitFor()
  // The pending link is put on the entry right after the start answers, so the button may show first.
  let running
  await waitFor(async () => {
    running = await (await page.request.get(`${BASE}/api/time-entries/current`)).json()
    return running?.links?.length === 1
  }, 'the pending link goes to the new entry')
  // An hour of work, so that Redmine books it in hours it shows.
  const start = new Date(Date.parse(running.startTime) - 3600_000).toISOString()
  const moved = await page.request.put(`${BASE}/api/time-entries/${running.id}`, {
    data: { startTime: start },
    headers: { origin: BASE },
  })
  expect(moved.ok(), `moving the start: ${moved.status()}`)
  await bar.getByTestId('timer-toggle').click()

  const mark = page.getByTestId('link-sync').first()
  await waitFor(async () => (await mark.count()) > 0 && (await mark.getAttribute('aria-label')) === 'Synced', 'the green Synced mark', 10000)
  expect((await textOf(page.getByTestId('link-chip').first())).includes(`#${seed.issues.offline}`), 'the chip names the issue')
  await expectAccessible(page, 'entry list with a synced link')

  const toggle = page.getByTestId('entry-link-toggle').first()
  await toggle.click()
  await page.getByTestId('entry-link-panel').first().waitFor()
  await expectAccessible(page, 'entry row with its linking panel open')

  const booked = await redmineTimeEntries(seed, seed.issues.offline)
  expect(booked.length === 1, `one Redmine time entry: ${JSON.stringify(booked)}`)
  expect(booked[0].activity.id === seed.activities.development, `activity: ${JSON.stringify(booked[0].activity)}`)
  expect(Math.abs(booked[0].hours - 1) < 0.01, `hours: ${booked[0].hours}`)
  expect(booked[0].comments === 'Offline storage', `comments: ${booked[0].comments}`)
})
