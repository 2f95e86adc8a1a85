import { createPinia, setActivePinia } from 'pinia'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import type { TimeEntry } from '../core/records'
import { useTimerStore } from '../core/stores/timer'
import { createWidgetCommands } from './widgetCommands'

// The main window's real timer store against a scripted service.
type Reply = { status: number; body?: unknown; wait?: Promise<void> }
let requests: { method: string; url: string; body?: Record<string, unknown> }[]
let replies: Reply[]

beforeEach(() => {
  setActivePinia(createPinia())
  requests = []
  replies = []
  vi.stubGlobal('fetch', async (url: string, init: RequestInit) => {
    requests.push({ method: init.method ?? 'GET', url, body: init.body ? (JSON.parse(init.body as string) as Record<string, unknown>) : undefined })
    const r = replies.shift() ?? { status: 200, body: null }
    if (r.wait) await r.wait
    return new Response(r.body === undefined ? null : JSON.stringify(r.body), { status: r.status, headers: { 'content-type': 'application/json' } })
  })
})
afterEach(() => vi.unstubAllGlobals())

const entry = (extra: Partial<TimeEntry> = {}): TimeEntry => ({
  id: 'e1', workspaceId: 'w', description: 'd', projectId: null, startTime: new Date(Date.now() - 5000).toISOString(), endTime: null, ...extra,
})
const calls = () => requests.map((r) => `${r.method} ${r.url.replace(/^.*\/api/, '/api')}`)

describe('timer:toggle from the widget', () => {
  it('two fast clicks start one timer with the timer fields; the second is dropped', async () => {
    const timer = useTimerStore()
    Object.assign(timer, { description: 'Pruning', projectId: 'p1', tagIds: ['t1'], billable: false })
    const commands = createWidgetCommands(timer)
    let answer!: () => void
    replies.push({ status: 200, body: entry(), wait: new Promise((r) => (answer = r)) })
    const first = commands.onToggle()
    const second = commands.onToggle()
    answer()
    await Promise.all([first, second])
    expect(calls()).toEqual(['POST /api/time-entries/start'])
    expect(requests[0].body).toEqual({ description: 'Pruning', projectId: 'p1', tagIds: ['t1'], billable: false })
    expect(timer.isRunning).toBe(true)
    // once the first is done, the next click is heard again: the fields are saved, then the timer stops
    replies.push({ status: 200, body: entry() }, { status: 200, body: entry({ endTime: new Date().toISOString() }) })
    await commands.onToggle()
    expect(calls().slice(1)).toEqual(['PUT /api/time-entries/e1', 'POST /api/time-entries/stop'])
    expect(timer.isRunning).toBe(false)
  })

  it('a failed stop refetches the running entry so the widget shows the truth', async () => {
    const timer = useTimerStore()
    timer.current = entry()
    const commands = createWidgetCommands(timer)
    replies.push({ status: 400, body: { statusMessage: 'No timer running' } }, { status: 200, body: entry({ id: 'e2' }) })
    await commands.onToggle()
    expect(calls().filter((c) => c.startsWith('GET'))).toEqual(['GET /api/time-entries/current'])
    expect(timer.current?.id).toBe('e2')
    expect(timer.toggling).toBe(false)
  })
})

describe('timer:update from the widget', () => {
  it('while running: copies the fields and saves all four, with a start only when one was sent', async () => {
    const timer = useTimerStore()
    timer.current = entry()
    Object.assign(timer, { description: 'old', projectId: 'p1', tagIds: ['t1'], billable: true })
    const commands = createWidgetCommands(timer)
    replies.push({ status: 200, body: entry({ description: 'new' }) })
    await commands.onUpdate({ description: 'new', startTime: '' })
    expect(requests[0]).toMatchObject({ method: 'PUT', body: { description: 'new', projectId: 'p1', tagIds: ['t1'], billable: true } })
    expect(requests[0].body).not.toHaveProperty('startTime')

    const start = new Date(Date.now() - 3600_000).toISOString()
    replies.push({ status: 200, body: entry({ startTime: start }) })
    await commands.onUpdate({ projectId: null, startTime: start })
    expect(requests[1].body).toEqual({ description: 'new', projectId: null, tagIds: ['t1'], billable: true, startTime: start })
    expect(timer.elapsed).toBeGreaterThanOrEqual(3600)
  })

  it('while idle: only the timer fields change', async () => {
    const timer = useTimerStore()
    const commands = createWidgetCommands(timer)
    await commands.onUpdate({ description: 'next', tagIds: ['t9'], billable: false })
    expect(requests).toEqual([])
    expect([timer.description, timer.tagIds, timer.billable]).toEqual(['next', ['t9'], false])
  })

  it('a failing save is swallowed and keeps the fields', async () => {
    const timer = useTimerStore()
    timer.current = entry()
    const commands = createWidgetCommands(timer)
    replies.push({ status: 400, body: { statusMessage: 'bad' } })
    await expect(commands.onUpdate({ description: 'kept' })).resolves.toBeUndefined()
    expect(timer.description).toBe('kept')
  })
})
