import { createPinia, setActivePinia } from 'pinia'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { ApiError } from '../core/api/client'
import { integrationsApi } from '../core/api/integrations'
import type { TimeEntry, TimeEntryLink } from '../core/records'
import { useTimerStore } from '../core/stores/timer'
import { useEntryActions } from './entryActions'

const toasts: string[] = []
vi.mock('@nuxt/ui/composables', () => ({
  useToast: () => ({
    add: (t: { title: string; color: string; description?: string }) =>
      toasts.push(`${t.color}: ${t.title}${t.description ? ` (${t.description})` : ''}`),
  }),
}))

// The timer endpoints answer from here; the links go through the mocked integrations API.
let requests: string[]
let running: TimeEntry | null
const entry = (id: string, extra: Partial<TimeEntry> = {}): TimeEntry => ({
  id, workspaceId: 'w', description: 'Offline storage', projectId: null, startTime: '2026-03-11T09:00:00Z', endTime: null, ...extra,
})
const link = (instanceId: string, key: string): TimeEntryLink => ({
  instanceId, integrationId: 'redmine', linkType: 'issue', externalIssueId: key.slice(1), externalIssueKey: key, externalIssueTitle: key,
})

beforeEach(() => {
  setActivePinia(createPinia())
  toasts.length = 0
  requests = []
  running = null
  vi.stubGlobal('fetch', async (url: string, init: RequestInit) => {
    const path = new URL(url, 'http://x').pathname
    requests.push(`${init.method ?? 'GET'} ${path}`)
    let body: unknown = null
    if (path === '/api/time-entries/start') body = running = entry('e-new')
    else if (path === '/api/time-entries/current') body = running
    else if (path === '/api/time-entries/stop') {
      body = { ...running, endTime: '2026-03-11T10:00:00Z' }
      running = null
    }
    return new Response(JSON.stringify(body), { status: 200, headers: { 'content-type': 'application/json' } })
  })
})
afterEach(() => {
  vi.unstubAllGlobals()
  vi.restoreAllMocks()
})

const writes = () => ({ update: vi.fn(), create: vi.fn(), remove: vi.fn(), changed: vi.fn() })

describe('starting a timer from an entry', () => {
  it.each<[string, ApiError]>([
    ['a disabled instance (409)', new ApiError('disabled', { status: 409, data: { statusMessage: 'Integration instance is disabled' } })],
    ['someone else\'s or a disconnected instance (404)', new ApiError('gone', { status: 404, data: { statusMessage: 'Integration instance not found' } })],
    ['a dropped connection', new ApiError('offline', {})],
  ])('skips only the link refused for %s, fetches the timer again and reports a start', async (_what, refusal) => {
    const linked: string[] = []
    vi.spyOn(integrationsApi, 'link').mockImplementation(async (entryId, instanceId) => {
      linked.push(`${entryId}/${instanceId}`)
      if (instanceId === 'rm-refused') throw refusal
      return {}
    })
    const w = writes()
    const from = entry('e-old', { endTime: '2026-03-11T08:00:00Z', links: [link('rm-a', '#1'), link('rm-refused', '#2'), link('rm-c', '#3')] })
    await useEntryActions(w).startFrom(from)

    expect(linked).toEqual(['e-new/rm-a', 'e-new/rm-refused', 'e-new/rm-c'])
    expect(requests).toEqual(['POST /api/time-entries/start', 'GET /api/time-entries/current'])
    expect(toasts).toEqual(['primary: Timer started'])
    expect(w.changed).toHaveBeenCalled()
    expect(useTimerStore().current?.id).toBe('e-new')
  })

  it('stops a running timer first and reports a start that failed', async () => {
    running = entry('e-run')
    useTimerStore().current = running
    vi.stubGlobal('fetch', async (url: string, init: RequestInit) => {
      const path = new URL(url, 'http://x').pathname
      requests.push(`${init.method ?? 'GET'} ${path}`)
      const ok = path !== '/api/time-entries/start'
      return new Response(JSON.stringify(ok ? { ...running, endTime: '2026-03-11T10:00:00Z' } : { statusMessage: 'boom' }), {
        status: ok ? 200 : 500,
        headers: { 'content-type': 'application/json' },
      })
    })
    await useEntryActions(writes()).startFrom(entry('e-old'))
    expect(requests).toEqual(['POST /api/time-entries/stop', 'POST /api/time-entries/start'])
    expect(toasts).toEqual(["error: Couldn't start the timer (boom)"])
  })
})

describe('saving a row', () => {
  it.each<[string, TimeEntry['pushResults'], string[]]>([
    ['a failed push warns instead of the plain success', [{ integrationId: 'Redmine', ok: false, error: 'timeout' }, { integrationId: 'Other', ok: true }], [
      'warning: Saved locally — Redmine sync failed (timeout)',
    ]],
    ['pushes that went through', [{ integrationId: 'Redmine', ok: true }], ['primary: Entry updated']],
  ])('%s', async (_what, pushResults, expected) => {
    const w = { ...writes(), update: vi.fn(async () => entry('e-1', { endTime: '2026-03-11T10:00:00Z', pushResults })) }
    await useEntryActions(w).save('e-1', { description: 'x' })
    expect(toasts).toEqual(expected)
    expect(w.changed).toHaveBeenCalled()
  })
})
