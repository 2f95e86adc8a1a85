import { expect, uniqueEmail } from './harness.mjs'
import { PASSWORD } from './helpers.mjs'

// A month of work for the report flows, made through the API by a user registered with the page's own
// request context, so the page is signed in as that user. Times are local to Europe/Prague (UTC+1 in
// March before the clock change); the suite's "now" is 2026-03-11 10:00 there.
//
// This month (1–11 March): 15h 45m in 7 entries, 11h 45m of it billable at 100 CZK an hour (1 175 CZK).
// The default period (9 February – 11 March) adds one hour on 20 February.
export const FIXTURE = {
  month: { total: '15h 45m', entries: '7', avg: '1h 25m 55s', billable: '11h 45m billable' },
  defaultPeriod: { total: '16h 45m', entries: '8' },
  website: { total: '4h 15m', entries: '2' },
}

const at = (date, time) => new Date(`${date}T${time}:00+01:00`).toISOString()

export async function seedReportMonth(page, name = 'Rea Porter') {
  const api = page.request
  const reg = await api.post('/api/auth/register', { data: { email: uniqueEmail('report'), password: PASSWORD, name } })
  expect(reg.ok(), `registration answered ${reg.status()}`)
  const { token, user } = await reg.json()
  const workspaces = await (await api.get('/api/workspaces', { headers: { Authorization: `Bearer ${token}` } })).json()
  const ws = workspaces[0]
  const headers = { Authorization: `Bearer ${token}`, 'X-Workspace-Id': ws.id, 'X-Timezone': 'Europe/Prague' }
  const post = async (path, data) => {
    const r = await api.post(path, { data, headers })
    expect(r.ok(), `POST ${path} answered ${r.status()}: ${await r.text()}`)
    return r.json()
  }
  const acme = await post('/api/clients', { name: 'Acme', color: '#2563eb' })
  const globex = await post('/api/clients', { name: 'Globex', color: '#f59e0b' })
  const website = await post('/api/projects', { name: 'Website', color: '#10b981', clientId: acme.id })
  const mobile = await post('/api/projects', { name: 'Mobile app', color: '#8b5cf6', clientId: globex.id })
  const internal = await post('/api/projects', { name: 'Internal', color: '#64748b' })
  const design = await post('/api/tags', { name: 'design', color: '#ec4899' })
  const meeting = await post('/api/tags', { name: 'meeting', color: '#0ea5e9' })
  const review = await post('/api/tags', { name: 'review', color: '#f97316' })
  await post(`/api/workspaces/${ws.id}/rates`, { rate: 10000, effectiveFrom: '2026-01-01' })

  const entry = (date, from, to, description, project, tags, billable) =>
    post('/api/time-entries', {
      description, projectId: project?.id ?? null, tagIds: tags.map((t) => t.id), billable,
      startTime: at(date, from), endTime: at(date, to),
    })
  await entry('2026-02-20', '10:00', '11:00', 'Older work', website, [], true)
  await entry('2026-03-02', '09:00', '11:30', 'Landing page', website, [design], true)
  await entry('2026-03-02', '13:00', '14:00', 'Weekly sync', internal, [meeting], false)
  await entry('2026-03-03', '10:00', '14:10', 'Sprint planning', mobile, [design, meeting, review], true)
  await entry('2026-03-05', '08:00', '09:45', 'Bug fixes', website, [], true)
  await entry('2026-03-09', '14:00', '16:00', '', null, [review], false)
  await entry('2026-03-10', '09:00', '12:20', 'Screens', mobile, [design], true)
  await entry('2026-03-11', '08:00', '09:00', 'Standup', internal, [], false)
  return { token, user, ws, headers, post, projects: { website, mobile, internal }, tags: { design, meeting, review }, clients: { acme, globex } }
}
