import { createPinia, setActivePinia } from 'pinia'
import { afterEach, beforeEach, describe, expect, it, vi, type MockInstance } from 'vitest'
import { createApp, effectScope, nextTick, ref } from 'vue'
import { ApiError } from '../../core/api/client'
import { integrationsApi, type Integration, type RetryOutcome } from '../../core/api/integrations'
import type { TimeEntry, TimeEntryLink } from '../../core/records'
import { useProjectStore, useTagStore } from '../../organisation/stores'
import { useIntegrationStore } from '../store'
import { useRowLinks } from './useRowLinks'

const toasts: string[] = []
vi.mock('@nuxt/ui/composables', () => ({
  useToast: () => ({
    add: (t: { title: string; color: string; description?: string }) =>
      toasts.push(`${t.color}: ${t.title}${t.description ? ` (${t.description})` : ''}`),
  }),
}))

const caps = { canLinkIssues: true, canPushTime: true, canLinkProjects: false, canImportProjects: true, canMultipleInstances: true }
const kinds = (): Integration[] => [
  {
    id: 'redmine',
    name: 'Redmine',
    capabilities: caps,
    settingsFields: [],
    instances: [{ instanceId: 'rm-a', enabled: true, settings: {}, projectMappings: { 'tp-web': 'p-web', 'tp-old': 'p-deleted' } }],
  },
]
const storedLink = (extra: Partial<TimeEntryLink> = {}): TimeEntryLink => ({
  id: 'l1', instanceId: 'rm-a', integrationId: 'redmine', linkType: 'issue', externalIssueId: '12', externalIssueKey: '#12',
  externalIssueTitle: 'Fix login', activityId: 5, ...extra,
})
const entry = (id: string, links: TimeEntryLink[] = []): TimeEntry => ({
  id, workspaceId: 'w', description: '', projectId: null, startTime: '2026-03-11T09:00:00Z', endTime: '2026-03-11T10:00:00Z', links,
})
const issue = { id: '12', key: '#12', title: 'Fix login', url: 'https://t/12' }

type Api = typeof integrationsApi
let api: {
  link: MockInstance<Api['link']>
  unlink: MockInstance<Api['unlink']>
  retry: MockInstance<Api['retry']>
  activities: MockInstance<Api['activities']>
}

beforeEach(async () => {
  setActivePinia(createPinia())
  toasts.length = 0
  vi.spyOn(integrationsApi, 'list').mockResolvedValue(kinds())
  api = {
    link: vi.spyOn(integrationsApi, 'link').mockResolvedValue({}),
    unlink: vi.spyOn(integrationsApi, 'unlink').mockResolvedValue({ ok: true }),
    retry: vi.spyOn(integrationsApi, 'retry'),
    activities: vi.spyOn(integrationsApi, 'activities').mockResolvedValue([{ id: 5, name: 'Development' }]),
  }
  useProjectStore().projects = [{ id: 'p-web', name: 'Website', color: '#000' } as never]
  useTagStore().tags = []
})
afterEach(() => vi.restoreAllMocks())

const flush = async () => {
  for (let i = 0; i < 3; i++) await new Promise((r) => setTimeout(r, 0))
  await nextTick()
}

/** A row over `entries` (its own first); the integration list arrives after the row exists, as in the app. */
async function row(entries: TimeEntry[], group = false) {
  const save = vi.fn()
  const host = { entries: () => entries, group, projectId: ref<string | null>(null), tagIds: ref<string[]>([]), save }
  const links = createApp({}).runWithContext(() => effectScope().run(() => useRowLinks(host))!)
  await useIntegrationStore().fetch()
  await flush()
  return { links, host, save }
}

describe('the linking panel', () => {
  it.each<[string, TimeEntryLink[], boolean, boolean]>([
    ['a push link without an activity opens it by itself', [storedLink({ activityId: undefined })], false, true],
    ['a push link with its activity leaves it closed', [storedLink()], false, false],
    ['a group row starts closed', [storedLink({ activityId: undefined })], true, false],
  ])('%s', async (_what, links, group, open) => {
    const { links: row_ } = await row([entry('e1', links)], group)
    expect(row_.panelOpen.value).toBe(open)
    // opening loads the activities its choices need
    expect(api.activities.mock.calls.length > 0).toBe(open || links.length > 0)
  })
})

describe('linking from a row', () => {
  it.each<[string, string | undefined, string | null, boolean]>([
    ['a mapped tracker project becomes the row\'s project', 'tp-web', 'p-web', false],
    ['a mapping to a project that is gone offers the mapping instead', 'tp-old', null, true],
    ['an unmapped tracker project offers the mapping', 'tp-new', null, true],
    ['an issue without a tracker project leaves the project alone', undefined, null, false],
  ])('%s', async (_what, trackerProject, project, prompted) => {
    const { links, host, save } = await row([entry('e1')])
    await links.link('rm-a', 'issue', { ...issue, ...(trackerProject ? { projectId: trackerProject, projectName: 'Web' } : {}) })
    expect(host.projectId.value).toBe(project)
    expect(links.projectPrompt.value).toEqual(prompted ? { instanceId: 'rm-a', trackerProjectId: trackerProject, trackerProjectName: 'Web' } : null)
    expect(api.link).toHaveBeenCalledWith('e1', 'rm-a', expect.objectContaining({ externalIssueId: '12', linkType: 'issue' }))
    expect(save).toHaveBeenCalledOnce()
  })
})

describe('unlinking from a row', () => {
  it('warns once when the tracker kept the booked time, and the row saves either way', async () => {
    const kept = 'Unlinked here, but the time booked in the tracker stays: 403 Forbidden'
    api.unlink.mockResolvedValue({ ok: false, error: kept })
    const { links, save } = await row([entry('e1', [storedLink()]), entry('e2', [storedLink()])], true)
    await links.unlink('rm-a')
    expect(api.unlink.mock.calls).toEqual([['e1', 'rm-a'], ['e2', 'rm-a']])
    expect(toasts).toEqual([`warning: ${kept}`])
    expect(save).toHaveBeenCalledOnce()
  })

  it('passes on the notice of a link whose integration this user cannot reach', async () => {
    const notice = 'Unlinked here. Any time this link booked in the tracker stays there: its integration is not one that you or the entry owner connected'
    api.unlink.mockResolvedValue({ ok: true, notice })
    const { links, save } = await row([entry('e1', [storedLink()])])
    await links.unlink('rm-a')
    expect(toasts).toEqual([`warning: ${notice}`])
    expect(save).toHaveBeenCalledOnce()
  })

  it('says nothing when the tracker let go of the time', async () => {
    const { links, save } = await row([entry('e1', [storedLink()])])
    await links.link('rm-a', 'issue', null)
    expect(toasts).toEqual([])
    expect(save).toHaveBeenCalledOnce()
  })

  it('keeps the link on the row when the request fails', async () => {
    api.unlink.mockRejectedValue(new ApiError('offline', {}))
    const { links, save } = await row([entry('e1', [storedLink()])])
    await links.unlink('rm-a')
    expect(save).not.toHaveBeenCalled()
  })
})

describe('retrying a failed push', () => {
  const failed = () => storedLink({ pushError: 'Redmine answered 422' })
  it.each<[string, RetryOutcome | Error, string, Partial<TimeEntryLink>]>([
    ['a push that now went through turns the chip green', { ok: true, link: { ...failed(), pushError: undefined, pushedAt: '2026-03-11T10:01:00Z' } }, 'primary: Synced', { pushError: undefined, pushedAt: '2026-03-11T10:01:00Z' }],
    ['the tracker refused again', { ok: false, error: 'Redmine answered 422', link: failed() }, 'error: Sync failed (Redmine answered 422)', { pushError: 'Redmine answered 422' }],
    ['the request itself failed', new ApiError('offline', { status: 502, data: { statusMessage: 'Bad gateway' } }), 'error: Retry failed (Bad gateway)', { pushError: 'Redmine answered 422' }],
  ])('%s', async (_what, answer, toast, linkAfter) => {
    if (answer instanceof Error) api.retry.mockRejectedValue(answer)
    else api.retry.mockResolvedValue(answer)
    const own = entry('e1', [failed()])
    const { links } = await row([own])
    const retried = links.retry('rm-a')
    expect(links.retrying.value).toBe('rm-a')
    await retried
    expect(links.retrying.value).toBeNull()
    expect(toasts).toEqual([toast])
    expect(own.links?.[0]).toMatchObject(linkAfter)
  })

  it('a group retries every entry, and one retry at a time', async () => {
    const answers: (() => void)[] = []
    api.retry.mockImplementation(() => new Promise<RetryOutcome>((r) => answers.push(() => r({ ok: true }))))
    const { links } = await row([entry('e1', [failed()]), entry('e2', [failed()])], true)
    const first = links.retry('rm-a')
    await links.retry('rm-a')
    expect(api.retry.mock.calls).toEqual([['e1', 'rm-a'], ['e2', 'rm-a']])
    answers.forEach((answer) => answer())
    await first
    expect(toasts).toEqual(['primary: Synced'])
  })
})
