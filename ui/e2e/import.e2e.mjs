import { expectAccessible } from './a11y.mjs'
import { expect, test } from './harness.mjs'
import { clock24, registerThroughUi, textOf, toast, waitFor } from './helpers.mjs'

// Files as the trackers write them: byte-order mark, CRLF, quoted fields with commas and quotes, a blank line.
const togglCsv =
  '\ufeffUser,Email,Client,Project,Task,Description,Billable,Start date,Start time,End date,End time,Duration,Tags,Amount (EUR)\r\n' +
  'Jane,jane@example.com,Acme,website,Design,"Header, nav",Yes,2026-03-10,09:00:00,2026-03-10,10:30:00,01:30:00,"design, ui",75.00\r\n' +
  '\r\n' +
  'Jane,jane@example.com,,Internal,,"Weekly ""sync""",No,2026-03-09,14:00:00,2026-03-09,14:45:00,00:45:00,,\r\n' +
  'Jane,jane@example.com,,Internal,,Broken,No,,14:00:00,2026-03-09,14:45:00,00:45:00,,\r\n'

const clockifyCsv =
  '\ufeff"Project","Client","Description","Task","User","Group","Email","Tags","Billable","Start Date","Start Time","End Date","End Time","Duration (h)","Duration (decimal)","Billable Rate (USD)","Billable Amount (USD)"\r\n' +
  '"Internal","","Planning","","Jane","","jane@example.com","design","No","03/10/2026","01:00:00 PM","03/10/2026","01:30:00 PM","00:30:00","0.50","0.00","0.00"\r\n' +
  '"Research","","Reading, notes","","Jane","","jane@example.com","","Yes","03/10/2026","11:15:00 AM","03/10/2026","12:05:00 PM","00:50:00","0.83","50.00","41.67"\r\n'

/** The choice shown for a name of the file ("Create new", "Skip", or the matched record's name). */
async function mappingOf(page, kind, name) {
  const select = page.getByRole('combobox', { name: `${kind === 'project' ? 'Project' : 'Tag'} for ${name}`, exact: true })
  return select.evaluate((s) => s.selectedOptions[0]?.text)
}

async function choose(page, label, option) {
  await page.getByRole('combobox', { name: label }).selectOption({ label: option })
}

async function statCard(page, label) {
  return textOf(page.getByTestId('import-stats').getByTestId('stat-card').filter({ hasText: label }))
}

test('import: Toggl Track by the file picker, Clockify by dropping, a failed send kept for retry, entries listed', async ({ page }) => {
  await registerThroughUi(page)
  const created = await page.request.post('/api/projects', { data: { name: 'Website', color: '#0ea5e9', description: null, currency: 'EUR', clientId: null } })
  expect(created.ok(), `the project was created (${created.status()})`)

  await page.goto('/reports/import')
  await page.getByText('Drag a file here or click to browse').waitFor()
  expect(await page.getByTestId('import-next').isDisabled(), 'Next waits for a file')
  await expectAccessible(page, 'the upload step')

  // Toggl Track through the system's file chooser, opened from the keyboard
  const chooser = page.waitForEvent('filechooser')
  await page.getByTestId('import-drop-zone').focus()
  await page.keyboard.press('Enter')
  await (await chooser).setFiles({ name: 'Toggl_time_entries.csv', mimeType: 'text/csv', buffer: Buffer.from(togglCsv) })
  await page.getByTestId('import-file').getByText('Toggl_time_entries.csv').waitFor()
  await page.getByTestId('import-next').click()

  await page.getByTestId('import-mapping').waitFor()
  expect((await mappingOf(page, 'project', 'website')) === 'Website', 'website matches the existing project Website')
  expect((await mappingOf(page, 'project', 'Internal')) === 'Create new', 'Internal is to be created')
  expect((await mappingOf(page, 'tag', 'design')) === 'Create new', 'the tag design is to be created')
  const entries = await statCard(page, 'Entries')
  expect(/2\s+1 skipped/.test(entries), `two entries, one skipped, got ${entries}`)
  const total = await statCard(page, 'Total time')
  expect(/2h 15m\s+1h 30m billable/.test(total), `the total and billable time, got ${total}`)
  expect((await textOf(page.getByTestId('preview-counts'))) === '2 valid, 1 with errors', 'the preview counts its rows')
  await page.getByTestId('preview-filter-errors').click()
  await page.getByTestId('preview-entry').getByText('Row 4: Missing start date/time').waitFor()
  await page.getByTestId('preview-filter-all').click()
  await page.getByPlaceholder('Search entries...').fill(' SYNC ')
  await waitFor(async () => (await page.getByTestId('preview-entry').count()) === 1, 'the search keeps one entry')
  await page.getByTestId('preview-entry').getByText('Weekly "sync"').waitFor()
  await page.getByTestId('preview-entry').getByText('Internal (new)').waitFor()
  await expectAccessible(page, 'the mapping step')

  await page.getByRole('button', { name: 'Review import' }).click()
  await page.getByText('New projects to create').waitFor()
  await expectAccessible(page, 'the summary step')
  await page.getByRole('button', { name: 'Import 2 entries' }).click()
  await toast(page, 'Imported 2 time entries')
  const result = await textOf(page.getByTestId('import-result'))
  expect(/Entries created\s+2/.test(result) && /New projects\s+Internal/.test(result) && /New tags\s+design, ui/.test(result), `the result, got ${result}`)
  await expectAccessible(page, 'the finished import')

  // Clockify dropped on the zone; its dates are ambiguous, so the order is chosen
  await page.goto('/reports/import')
  const zone = page.getByTestId('import-drop-zone')
  const dropped = await page.evaluateHandle((text) => {
    const dt = new DataTransfer()
    dt.items.add(new File([text], 'Clockify_Time_Report_Detailed.csv', { type: 'text/csv' }))
    return dt
  }, clockifyCsv)
  await zone.dispatchEvent('drop', { dataTransfer: dropped })
  await page.getByTestId('import-file').getByText('Clockify_Time_Report_Detailed.csv').waitFor()
  await page.getByTestId('import-date-format').click()
  await page.getByRole('option', { name: 'MM/DD/YYYY' }).click()
  await page.getByTestId('import-next').click()
  await page.getByTestId('import-mapping').waitFor()
  expect((await mappingOf(page, 'project', 'Internal')) === 'Internal', 'Internal, created by the first import, is matched')
  expect((await mappingOf(page, 'project', 'Research')) === 'Create new', 'Research is to be created')
  await choose(page, 'Tag for design', 'Skip')

  // The first send fails as the service would refuse a row: the message names the row of the file
  let refuse = true
  await page.route('**/api/time-entries/import', (route) =>
    refuse
      ? route.fulfill({ status: 400, contentType: 'application/json', body: JSON.stringify({ statusCode: 400, statusMessage: 'Row 2: Description must be at most 2000 characters' }) })
      : route.continue(),
  )
  await page.getByRole('button', { name: 'Review import' }).click()
  await page.getByRole('button', { name: 'Import 2 entries' }).click()
  await toast(page, 'Import failed')
  expect((await textOf(page.getByTestId('import-error'))) === 'Row 3: Description must be at most 2000 characters', 'the refused row is told by its place in the file')
  refuse = false
  await page.getByRole('button', { name: 'Back', exact: true }).click()
  expect((await mappingOf(page, 'tag', 'design')) === 'Skip', 'the chosen mapping is kept')
  await page.getByRole('button', { name: 'Review import' }).click()
  await page.getByRole('button', { name: 'Import 2 entries' }).click()
  await toast(page, 'Imported 2 time entries')
  const second = await textOf(page.getByTestId('import-result'))
  expect(/New projects\s+Research/.test(second) && !/New tags/.test(second), `the second result, got ${second}`)

  // the entries are in the list, at the local times of the files
  await page.goto('/')
  const rows = page.getByTestId('entry-row')
  await waitFor(async () => (await rows.count()) === 4, 'four imported entries are listed')
  const seen = {}
  for (let i = 0; i < 4; i++) {
    const row = rows.nth(i)
    seen[await row.getByTestId('entry-description').inputValue()] = `${clock24(await row.getByTestId('entry-start').inputValue())}-${clock24(await row.getByTestId('entry-end').inputValue())}`
  }
  expect(
    JSON.stringify(seen) === JSON.stringify({ Planning: '13:00-13:30', 'Reading, notes': '11:15-12:05', 'Design - Header, nav': '09:00-10:30', 'Weekly "sync"': '14:00-14:45' }),
    `descriptions and times as in the files, got ${JSON.stringify(seen)}`,
  )
  const planning = rows.filter({ has: page.locator('[data-testid="entry-description"][value="Planning"]') })
  await planning.getByTestId('project-picker').getByText('Internal').waitFor()
})

test('import: a file of another kind or a JSON file without entries is refused under the drop zone', async ({ page }) => {
  await registerThroughUi(page)
  await page.goto('/reports/import')
  const chooser = page.waitForEvent('filechooser')
  await page.getByTestId('import-drop-zone').click()
  await (await chooser).setFiles({ name: 'notes.txt', mimeType: 'text/plain', buffer: Buffer.from('hello') })
  await page.getByTestId('import-upload-error').getByText('Please select a .csv or .json file.').waitFor()
  expect(await page.getByTestId('import-next').isDisabled(), 'no file was taken')

  const again = page.waitForEvent('filechooser')
  await page.getByTestId('import-drop-zone').click()
  await (await again).setFiles({ name: 'empty.json', mimeType: 'application/json', buffer: Buffer.from('[]') })
  await page.getByTestId('import-next').click()
  await page.getByTestId('import-upload-error').getByText('No entries found in file.').waitFor()
  expect((await page.locator('[aria-current="true"]').count()) === 0, 'a JSON file highlights no format card')
})

test('import: links to an integration that is not set up are warned of and still sent', async ({ page }) => {
  await registerThroughUi(page)
  await page.goto('/reports/import')
  const link = { integrationId: 'redmine', instanceId: 'tracker-1', externalIssueId: '12', externalIssueKey: '#12', externalIssueUrl: 'https://tracker.example/issues/12' }
  const file = [
    { description: 'Linked', project: 'Website', tags: ['design'], startTime: '2026-03-10T08:00:00.000Z', endTime: '2026-03-10T09:00:00.000Z', links: [link] },
    { description: 'Running', startTime: '2026-03-10T10:00:00.000Z', endTime: null },
  ]
  const chooser = page.waitForEvent('filechooser')
  await page.getByTestId('import-drop-zone').click()
  await (await chooser).setFiles({ name: 'time-entries.json', mimeType: 'application/json', buffer: Buffer.from(JSON.stringify(file, null, 2)) })
  await page.getByTestId('import-next').click()
  const warning = page.getByTestId('missing-integration')
  await warning.getByText('Missing integration', { exact: true }).waitFor()
  await warning.getByText('The import file references an integration ( tracker-1 ) not configured in your account.', { exact: false }).waitFor()
  await page.getByTestId('preview-entry').getByText('Row 2: Missing endTime').waitFor()
  await expectAccessible(page, 'the mapping step with a warning and a row in error')
  await page.getByRole('button', { name: 'Review import' }).click()
  await page.getByText("Links for tracker-1 will be saved but hours won't be pushed (integration not configured).").waitFor()
  await expectAccessible(page, 'the summary step with a warning')
  await page.getByRole('button', { name: 'Import 1 entry' }).click()
  await toast(page, 'Imported 1 time entry')
  expect(/Links created\s+1/.test(await textOf(page.getByTestId('import-result'))), 'the link was created')
})
