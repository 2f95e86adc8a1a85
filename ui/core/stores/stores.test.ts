import { createPinia, setActivePinia } from 'pinia'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import type { TimeEntry, Workspace } from '../records'
import { canManage, chooseActiveWorkspace, useWorkspaceStore } from './workspace'
import { isTimerAlreadyRunning, useTimerStore } from './timer'
import { useFeatureFlagsStore } from './flags'

const ws = (id: string, personal = false, role?: Workspace['role']): Workspace => ({
  id, name: id, slug: id, description: null, personal, role, currency: 'CZK',
})

describe('active workspace choice', () => {
  const list = [ws('shared'), ws('mine', true)]
  it.each([
    [null, 'mine'],
    ['gone', 'mine'],
    ['shared', 'shared'],
  ])('active %s → %s', (active, chosen) => expect(chooseActiveWorkspace(list, active)).toBe(chosen))
  it('keeps an unknown id when there is no personal workspace', () => expect(chooseActiveWorkspace([ws('a')], 'x')).toBe('x'))
  it.each([['owner', true], ['admin', true], ['member', false], ['viewer', false]] as const)('%s manages: %s', (role, yes) =>
    expect(canManage(role)).toBe(yes),
  )
})

type Reply = { status: number; body?: unknown }
let requests: { method: string; url: string; body?: string }[]
let replies: Reply[]

beforeEach(() => {
  setActivePinia(createPinia())
  requests = []
  replies = []
  vi.stubGlobal('fetch', async (url: string, init: RequestInit) => {
    requests.push({ method: init.method ?? 'GET', url, body: init.body as string | undefined })
    const r = replies.shift() ?? { status: 200, body: null }
    return new Response(r.body === undefined ? null : JSON.stringify(r.body), { status: r.status, headers: { 'content-type': 'application/json' } })
  })
})
afterEach(() => vi.unstubAllGlobals())

const running = (id: string, extra: Partial<TimeEntry> = {}): TimeEntry => ({
  id, workspaceId: 'w', description: 'd', projectId: null, startTime: new Date(Date.now() - 5000).toISOString(), endTime: null, ...extra,
})

describe('workspace store', () => {
  it('defaults permissions to owner without an active workspace and reads the member role', async () => {
    const store = useWorkspaceStore()
    store.activeId = null
    expect(store.canEditResources).toBe(true)
    expect(store.isPersonalWorkspace).toBe(true)
    replies.push({ status: 200, body: [ws('team', false, 'viewer'), ws('me', true, 'owner')] })
    await store.fetchWorkspaces()
    expect(store.activeId).toBe('me')
    await store.switchWorkspace('team')
    expect(store.canManageMembers).toBe(false)
    const before = requests.length
    await store.switchWorkspace('team')
    expect(requests.length).toBe(before)
  })

  it('a failed list leaves the active id as it was', async () => {
    const store = useWorkspaceStore()
    store.activeId = 'kept'
    replies.push({ status: 404, body: {} })
    await store.fetchWorkspaces()
    expect(store.workspaces).toEqual([])
    expect(store.activeId).toBe('kept')
  })

  it('a flag the service did not send is off, and a failed fetch turns all off', async () => {
    const flags = useFeatureFlagsStore()
    replies.push({ status: 200, body: { 'bug-report': true } })
    await flags.fetchFlags()
    expect(flags.isEnabled('bug-report')).toBe(true)
    expect(flags.isEnabled('other')).toBe(false)
    replies.push({ status: 500, body: {} }, { status: 500, body: {} })
    await flags.fetchFlags()
    expect(flags.isEnabled('bug-report')).toBe(false)
  })
})

describe('timer store', () => {
  it('discard with no running entry sends nothing', async () => {
    const timer = useTimerStore()
    await timer.discard()
    expect(requests).toHaveLength(0)
  })

  it('on 409 shows the other running entry and throws TIMER_ALREADY_RUNNING', async () => {
    const timer = useTimerStore()
    replies.push({ status: 409, body: { statusMessage: 'running' } }, { status: 200, body: running('other') })
    const err = await timer.start({ description: 'x' }).catch((e) => e)
    expect(isTimerAlreadyRunning(err)).toBe(true)
    expect(err.message).toBe('Timer already running')
    expect(timer.current?.id).toBe('other')
    timer.forget()
  })

  it('drops a late update answer for an entry that was stopped meanwhile', async () => {
    const timer = useTimerStore()
    timer.current = running('a')
    let release: () => void = () => {}
    vi.stubGlobal('fetch', async (url: string, init: RequestInit) => {
      requests.push({ method: init.method ?? 'GET', url })
      if (init.method === 'PUT') await new Promise<void>((r) => (release = r))
      const body = init.method === 'PUT' ? running('a', { description: 'late' }) : { ...running('a'), endTime: new Date().toISOString() }
      return new Response(JSON.stringify(body), { status: 200, headers: { 'content-type': 'application/json' } })
    })
    const update = timer.updateCurrent({ description: 'late' })
    await new Promise((r) => setTimeout(r, 0))
    await timer.stop()
    release()
    await update
    expect(timer.current).toBeNull()
  })

  it('edits typed quickly reach the service one at a time, the newest last, none lost', async () => {
    const timer = useTimerStore()
    timer.current = running('a')
    const sent: string[] = []
    let inFlight = 0
    let overlapped = false
    vi.stubGlobal('fetch', async (_url: string, init: RequestInit) => {
      const body = JSON.parse(init.body as string) as { description: string; startTime?: string }
      sent.push(body.description + (body.startTime ? ` @${body.startTime}` : ''))
      overlapped ||= inFlight > 0
      inFlight++
      // the first answer is slow, as on a busy network
      await new Promise((r) => setTimeout(r, sent.length === 1 ? 30 : 1))
      inFlight--
      return new Response(JSON.stringify(running('a', { description: body.description })), { status: 200, headers: { 'content-type': 'application/json' } })
    })
    const start = new Date(Date.now() - 60_000).toISOString()
    const first = timer.updateCurrent({ description: 'P' })
    await new Promise((r) => setTimeout(r, 5)) // on its way
    const all = [
      first,
      timer.updateCurrent({ description: 'Pe', startTime: start }),
      timer.updateCurrent({ description: 'Pea' }),
      timer.updateCurrent({ description: 'Pear' }),
    ]
    await Promise.all(all)
    expect(overlapped).toBe(false)
    expect(sent).toEqual(['P', `Pear @${start}`])
    expect(timer.current?.description).toBe('Pear')
    expect((await all[3])?.description).toBe('Pear')
    timer.forget()
  })

  it('a failed edit does not block the next one', async () => {
    const timer = useTimerStore()
    timer.current = running('a')
    replies.push({ status: 500, body: { statusCode: 500, statusMessage: 'Internal server error' } })
    replies.push({ status: 200, body: running('a', { description: 'after' }) })
    await expect(timer.updateCurrent({ description: 'lost' })).rejects.toBeTruthy()
    await timer.updateCurrent({ description: 'after' })
    expect(timer.current?.description).toBe('after')
    timer.forget()
  })

  it('an update with a new start restarts the elapsed count from it', async () => {
    const timer = useTimerStore()
    timer.current = running('a')
    const start = new Date(Date.now() - 3600_000).toISOString()
    replies.push({ status: 200, body: running('a', { startTime: start }) })
    await timer.updateCurrent({ startTime: start })
    expect(timer.elapsed).toBeGreaterThanOrEqual(3600)
    timer.forget()
  })

  it('continueLast without entries starts nothing; toggle without a handler stops with the fields', async () => {
    const timer = useTimerStore()
    replies.push({ status: 200, body: { entries: [], total: 0 } })
    expect(await timer.continueLast()).toBe(false)
    expect(requests.map((r) => r.method)).toEqual(['GET'])

    timer.current = running('a')
    timer.description = 'typed'
    replies.push({ status: 200, body: running('a', { description: 'typed' }) }, { status: 200, body: { ...running('a'), endTime: new Date().toISOString() } })
    expect(await timer.toggle()).toEqual({ handled: false })
    expect(requests.slice(1).map((r) => `${r.method} ${r.url}`)).toEqual(['PUT /api/time-entries/a', 'POST /api/time-entries/stop'])
    expect(JSON.parse(requests[1].body!)).toMatchObject({ description: 'typed', billable: true, tagIds: [] })
    expect(timer.isRunning).toBe(false)
    expect(timer.description).toBe('')
  })

  it('a registered toggle handler takes over, and a stale unregister leaves the newer one', async () => {
    const timer = useTimerStore()
    const first = vi.fn(async () => {})
    const second = vi.fn(async () => {})
    timer.register(first)
    timer.register(second)
    timer.unregister(first)
    expect(await timer.toggle()).toEqual({ handled: true })
    expect(second).toHaveBeenCalledOnce()
    expect(first).not.toHaveBeenCalled()
  })
})
