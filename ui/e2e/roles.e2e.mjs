// What each role may do: the web app's table (core/permissions.ts) against the service's answers, so the
// two cannot drift apart; then the pages as a member and as a viewer offer nothing the service refuses.
import { readFileSync } from 'node:fs'
import ts from 'typescript'
import { expectAccessible } from './a11y.mjs'
import { BASE, expect, newContext, test } from './harness.mjs'
import { PASSWORD, textOf } from './helpers.mjs'
import { invitationPath, verifiedAccount } from './serverSide.mjs'

// The web app's own table, read from its source (this runner takes no TypeScript), not a copy of it.
const source = readFileSync(new URL('../core/permissions.ts', import.meta.url), 'utf8')
const compiled = ts.transpileModule(source, { compilerOptions: { module: ts.ModuleKind.ESNext, target: ts.ScriptTarget.ES2022 } }).outputText
const { ACTIONS, may } = await import(`data:text/javascript,${encodeURIComponent(compiled)}`)

const ROLES = ['owner', 'admin', 'member', 'viewer']

/** A raw call as `who` (bearer token), in `workspaceId` when given: the status and the parsed body. */
async function send(who, method, path, { body, workspaceId } = {}) {
  const headers = { authorization: `Bearer ${who.token}` }
  if (workspaceId) headers['x-workspace-id'] = workspaceId
  if (body !== undefined) headers['content-type'] = 'application/json'
  const r = await fetch(`${BASE}${path}`, { method, headers, body: body === undefined ? undefined : JSON.stringify(body) })
  const text = await r.text()
  try {
    return { status: r.status, data: text ? JSON.parse(text) : null }
  } catch {
    return { status: r.status, data: text }
  }
}

async function ok(who, method, path, options) {
  const r = await send(who, method, path, options)
  expect(r.status >= 200 && r.status < 300, `${method} ${path} answered ${r.status} ${JSON.stringify(r.data)}`)
  return r.data
}

/** A confirmed account (as invitations require) that knows its own id. */
async function account(name) {
  const who = await verifiedAccount(name)
  who.id = (await ok(who, 'GET', '/api/auth/me')).user.id
  return who
}

/** The owner's new team workspace with everyone else in it under the role named. */
async function teamWorkspace(owner, people, label) {
  const suffix = Date.now().toString(36) + Math.random().toString(36).slice(2, 6)
  const ws = await ok(owner, 'POST', '/api/workspaces', { body: { name: `${label} ${suffix}`, slug: `${label.toLowerCase()}-${suffix}` } })
  for (const [role, who] of Object.entries(people)) {
    const before = invitationsSent(who.email)
    await ok(owner, 'POST', `/api/workspaces/${ws.id}/invitations`, { body: { email: who.email, role } })
    const path = await invitationPath(who.email, { after: before })
    await ok(who, 'POST', '/api/invitations/accept', { body: { token: path.split('/').pop() } })
  }
  return ws
}

// invitationPath waits for more than `after` invitation mails: how many each address got before this one
const invited = new Map()
function invitationsSent(email) {
  const n = invited.get(email) ?? 0
  invited.set(email, n + 1)
  return n
}

const isOk = (status) => status >= 200 && status < 300

test('roles: the service answers every action as the web app expects, and member and viewer pages offer only what it allows', async () => {
  const owner = await account('Olga')
  const people = { admin: await account('Adam'), member: await account('Mia'), viewer: await account('Vic') }
  const as = { owner, ...people }
  const ws = await teamWorkspace(owner, people, 'Roles')
  const inWs = { workspaceId: ws.id }

  // something of the owner's and of the member's to read and change, and a project to open
  const hour = (h) => new Date(Date.UTC(2026, 0, 5, h)).toISOString()
  const ownerEntry = await ok(owner, 'POST', '/api/time-entries', { ...inWs, body: { description: 'Owner work', startTime: hour(8), endTime: hour(9) } })
  const memberEntry = await ok(people.member, 'POST', '/api/time-entries', { ...inWs, body: { description: 'Member work', startTime: hour(10), endTime: hour(11) } })
  const project = await ok(owner, 'POST', '/api/projects', { ...inWs, body: { name: 'Orchard', color: '#3b82f6' } })

  // Someone other than the caller: whose time to read or change, whose role to set.
  const other = (role) => (role === 'owner' ? people.member : owner)
  const otherEntry = (role) => (role === 'owner' ? memberEntry : ownerEntry)
  const roleTarget = (role) => (role === 'member' ? people.viewer : people.member)
  const targetRole = (role) => (role === 'member' ? 'viewer' : 'member')

  // Leaving needs a membership that may go: a second workspace where everyone holds the same roles.
  const spare = await teamWorkspace(owner, people, 'Spare')

  // One representative call per action; `refused` is the status a refusal has: 403 unless the service
  // documents another (an owner removing themself is a bad request, since no role could; another member's
  // entry does not exist for whoever may not read it).
  const CALLS = {
    trackTime: (role) => send(as[role], 'POST', '/api/time-entries', { ...inWs, body: { description: `${role} tracks`, startTime: hour(12), endTime: hour(13) } }),
    readOthersEntries: (role) => send(as[role], 'GET', `/api/time-entries?memberId=${other(role).id}`, inWs),
    editOthersEntries: (role) => send(as[role], 'PUT', `/api/time-entries/${otherEntry(role).id}`, { ...inWs, body: { description: `changed by ${role}` } }),
    editResources: (role) => send(as[role], 'POST', '/api/tags', { ...inWs, body: { name: `tag of ${role}`, color: '#10b981' } }),
    updateWorkspace: (role) => send(as[role], 'PUT', `/api/workspaces/${ws.id}`, { ...inWs, body: { name: ws.name } }),
    // the owner's allowed delete takes a throw-away workspace; the others are refused on the real one
    deleteWorkspace: async (role) => {
      if (role !== 'owner') return send(as[role], 'DELETE', `/api/workspaces/${ws.id}`, inWs)
      const doomed = await ok(owner, 'POST', '/api/workspaces', { body: { name: 'Doomed', slug: `doomed-${Date.now().toString(36)}` } })
      return send(owner, 'DELETE', `/api/workspaces/${doomed.id}`, { workspaceId: doomed.id })
    },
    inviteMembers: (role) => send(as[role], 'GET', `/api/workspaces/${ws.id}/invitations`, inWs),
    manageMembers: (role) => send(as[role], 'PUT', `/api/workspaces/${ws.id}/members/${roleTarget(role).id}`, { ...inWs, body: { role: targetRole(role) } }),
    leaveWorkspace: (role) => send(as[role], 'DELETE', `/api/workspaces/${spare.id}/members/${as[role].id}`, { workspaceId: spare.id }),
    // the owner's allowed hand-over takes a throw-away workspace with the admin in it
    transferOwnership: async (role) => {
      if (role !== 'owner') {
        return send(as[role], 'POST', `/api/workspaces/${ws.id}/transfer-ownership`, { ...inWs, body: { userId: people.admin.id } })
      }
      const handed = await teamWorkspace(owner, { admin: people.admin }, 'Handed')
      return send(owner, 'POST', `/api/workspaces/${handed.id}/transfer-ownership`, { workspaceId: handed.id, body: { userId: people.admin.id } })
    },
  }
  const REFUSED = { leaveWorkspace: { owner: 400 }, editOthersEntries: { member: 404, viewer: 404 } }

  const drift = []
  for (const action of ACTIONS) {
    const call = CALLS[action]
    expect(call !== undefined, `the role table names ${action}, which this flow has no call for`)
    if (!call) continue
    for (const role of ROLES) {
      const { status, data } = await call(role)
      const allowed = may(role, action)
      const refused = REFUSED[action]?.[role] ?? 403
      if (allowed ? !isOk(status) : status !== refused)
        drift.push(`${action} as ${role}: the web app says ${allowed ? 'allowed' : `refused (${refused})`}, the service answered ${status} ${data?.statusMessage ?? ''}`)
    }
  }
  expect(!drift.length, `the web app's role table and the service differ:\n  ${drift.join('\n  ')}`)

  // ---- the pages, as a member and as a viewer, in the team workspace
  for (const role of ['member', 'viewer']) {
    const context = await newContext()
    try {
      const r = await context.request.post(`${BASE}/api/auth/login`, { data: { email: as[role].email, password: PASSWORD } })
      expect(r.ok(), `${role} signs in: ${r.status()}`)
      await context.addCookies([{ name: 'active-workspace-id', value: ws.id, url: BASE }])
      const p = await context.newPage()
      const tracks = may(role, 'trackTime')

      await p.goto('/')
      const toggle = p.getByTestId('timer-bar').getByTestId('timer-toggle')
      await toggle.waitFor()
      expect((await toggle.isDisabled()) === !tracks, `${role}: Start is ${tracks ? 'enabled' : 'disabled'}`)
      if (!tracks) await p.getByTestId('role-notice').getByText('not track time').waitFor()
      if (role === 'member') {
        // the member's own entries (one renamed by the owner above) are theirs to change; no one else's is listed
        await p.getByTestId('entry-row').first().waitFor()
        const rows = await p.getByTestId('entry-description').evaluateAll((els) => els.map((e) => ({ text: e.value, disabled: e.disabled })))
        const mine = ['member tracks', 'changed by owner']
        expect(rows.length === mine.length && rows.every((r) => mine.includes(r.text) && !r.disabled),
          `a member edits their own entries and sees no one else's: ${JSON.stringify(rows)}`)
      }
      await expectAccessible(p, `timer page as ${role}`)

      await p.goto('/projects')
      await p.getByTestId('project-row').filter({ hasText: 'Orchard' }).waitFor()
      expect(await p.getByTestId('new-resource').isDisabled(), `${role}: "New project" is disabled`)
      await p.getByTestId('role-notice').getByText('Only owners and admins').waitFor()
      expect(!(await p.getByRole('button', { name: 'Delete project' }).count()), `${role}: no row deletes`)
      await expectAccessible(p, `projects as ${role}`)

      await p.goto(`/projects/${project.id}/settings`)
      const fields = p.getByTestId('general-fields')
      await fields.waitFor()
      expect((await fields.getAttribute('disabled')) !== null, `${role}: the project's settings are read-only`)
      expect(await p.getByTestId('name-input').isDisabled(), `${role}: the name cannot be typed in`)
      expect(!(await p.getByRole('button', { name: 'Save changes' }).count()), `${role}: no save`)
      expect(!(await p.getByTestId('danger-delete').count()), `${role}: no delete`)
      await expectAccessible(p, `project settings as ${role}`)

      await p.goto('/calendar')
      await p.getByTestId('period-label').waitFor()
      expect((await p.getByTestId('plan-button').isDisabled()) === !tracks, `${role}: Plan is ${tracks ? 'enabled' : 'disabled'}`)
      expect(!(await p.getByTestId('member-filter').count()), `${role}: no member picker on the calendar`)
      await expectAccessible(p, `calendar as ${role}`)

      await p.goto('/reports')
      await p.getByRole('heading', { name: 'Reports' }).waitFor()
      await p.getByTestId('entries-section').waitFor()
      expect(!(await p.getByTestId('member-filter').count()), `${role}: no member picker on the reports`)
      expect(/^\(\d+\)$/.test(await textOf(p.getByTestId('entries-count'))), `${role}: the report loads`)
      await expectAccessible(p, `reports as ${role}`)
    } finally {
      await context.close()
    }
  }

  // the picker is there for those who may use it, so its absence above is the role's doing
  const context = await newContext()
  try {
    const r = await context.request.post(`${BASE}/api/auth/login`, { data: { email: people.admin.email, password: PASSWORD } })
    expect(r.ok(), `admin signs in: ${r.status()}`)
    await context.addCookies([{ name: 'active-workspace-id', value: ws.id, url: BASE }])
    const p = await context.newPage()
    await p.goto('/reports')
    await p.getByTestId('member-filter').waitFor()
    await p.goto('/projects')
    expect(!(await p.getByTestId('new-resource').isDisabled()), 'an admin may create a project')
  } finally {
    await context.close()
  }
})
