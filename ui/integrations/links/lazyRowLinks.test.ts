import { createPinia, setActivePinia } from 'pinia'
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi, type MockInstance } from 'vitest'
import { createApp, effectScope, nextTick, ref } from 'vue'
import { integrationsApi, type Integration } from '../../core/api/integrations'
import type { TimeEntry, TimeEntryLink } from '../../core/records'
import { useIntegrationStore } from '../store'
import { useLazyRowLinks } from './lazyRowLinks'

vi.mock('@nuxt/ui/composables', () => ({ useToast: () => ({ add: () => {} }) }))

const caps = { canLinkIssues: true, canPushTime: true, canLinkProjects: false, canImportProjects: true, canMultipleInstances: true }
const tracker: Integration[] = [
  { id: 'redmine', name: 'Redmine', capabilities: caps, settingsFields: [], instances: [{ instanceId: 'rm-a', enabled: true, settings: {} }] },
]
const stored: TimeEntryLink = {
  id: 'l1', instanceId: 'rm-a', integrationId: 'redmine', linkType: 'issue', externalIssueId: '12', externalIssueKey: '#12', activityId: 5,
}
const entry = (links: TimeEntryLink[] = []): TimeEntry => ({
  id: 'e1', workspaceId: 'w', description: '', projectId: null, startTime: '2026-03-11T09:00:00Z', endTime: '2026-03-11T10:00:00Z', links,
})

// Transformed once up front, so that a row's import of it settles within a flush.
beforeAll(() => import('./useRowLinks'))
let activities: MockInstance<(typeof integrationsApi)['activities']>
beforeEach(() => {
  setActivePinia(createPinia())
  activities = vi.spyOn(integrationsApi, 'activities').mockResolvedValue([{ id: 5, name: 'Development' }])
})
afterEach(() => vi.restoreAllMocks())

const flush = async () => {
  for (let i = 0; i < 3; i++) await new Promise((r) => setTimeout(r, 0))
  await nextTick()
}

/** A row over one entry; the integration list arrives after the row exists, as in the app. */
async function row(list: Integration[], links: TimeEntryLink[]) {
  vi.spyOn(integrationsApi, 'list').mockResolvedValue(list)
  const e = ref(entry(links))
  const host = { entries: () => [e.value], group: false, projectId: ref<string | null>(null), tagIds: ref<string[]>([]), save: vi.fn() }
  const owner = effectScope()
  const state = createApp({}).runWithContext(() => owner.run(() => useLazyRowLinks(host))!)
  await useIntegrationStore().fetch()
  await flush()
  return { state, e, owner }
}

describe('a row’s lazily loaded link state', () => {
  it.each<[string, Integration[], TimeEntryLink[], boolean]>([
    ['no tracker and no links: nothing loads', [], [], false],
    ['a connected tracker loads it', tracker, [], true],
    ['links stored on the entry load it without a tracker, to show them', [], [stored], true],
  ])('%s', async (_what, list, links, loaded) => {
    const { state } = await row(list, links)
    expect(state.value !== null).toBe(loaded)
    if (loaded) expect(state.value!.links.value).toEqual(links)
  })

  it('loads once the entry gains a link', async () => {
    const { state, e } = await row([], [])
    e.value = entry([stored])
    await flush()
    expect(state.value?.links.value).toEqual([stored])
  })

  it('ends with the row: a link arriving after it is gone asks for no activities', async () => {
    const { state, e, owner } = await row(tracker, [])
    expect(state.value).not.toBeNull()
    owner.stop()
    e.value = entry([stored])
    await flush()
    expect(activities).not.toHaveBeenCalled()
  })
})
