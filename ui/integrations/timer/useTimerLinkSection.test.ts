import { createPinia, setActivePinia } from 'pinia'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { effectScope, nextTick } from 'vue'
import type { Integration } from '../../core/api/integrations'
import type { TimeEntry, TimeEntryLink } from '../../core/records'
import { useTimerStore } from '../../core/stores/timer'
import { useProjectStore, useTagStore } from '../../organisation/stores'
import { useIntegrationStore } from '../store'
import { useTimerLinkSection } from './useTimerLinkSection'

// A fake service: the answers the section's requests get, and a log of what it sent.
type Sent = { method: string; path: string; body: Record<string, unknown> | null }
let sent: Sent[]
let running: TimeEntry | null
let stored: Record<string, string>

const caps = { canLinkIssues: true, canPushTime: true, canLinkProjects: false, canImportProjects: false, canMultipleInstances: true }
const kinds = (): Integration[] => [
  {
    id: 'redmine',
    name: 'Redmine',
    capabilities: caps,
    settingsFields: [],
    instances: [
      {
        instanceId: 'rm-a',
        enabled: true,
        settings: {},
        tagMappings: { 'tag-design': '7' },
        projectMappings: { 'tp-web': 'p-web' },
        activityMappings: { projects: { 'p-web': '5' } },
      },
      { instanceId: 'rm-b', name: 'Client B', enabled: true, settings: {}, activityMappings: { projects: { 'p-web': '6' } } },
    ],
  },
]
const issue = { id: '12', key: '#12', title: 'Fix login', url: 'https://t/12' }
const entry = (id: string, links: TimeEntryLink[] = []): TimeEntry => ({
  id, workspaceId: 'w', description: '', projectId: null, startTime: new Date(Date.now() - 1000).toISOString(), endTime: null, links,
})
const storedLink = (instanceId: string, extra: Partial<TimeEntryLink> = {}): TimeEntryLink => ({
  instanceId, integrationId: 'redmine', linkType: 'issue', externalIssueId: '12', externalIssueKey: '#12', externalIssueTitle: 'Fix login', ...extra,
})

function answer(method: string, path: string, body: Record<string, unknown> | null): { status: number; body?: unknown } {
  if (path === '/api/integrations') return { status: 200, body: kinds() }
  if (path.endsWith('/activities')) return { status: 200, body: [{ id: 5, name: 'Development' }, { id: 7, name: 'Design' }, { id: 8, name: 'Support' }] }
  if (path === '/api/time-entries/current') return { status: 200, body: running }
  if (path === '/api/time-entries/start') {
    running = entry('e-new')
    return { status: 200, body: running }
  }
  const linkPath = /^\/api\/time-entries\/([^/]+)\/links\/([^/]+)$/.exec(path)
  if (linkPath?.[2] === 'rm-gone') return { status: 404, body: { statusMessage: 'Integration instance not found' } }
  if (linkPath && method === 'PUT') {
    if (running?.id === linkPath[1]) running.links = [...(running.links ?? []).filter((l) => l.instanceId !== linkPath[2]), { instanceId: linkPath[2], ...(body as object) } as TimeEntryLink]
    return { status: 200, body: {} }
  }
  if (linkPath && method === 'DELETE') {
    if (running?.id === linkPath[1]) running.links = (running.links ?? []).filter((l) => l.instanceId !== linkPath[2])
    return { status: 200, body: linkPath[2] === 'rm-b' ? { ok: false, error: 'Unlinked here, but the time booked in the tracker stays: 403' } : { ok: true } }
  }
  if (/^\/api\/time-entries\/[^/]+$/.test(path) && method === 'PUT') return { status: 200, body: { ...running, ...body } }
  return { status: 404, body: { statusMessage: 'not here' } }
}

beforeEach(async () => {
  setActivePinia(createPinia())
  sent = []
  running = null
  stored = {}
  vi.stubGlobal('localStorage', {
    getItem: (k: string) => stored[k] ?? null,
    setItem: (k: string, v: string) => void (stored[k] = v),
  })
  vi.stubGlobal('fetch', async (url: string, init: RequestInit) => {
    const u = new URL(url, 'http://x')
    const body = init.body ? (JSON.parse(init.body as string) as Record<string, unknown>) : null
    sent.push({ method: init.method ?? 'GET', path: u.pathname, body })
    const r = answer(init.method ?? 'GET', u.pathname, body)
    return new Response(JSON.stringify(r.body ?? null), { status: r.status, headers: { 'content-type': 'application/json' } })
  })
  await useIntegrationStore().fetch()
  useProjectStore().projects = [{ id: 'p-web', name: 'Website', color: '#000' } as never, { id: 'p-ops', name: 'Ops', color: '#000' } as never]
  useTagStore().tags = [{ id: 'tag-design', name: 'Design', color: '#000' }, { id: 'tag-x', name: 'X', color: '#000' }]
  sent = []
})
afterEach(() => vi.unstubAllGlobals())

const flush = async () => {
  for (let i = 0; i < 5; i++) await new Promise((r) => setTimeout(r, 0))
  await nextTick()
}
function mount(notify = vi.fn()) {
  const scope = effectScope()
  const section = scope.run(() => useTimerLinkSection(notify))!
  return { section, notify, timer: useTimerStore(), scope }
}
const linkWrites = () => sent.filter((s) => s.method === 'PUT' && s.path.includes('/links/'))

describe('links chosen before a timer runs', () => {
  it('waits as a pending link and goes to the started entry with the activity chosen beforehand', async () => {
    const { section, timer } = mount()
    await section.link('rm-a', 'issue', issue)
    section.chooseActivity('rm-a', 8)
    expect(section.pendingLinkCount()).toBe(1)
    expect(section.hasPendingLinks()).toBe(true)
    expect(linkWrites()).toEqual([])

    const snapshot = section.snapshotActivityIds()
    const started = await timer.start({})
    section.restoreActivityIds(snapshot)
    await section.applyPendingLinks(started.id)

    expect(linkWrites()).toEqual([
      {
        method: 'PUT',
        path: '/api/time-entries/e-new/links/rm-a',
        body: { linkType: 'issue', externalIssueId: '12', externalIssueKey: '#12', externalIssueTitle: 'Fix login', externalIssueUrl: 'https://t/12', activityId: 8 },
      },
    ])
    expect(section.pendingLinkCount()).toBe(0)
    expect(timer.current?.links?.[0].activityId).toBe(8)
  })

  it('a link the service refuses does not keep the others from the new entry', async () => {
    const { section, timer } = mount()
    await section.link('rm-gone', 'issue', issue)
    await section.link('rm-b', 'project', { ...issue, id: '40', key: 'web', title: 'Website' })
    const started = await timer.start({})
    await section.applyPendingLinks(started.id)
    expect(linkWrites().map((s) => [s.path, s.body?.linkType])).toEqual([
      ['/api/time-entries/e-new/links/rm-gone', 'issue'],
      ['/api/time-entries/e-new/links/rm-b', 'project'],
    ])
    expect(timer.current?.links?.map((l) => l.instanceId)).toEqual(['rm-b'])
    expect(section.hasPendingLinks()).toBe(false)
  })

  it('clearing the item before the start drops its pending link', async () => {
    const { section } = mount()
    await section.link('rm-a', 'issue', issue)
    await section.link('rm-a', 'issue', null)
    expect(section.hasPendingLinks()).toBe(false)
  })

  it('adopts the local project the issue\'s tracker project maps to, or offers the mapping', async () => {
    const { section, timer } = mount()
    await section.link('rm-a', 'issue', { ...issue, projectId: 'tp-web', projectName: 'Web' })
    expect(timer.projectId).toBe('p-web')
    expect(section.prompts.project.value).toBeNull()
    await section.link('rm-a', 'issue', { ...issue, projectId: 'tp-other', projectName: 'Other' })
    expect(section.prompts.project.value).toEqual({ instanceId: 'rm-a', trackerProjectId: 'tp-other', name: 'Other' })
  })

  it('a failed link of the running entry is reported with the service\'s text', async () => {
    running = entry('e1')
    const { section, notify, timer } = mount()
    await timer.fetchCurrent()
    await section.link('rm-gone', 'issue', issue)
    expect(notify).toHaveBeenCalledWith('Failed to link', 'error', 'Integration instance not found')
  })
})

describe('unlinking the running entry', () => {
  it.each([
    ['the tracker kept the booked time: a warning with the service\'s text', 'rm-b', [['Unlinked here, but the time booked in the tracker stays: 403', 'warning', undefined, 'i-lucide-triangle-alert']]],
    ['the tracker let go of it: nothing to say', 'rm-a', []],
  ])('%s', async (_what, instanceId, toasts) => {
    running = entry('e1', [storedLink(instanceId)])
    const { section, notify, timer } = mount()
    await timer.fetchCurrent()
    await section.link(instanceId, 'issue', null)
    expect(notify.mock.calls).toEqual(toasts)
    expect(timer.current?.links).toEqual([])
  })
})

describe('suggestions', () => {
  it('a link naming only its kind goes to the first enabled instance, with the activity of the suggestion\'s mapped tag', async () => {
    const { section, timer } = mount()
    section.applyFromSuggestion({
      description: 'd', projectId: null, tagIds: ['tag-x', 'tag-design'],
      links: [{ integrationId: 'redmine', externalIssueId: '12', externalIssueKey: '#12' }],
    })
    expect(section.pending.value.map((p) => p.instanceId)).toEqual(['rm-a'])
    await flush()
    expect(section.activities['rm-a']).toBe(7)
    const started = await timer.start({})
    await section.applyPendingLinks(started.id)
    expect(linkWrites().map((s) => [s.path, s.body?.activityId])).toEqual([['/api/time-entries/e-new/links/rm-a', 7]])
  })
})

describe('changing the timer project', () => {
  it('gives each push instance that is not hand-set its per-project default, on its pending link too', async () => {
    const { section, timer } = mount()
    await section.link('rm-a', 'issue', issue)
    section.chooseActivity('rm-b', 8)
    await flush()
    timer.projectId = 'p-web'
    expect(section.activities['rm-a']).toBe(5)
    expect(section.pending.value[0].activityId).toBe(5)
    expect(section.activities['rm-b']).toBe(8)
  })

  it('sends the new activity for the running entry\'s link, and a mapped tag still wins', async () => {
    running = entry('e1', [storedLink('rm-a'), storedLink('rm-b', { activityId: 8 })])
    const { section, timer } = mount()
    await timer.fetchCurrent()
    section.syncActivityIdsFromEntry(timer.current!)
    sent = []
    timer.projectId = 'p-web'
    await flush()
    // rm-b's stored link activity beats its project default
    expect(linkWrites().map((s) => [s.path, s.body?.activityId])).toEqual([['/api/time-entries/e1/links/rm-a', 5]])
    expect(sent.some((s) => s.method === 'PUT' && s.path === '/api/time-entries/e1' && s.body?.projectId === 'p-web')).toBe(true)

    timer.tagIds = ['tag-design']
    timer.projectId = 'p-ops'
    expect(section.activities['rm-a']).toBe(7)
  })

  it('leaves an activity chosen by hand alone', async () => {
    const { section, timer } = mount()
    section.chooseActivity('rm-a', 8)
    await flush()
    timer.projectId = 'p-web'
    expect(section.activities['rm-a']).toBe(8)
  })

  it('is not answered while a running entry is being copied into the fields', async () => {
    const { section, timer } = mount()
    section.beginEntryAdoption()
    timer.projectId = 'p-web'
    section.endEntryAdoption()
    expect(section.activities['rm-a']).toBeUndefined()
    await flush()
    timer.projectId = null
    timer.projectId = 'p-web'
    expect(section.activities['rm-a']).toBe(5)
  })
})

describe('choosing an activity by hand', () => {
  it('brings its mapped tag along, and an activity without one takes it away and asks for a mapping', async () => {
    const { section, timer } = mount()
    timer.tagIds = ['tag-x']
    section.toggleExpanded('rm-a')
    await flush()
    section.chooseActivity('rm-a', 7)
    expect(timer.tagIds).toEqual(['tag-x', 'tag-design'])
    section.chooseActivity('rm-a', 8)
    expect(timer.tagIds).toEqual(['tag-x'])
    expect(section.prompts.activity.value).toEqual({ instanceId: 'rm-a', activityId: 8, name: 'Support' })
    section.chooseActivity('rm-a', null)
    expect(section.prompts.activity.value).toBeNull()
    expect(section.isExplicit('rm-a')).toBe(false)
  })

  it('re-links the running entry with the new activity', async () => {
    running = entry('e1', [storedLink('rm-a', { linkType: 'project' })])
    const { section, timer } = mount()
    await timer.fetchCurrent()
    section.chooseActivity('rm-a', 5)
    await flush()
    expect(linkWrites().map((s) => [s.path, s.body?.activityId, s.body?.linkType])).toEqual([['/api/time-entries/e1/links/rm-a', 5, 'project']])
  })
})

describe('stopping', () => {
  it('forgets pending links, activities and the tags they added', async () => {
    const { section, timer } = mount()
    await section.link('rm-a', 'issue', issue)
    section.chooseActivity('rm-a', 7)
    timer.resetFields()
    timer.tagIds = ['tag-design']
    section.clearPendingState()
    expect([section.pendingLinkCount(), section.activities['rm-a'], timer.tagIds]).toEqual([0, undefined, []])
  })
})

describe('open lines', () => {
  it.each([
    ['an unreadable stored set counts as empty', '{oops', [], '{oops'],
    ['a disconnected instance is dropped and the set stored again', '["gone","rm-b"]', ['rm-b'], '["rm-b"]'],
  ])('%s', async (_what, raw, open, after) => {
    stored['timer-expanded-integrations'] = raw
    const { section } = mount()
    await section.preLoadActivities()
    expect(section.expanded.value).toEqual(open)
    expect(stored['timer-expanded-integrations']).toBe(after)
    expect(sent.filter((s) => s.path.endsWith('/activities')).map((s) => s.path)).toEqual(open.map((id) => `/api/integrations/${id}/activities`))
  })

  it('keeps the stored set while the integration list is not there', async () => {
    stored['timer-expanded-integrations'] = '["rm-a"]'
    useIntegrationStore().integrations = []
    const { section } = mount()
    await section.preLoadActivities()
    expect(stored['timer-expanded-integrations']).toBe('["rm-a"]')
  })
})
