import { createPinia, setActivePinia } from 'pinia'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import type { TimeEntry, Workspace } from '../records'
import { canManage, chooseActiveWorkspace, useWorkspaceStore } from './workspace'
import { isTimerAlreadyRunning, useTimerStore } from './timer'
import { useFeatureFlagsStore } from './flags'
import { useSessionStore } from './session'
import { ApiError } from '../api/client'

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

  it('leaving the active workspace removes oneself, then moves to the personal one before reloading the list', async () => {
    const store = useWorkspaceStore()
    useSessionStore().user = { id: 'me', email: 'me@example.com', name: 'Me' }
    replies.push({ status: 200, body: [ws('team', false, 'admin'), ws('mine', true, 'owner')] })
    await store.fetchWorkspaces()
    await store.switchWorkspace('team')
    requests = []
    replies.push({ status: 200, body: {} }, { status: 200, body: {} }, { status: 200, body: [ws('mine', true, 'owner')] })
    await store.leaveWorkspace('team')
    expect(requests.map((r) => `${r.method} ${r.url}`)).toEqual([
      'DELETE /api/workspaces/team/members/me', 'GET /api/feature-flags', 'GET /api/workspaces',
    ])
    expect(store.activeId).toBe('mine')
    expect(store.workspaces.map((w) => w.id)).toEqual(['mine'])
  })

  it('a refused leave keeps the workspace active and listed', async () => {
    const store = useWorkspaceStore()
    useSessionStore().user = { id: 'me', email: 'me@example.com', name: 'Me' }
    replies.push({ status: 200, body: [ws('team', false, 'owner'), ws('mine', true, 'owner')] })
    await store.fetchWorkspaces()
    await store.switchWorkspace('team')
    replies.push({ status: 400, body: { statusCode: 400, statusMessage: 'An owner cannot leave the workspace' } })
    await expect(store.leaveWorkspace('team')).rejects.toBeTruthy()
    expect(store.activeId).toBe('team')
    expect(store.workspaces).toHaveLength(2)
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
    const err = await timer.start({ description: 'x' }).catch((e: unknown) => e)
    expect(isTimerAlreadyRunning(err)).toBe(true)
    expect(err).toHaveProperty('message', 'Timer already running')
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

  it('continueLast without entries starts nothing', async () => {
    const timer = useTimerStore()
    useSessionStore().user = { id: 'me', email: 'me@example.com', name: 'Me' }
    replies.push({ status: 200, body: { entries: [], total: 0 } })
    expect(await timer.continueLast()).toBe(false)
    expect(requests.map((r) => `${r.method} ${r.url}`)).toEqual(['GET /api/time-entries?limit=1&memberId=me'])
  })

  it('continueLast restarts the caller\'s own newest entry, never a teammate\'s', async () => {
    const timer = useTimerStore()
    useSessionStore().user = { id: 'me', email: 'me@example.com', name: 'Me' }
    // An owner's unfiltered list would start with a teammate's entry; the service filters by memberId.
    const mine = { ...running('mine', { description: 'My work', projectId: 'p1' }), endTime: new Date().toISOString() }
    replies.push({ status: 200, body: { entries: [mine], total: 1 } }, { status: 200, body: running('new', { description: 'My work' }) })
    expect(await timer.continueLast()).toBe(true)
    expect(requests.map((r) => `${r.method} ${r.url}`)).toEqual(['GET /api/time-entries?limit=1&memberId=me', 'POST /api/time-entries/start'])
    expect(JSON.parse(requests[1].body!)).toMatchObject({ description: 'My work', projectId: 'p1' })
    timer.forget()
  })

  it('continueLast while signed out asks nothing and starts nothing', async () => {
    const timer = useTimerStore()
    expect(await timer.continueLast()).toBe(false)
    expect(requests).toHaveLength(0)
  })

  it('toggle starts with the timer fields', async () => {
    const timer = useTimerStore()
    Object.assign(timer, { description: 'Pruning', projectId: 'p1', tagIds: ['t1'], billable: false })
    replies.push({ status: 200, body: running('a') })
    const outcome = await timer.toggle()
    expect(outcome).toMatchObject({ action: 'started', entry: { id: 'a' } })
    expect(requests.map((r) => `${r.method} ${r.url}`)).toEqual(['POST /api/time-entries/start'])
    expect(JSON.parse(requests[0].body!)).toEqual({ description: 'Pruning', projectId: 'p1', tagIds: ['t1'], billable: false })
    expect(timer.isRunning).toBe(true)
    timer.forget()
  })

  it.each([
    ['saves the fields first when any is set', { description: 'typed' }, ['PUT /api/time-entries/a', 'POST /api/time-entries/stop']],
    ['saves a chosen tag alone', { tagIds: ['t1'] }, ['PUT /api/time-entries/a', 'POST /api/time-entries/stop']],
    ['sends no update when description, project and tags are empty', { billable: false }, ['POST /api/time-entries/stop']],
  ])('toggle on a running timer %s, then stops and clears the fields', async (_name, fields, sent) => {
    const timer = useTimerStore()
    timer.current = running('a')
    Object.assign(timer, { description: '', projectId: null, tagIds: [], billable: true, ...fields })
    if (sent.length === 2) replies.push({ status: 200, body: running('a') })
    replies.push({ status: 200, body: { ...running('a'), endTime: new Date().toISOString() } })
    expect(await timer.toggle()).toMatchObject({ action: 'stopped', entry: { id: 'a' } })
    expect(requests.map((r) => `${r.method} ${r.url}`)).toEqual(sent)
    expect(timer.isRunning).toBe(false)
    expect([timer.description, timer.projectId, timer.tagIds, timer.billable]).toEqual(['', null, [], true])
  })

  it('a failed stop leaves the timer running and the fields as they were', async () => {
    const timer = useTimerStore()
    timer.current = running('a')
    replies.push({ status: 400, body: { statusMessage: 'No timer running' } })
    await expect(timer.toggle()).rejects.toBeTruthy()
    expect(timer.current?.id).toBe('a')
    expect(timer.toggling).toBe(false)
    timer.forget()
  })
})

describe('timer store: a failed fetchCurrent', () => {
  beforeEach(() => {
    vi.useFakeTimers({ toFake: ['Date', 'setInterval', 'clearInterval'] })
    vi.setSystemTime(new Date('2026-03-11T10:00:00Z'))
  })
  afterEach(() => vi.useRealTimers())

  const startedAt = '2026-03-11T09:59:50Z'

  async function runningTimer() {
    const session = useSessionStore()
    session.user = { id: 'u1', email: 'u@example.com', name: 'U' }
    const timer = useTimerStore()
    replies.push({ status: 200, body: running('a', { startTime: startedAt }) })
    await timer.fetchCurrent()
    expect(timer.elapsed).toBe(10)
    return { timer, session }
  }

  it.each<[string, () => Promise<Response>]>([
    ['a 500 (twice: a read is repeated once)', async () => new Response('{"statusMessage":"boom"}', { status: 500 })],
    ['a dropped connection', async () => { throw new TypeError('Failed to fetch') }],
  ])('on %s keeps the running entry and its tick, and says why', async (_name, answer) => {
    const { timer, session } = await runningTimer()
    vi.stubGlobal('fetch', answer)
    await timer.fetchCurrent()
    expect(timer.current?.id).toBe('a')
    expect(timer.error).toBeInstanceOf(ApiError)
    vi.advanceTimersByTime(3000)
    expect(timer.elapsed).toBe(13)
    expect(session.user?.id).toBe('u1')

    // the next good answer clears the error
    vi.stubGlobal('fetch', async () =>
      new Response(JSON.stringify(running('a', { startTime: startedAt })), { status: 200, headers: { 'content-type': 'application/json' } }),
    )
    await timer.fetchCurrent()
    expect(timer.error).toBeNull()
    expect(timer.elapsed).toBe(13)
    timer.forget()
  })

  it('a success answered after a later failure neither clears that failure nor brings back its old entry', async () => {
    const { timer } = await runningTimer()
    let answerOld: (r: Response) => void = () => {}
    const calls: Promise<Response>[] = [
      new Promise<Response>((resolve) => (answerOld = resolve)),
      Promise.resolve(new Response('{"statusMessage":"boom"}', { status: 500 })),
      Promise.resolve(new Response('{"statusMessage":"boom"}', { status: 500 })),
    ]
    vi.stubGlobal('fetch', () => calls.shift()!)
    const older = timer.fetchCurrent()
    await timer.fetchCurrent()
    expect(timer.error).toBeInstanceOf(ApiError)
    answerOld(new Response(JSON.stringify(null), { status: 200, headers: { 'content-type': 'application/json' } }))
    await older
    expect(timer.error).toBeInstanceOf(ApiError)
    expect(timer.current?.id).toBe('a')
    timer.forget()
  })

  it('on a 401 clears the timer and signs the window out', async () => {
    const { timer, session } = await runningTimer()
    replies.push({ status: 401, body: { statusMessage: 'Not signed in' } })
    await timer.fetchCurrent()
    expect(timer.current).toBeNull()
    expect(timer.elapsed).toBe(0)
    expect(session.user).toBeNull()
    // signed out, there is no timer shown that could be out of date
    expect(timer.error).toBeNull()
    vi.advanceTimersByTime(3000)
    expect(timer.elapsed).toBe(0)
  })

  it('a 401 answering a request sent before another sign-in leaves the new session alone', async () => {
    const { timer, session } = await runningTimer()
    let answer!: (r: Response) => void
    vi.stubGlobal('fetch', () => new Promise<Response>((r) => (answer = r)))
    const fetching = timer.fetchCurrent()
    session.user = { id: 'u2', email: 'v@example.com', name: 'V' }
    answer(new Response('{}', { status: 401 }))
    await fetching
    expect(session.user?.id).toBe('u2')
    expect(timer.current?.id).toBe('a')
    timer.forget()
  })
})
