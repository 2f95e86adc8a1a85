import { createPinia, setActivePinia } from 'pinia'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { effectScope, nextTick } from 'vue'
import { integrationsApi, type Integration } from '../../core/api/integrations'
import { useTimerStore } from '../../core/stores/timer'
import { useIntegrationStore } from '../store'
import { useLazyTimerLinkSection } from './lazyTimerLinkSection'

const caps = { canLinkIssues: true, canPushTime: true, canLinkProjects: false, canImportProjects: false, canMultipleInstances: true }
const tracker: Integration[] = [
  {
    id: 'redmine',
    name: 'Redmine',
    capabilities: caps,
    settingsFields: [],
    instances: [{ instanceId: 'rm-a', enabled: true, settings: {}, activityMappings: { projects: { 'p-web': '5' } } }],
  },
]
const issue = { id: '12', key: '#12', title: 'Fix login', url: 'https://t/12' }

beforeEach(() => {
  setActivePinia(createPinia())
  vi.stubGlobal('localStorage', { getItem: () => null, setItem: () => {} })
  vi.spyOn(integrationsApi, 'activities').mockResolvedValue([{ id: 5, name: 'Development' }])
})
afterEach(() => {
  vi.restoreAllMocks()
  vi.unstubAllGlobals()
})

async function bar(list: Integration[]) {
  vi.spyOn(integrationsApi, 'list').mockResolvedValue(list)
  const owner = effectScope()
  const lazy = owner.run(() => useLazyTimerLinkSection(vi.fn()))!
  await useIntegrationStore().fetch()
  await lazy.section.preLoadActivities()
  return { ...lazy, owner }
}

describe('the timer bar’s lazily loaded link section', () => {
  it('stays unloaded and empty without a tracker that links issues', async () => {
    const { section, state } = await bar([])
    expect(state.value).toBeNull()
    expect([section.hasPendingLinks(), section.pendingLinkCount(), section.snapshotActivityIds()]).toEqual([false, 0, null])
    await expect(section.applyPendingLinks('e1')).resolves.toBeUndefined()
  })

  it('is loaded by the time the bar has pre-loaded activities, and the bar’s calls reach it', async () => {
    const { section, state } = await bar(tracker)
    expect(state.value).not.toBeNull()
    await state.value!.link('rm-a', 'issue', issue)
    expect([section.hasPendingLinks(), section.pendingLinkCount()]).toEqual([true, 1])
    section.clearPendingState()
    expect(state.value!.pending.value).toEqual([])
  })

  it('ends with the bar: a project chosen after it is gone resolves no activity any more', async () => {
    const { state, owner } = await bar(tracker)
    const timer = useTimerStore()
    timer.projectId = 'p-web'
    await nextTick()
    expect(state.value!.activities['rm-a']).toBe(5)

    state.value!.chooseActivity('rm-a', null)
    await nextTick()
    owner.stop()
    timer.projectId = null
    timer.projectId = 'p-web'
    await nextTick()
    expect(state.value!.activities['rm-a']).toBeUndefined()
  })
})
