import { execFileSync } from 'node:child_process'
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { expect, RESULTS, test, uniqueEmail } from './harness.mjs'
import { expectAccessible } from './a11y.mjs'
import { PASSWORD, textOf, toast, waitFor } from './helpers.mjs'

// The export view against the real service: the list of the report period, the selection, the CSV and JSON
// files built in the page, and the PDF the service renders. The clock is pinned at 2026-03-11 10:00 in
// Europe/Prague, so the default period runs from 2026-02-09 to 2026-03-11.
const PERIOD = { from: '2026-02-08T23:00:00.000Z', to: '2026-03-11T22:59:59.999Z' }

/** A signed-in page (session cookie) and a caller for the API as the same user in their workspace. */
async function account(page) {
  const reg = await page.request.post('/api/auth/register', { data: { email: uniqueEmail('export'), password: PASSWORD, name: 'Ena' } })
  expect(reg.ok(), `registration answered ${reg.status()}`)
  const { token } = await reg.json()
  const ws = (await (await page.request.get('/api/workspaces', { headers: { Authorization: `Bearer ${token}` } })).json())[0]
  const headers = { Authorization: `Bearer ${token}`, 'X-Workspace-Id': ws.id, 'X-Timezone': 'Europe/Prague' }
  const call = async (method, path, data) => {
    const r = await page.request.fetch(path, { method, data, headers, timeout: 60_000 })
    expect(r.ok(), `${method} ${path} answered ${r.status()}: ${await r.text()}`)
    return r
  }
  const post = async (path, data) => (await call('POST', path, data)).json()
  return { ws, call, post }
}

// The filter bar's billable select names itself "Billable filter" while it shows "All": its visible text is
// not part of its name. It belongs to the shared filter bar, not to this view.
const rows = (page) => page.getByTestId('export-row')
const count = (page) => textOf(page.getByTestId('export-count'))

async function download(page, testId) {
  const [file] = await Promise.all([page.waitForEvent('download', { timeout: 60_000 }), page.getByTestId(testId).click()])
  return { name: file.suggestedFilename(), bytes: readFileSync(await file.path()) }
}

async function chooseFilter(page, kind, option) {
  await page.getByTestId(`filter-${kind}`).click()
  await page.getByRole('option', { name: option }).click()
  await page.keyboard.press('Escape')
}

test('export: pick entries, download CSV, JSON and PDF; a filter selects all again', async ({ page }) => {
  const { call, post } = await account(page)
  const orchard = await post('/api/projects', { name: 'Orchard', color: '#10b981' })
  await post('/api/projects', { name: 'Lab', color: '#6366f1' })
  const a = await post('/api/tags', { name: 'a', color: '#eab308' })
  const b = await post('/api/tags', { name: 'b', color: '#ef4444' })
  // links come with imported entries
  await post('/api/time-entries/import', {
    entries: [{
      description: 'Planning, "Q2"\nreview', projectName: 'Orchard', tagNames: ['a', 'b'], billable: true,
      startTime: '2026-03-02T08:00:00.000Z', endTime: '2026-03-02T09:30:00.000Z',
      links: ['12', '13'].map((n) => ({
        integrationId: 'redmine', externalIssueId: n, externalIssueKey: `#${n}`, externalIssueTitle: `Issue ${n}`,
        externalIssueUrl: `https://tracker.example/issues/${n}`,
      })),
    }],
    projectMappings: { Orchard: { action: 'match', matchedId: orchard.id } },
    tagMappings: { a: { action: 'match', matchedId: a.id }, b: { action: 'match', matchedId: b.id } },
  })
  const lab = (await (await call('GET', '/api/projects')).json()).find((p) => p.name === 'Lab')
  await post('/api/time-entries', {
    description: '=SUM(A1:A3)', projectId: lab.id, billable: false, startTime: '2026-03-03T10:00:00.000Z', endTime: '2026-03-03T10:20:30.000Z',
  })
  await post('/api/time-entries', { description: 'Deselect me', billable: true, startTime: '2026-03-04T08:00:00.000Z', endTime: '2026-03-04T09:00:00.000Z' })
  const running = await post('/api/time-entries/start', { description: 'Running now', billable: false })

  // the file lines, in the order the service lists the entries
  const listed = (await (await call('GET', `/api/reports/detailed?from=${PERIOD.from}&to=${PERIOD.to}`)).json()).entries
  const order = listed.map((e) => e.description)
  // the links too are written in the service's order
  const keys = listed.find((e) => e.links?.length).links.map((l) => l.externalIssueKey)
  expect(keys.toSorted().join() === '#12,#13', `the imported entry has its links: ${keys}`)
  const csvLine = {
    'Planning, "Q2"\nreview': `"Planning, ""Q2""\nreview",Orchard,a; b,true,2026-03-02T08:00:00.000Z,2026-03-02T09:30:00.000Z,5400,${keys.join('; ')}`,
    '=SUM(A1:A3)': "'=SUM(A1:A3),Lab,,false,2026-03-03T10:00:00.000Z,2026-03-03T10:20:30.000Z,1230,",
    'Running now': `Running now,,,false,${running.startTime},,,`,
  }

  await page.goto('/reports/export')
  await page.getByRole('heading', { name: 'Export time entries' }).waitFor()
  await waitFor(async () => (await rows(page).count()) === 4, 'the four entries of the period are listed', 30_000)
  expect((await count(page)) === '4 of 4 selected', `all are selected at first: ${await count(page)}`)
  const runningRow = rows(page).filter({ hasText: 'Running now' })
  expect((await textOf(runningRow.getByTestId('export-row-duration'))) === '0:00:00', 'a running entry shows 0:00:00')
  expect((await textOf(rows(page).filter({ hasText: 'SUM' }).getByTestId('export-row-duration'))) === '0:20:30', 'the duration comes from the times')
  await expectAccessible(page, 'the export view')

  await page.getByRole('checkbox', { name: 'Select Deselect me' }).click()
  expect((await count(page)) === '3 of 4 selected', `one is deselected: ${await count(page)}`)

  const csv = await download(page, 'export-csv')
  expect(csv.name === 'time-entries.csv', `CSV file name: ${csv.name}`)
  const expected = ['description,project,tags,billable,startTime,endTime,duration,issues',
    ...order.filter((d) => d in csvLine).map((d) => csvLine[d])].join('\n')
  expect(csv.bytes.equals(Buffer.from(expected, 'utf8')), `the CSV file:\n${csv.bytes.toString('utf8')}\n--- expected:\n${expected}`)

  const json = await download(page, 'export-json')
  expect(json.name === 'time-entries.json', `JSON file name: ${json.name}`)
  const records = JSON.parse(json.bytes.toString('utf8'))
  expect(records.map((r) => r.description).join('|') === order.filter((d) => d !== 'Deselect me').join('|'), `JSON entries: ${json.bytes}`)
  const planning = records.find((r) => r.project === 'Orchard')
  expect(planning.duration === 5400 && planning.tags.join() === 'a,b' && planning.links.map((l) => l.externalIssueKey).join() === keys.join(),
    `the planning entry: ${JSON.stringify(planning)}`)
  const run = records.find((r) => r.description === 'Running now')
  expect(run.endTime === null && run.duration === null && run.project === null, `the running entry: ${JSON.stringify(run)}`)

  // a filter changes the list: everything listed is selected again, and so after clearing it
  await chooseFilter(page, 'project', 'Orchard')
  await waitFor(async () => (await rows(page).count()) === 1, 'only the Orchard entry is listed')
  expect((await count(page)) === '1 of 1 selected', `the filtered list is all selected: ${await count(page)}`)
  await page.getByRole('checkbox', { name: 'Select all' }).click()
  expect((await count(page)) === '0 of 1 selected', 'select all clears a full selection')
  for (const id of ['export-csv', 'export-json', 'export-pdf']) expect(await page.getByTestId(id).isDisabled(), `${id} is disabled without a selection`)
  await page.getByTestId('filters-clear').click()
  await waitFor(async () => (await rows(page).count()) === 4, 'all four are listed again')
  expect((await count(page)) === '4 of 4 selected', `clearing the filter selects all: ${await count(page)}`)

  const [pdf] = await Promise.all([
    page.waitForEvent('download', { timeout: 60_000 }),
    (async () => {
      await page.getByTestId('export-pdf').click()
      await page.getByRole('status').filter({ hasText: 'Generating PDF…' }).waitFor()
      expect(await page.getByTestId('export-pdf').isDisabled(), 'PDF is busy while the service renders')
    })(),
  ])
  expect(pdf.suggestedFilename() === 'orvella-report-2026-02-09.pdf', `PDF file name: ${pdf.suggestedFilename()}`)
  const bytes = readFileSync(await pdf.path())
  expect(bytes.subarray(0, 4).toString('latin1') === '%PDF', 'the download is a PDF')
  await waitFor(async () => (await textOf(page.getByTestId('export-status'))) === '', 'the status clears')
})

test('export: a failed first load offers Retry, a failed refresh keeps the list, a failed PDF says why', async ({ page }) => {
  const { post } = await account(page)
  await post('/api/time-entries', { description: 'Pruning', startTime: '2026-03-10T08:00:00.000Z', endTime: '2026-03-10T09:00:00.000Z' })
  const state = { failing: true }
  await page.route((u) => u.pathname === '/api/reports/detailed', (route) => (state.failing
    ? route.fulfill({ status: 500, contentType: 'application/json', body: '{"statusCode":500,"statusMessage":"Injected failure"}' })
    : route.continue()))

  await page.goto('/reports/export')
  await page.getByRole('alert').filter({ hasText: "Couldn't load time entries" }).waitFor()
  expect((await page.getByTestId('export-empty').count()) === 0, 'a failed load is not an empty list')
  state.failing = false
  await page.getByRole('button', { name: 'Retry' }).click()
  await rows(page).first().waitFor()

  state.failing = true
  await page.getByTestId('date-presets').click()
  await page.getByRole('menuitem', { name: 'Last 7 days' }).click()
  await page.getByTestId('export-refresh-failed').waitFor()
  expect((await rows(page).count()) === 1 && (await textOf(rows(page).first())).includes('Pruning'), 'the previous list stays')
  state.failing = false

  await page.route((u) => u.pathname === '/api/reports/export-pdf', (route) =>
    route.fulfill({ status: 503, contentType: 'application/json', body: '{"statusCode":503,"statusMessage":"PDF rendering is not available"}' }))
  await page.getByTestId('export-pdf').click()
  await toast(page, 'PDF generation failed')
  await page.locator('[data-slot="description"]', { hasText: 'PDF rendering is not available' }).first().waitFor()
  await expectAccessible(page, 'the export view after failures')
})

test('export: 51 entries page by 50; a long PDF keeps rows whole and repeats the headings', async ({ page }) => {
  const { post, call } = await account(page)
  const filler = 'with a description long enough to wrap over several lines of the printed table so that rows meet page ends '.repeat(3).trim()
  const entries = Array.from({ length: 51 }, (_, i) => {
    const n = String(i + 1).padStart(2, '0')
    const start = Date.UTC(2026, 2, 1, 6) + i * 3600_000
    return {
      description: `Entry ${n} begins ${filler} entry ${n} ends`, billable: i % 2 === 0,
      startTime: new Date(start).toISOString(), endTime: new Date(start + 1800_000).toISOString(),
    }
  })
  await post('/api/time-entries/import', { entries })

  await page.goto('/reports/export')
  await page.getByTestId('export-pager').waitFor({ timeout: 30_000 })
  expect((await rows(page).count()) === 50, 'the first page holds 50')
  expect((await textOf(page.getByTestId('export-range'))) === '1–50 of 51', 'the range of page 1')
  await page.getByRole('button', { name: 'Page 2' }).click()
  expect((await rows(page).count()) === 1, 'the second page holds one')
  expect((await textOf(page.getByTestId('export-range'))) === '51–51 of 51', 'the range of page 2')
  expect(await page.getByRole('button', { name: 'Next page' }).isDisabled(), 'no page after the last')
  expect((await count(page)) === '51 of 51 selected', 'paging keeps the selection')

  const listed = (await (await call('GET', `/api/reports/detailed?from=${PERIOD.from}&to=${PERIOD.to}`)).json()).entries
  const r = await call('POST', '/api/reports/export-pdf', {
    entryIds: listed.map((e) => e.id), from: '2026-02-09T00:00:00.000Z', to: '2026-03-11T00:00:00.000Z',
  })
  const dir = mkdtempSync(join(tmpdir(), 'orvella-e2e-export-'))
  try {
    const file = join(dir, 'report.pdf')
    writeFileSync(file, await r.body())
    writeFileSync(`${RESULTS}export-long.pdf`, await r.body())
    const pages = Number(/Pages:\s+(\d+)/.exec(execFileSync('pdfinfo', [file], { encoding: 'utf8' }))[1])
    expect(pages >= 2, `the report runs over several pages (${pages})`)
    const seen = new Set()
    for (let p = 1; p <= pages; p++) {
      const text = execFileSync('pdftotext', ['-f', String(p), '-l', String(p), file, '-'], { encoding: 'utf8' }).replace(/\s+/g, ' ')
      const begins = [...text.matchAll(/Entry (\d\d) begins/g)].map((m) => m[1])
      const ends = [...text.matchAll(/entry (\d\d) ends/g)].map((m) => m[1])
      expect(begins.join() === ends.join(), `page ${p} holds whole rows only: begins ${begins}, ends ${ends}`)
      if (begins.length) expect(/Duration/.test(text) && /Bill\./.test(text), `page ${p} repeats the table headings`)
      begins.forEach((n) => seen.add(n))
    }
    expect(seen.size === 51, `every row is printed (${seen.size})`)
  } finally {
    rmSync(dir, { recursive: true, force: true })
  }
})
