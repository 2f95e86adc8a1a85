import { beforeEach, describe, expect, it, onTestFinished, vi } from 'vitest'
import type { TimeEntry } from '../core/records'

// A stand-in for the entry list of the service, with its page limit.
const service = vi.hoisted(() => ({ entries: [] as TimeEntry[], requests: [] as Record<string, unknown>[] }))
vi.mock('../core/api/timeEntries', () => ({
  listEntries: async (query: Record<string, string | number | undefined>) => {
    service.requests.push(query)
    const limit = Number(query.limit)
    if (limit < 1 || limit > 10000) throw new Error("'limit' must be between 1 and 10000")
    const matching = service.entries
      .filter((e) => (query.projectId ? e.projectId === query.projectId : true))
      .filter((e) => (query.from ? e.startTime >= String(query.from) : true))
      .sort((a, b) => b.startTime.localeCompare(a.startTime))
    const offset = Number(query.offset ?? 0)
    return { entries: matching.slice(offset, offset + limit), total: matching.length }
  },
}))

const { loadFigures } = await import('./overview')

let seq = 0
function entry(projectId: string, startTime: string, duration: number | null, billable = true): TimeEntry {
  return { id: `e${seq++}`, projectId, startTime, duration, billable, description: '' } as unknown as TimeEntry
}

describe('loadFigures', () => {
  beforeEach(() => {
    service.entries = []
    service.requests = []
  })

  it('sums every entry of a project with more entries than one request may return', async () => {
    for (let i = 0; i < 23000; i++) service.entries.push(entry('p1', `2020-01-01T00:00:${String(i % 60).padStart(2, '0')}.${String(i).padStart(5, '0')}Z`, 60, i % 2 === 0))
    service.entries.push(entry('p2', '2020-02-01T00:00:00Z', 5000))
    const f = await loadFigures([{ projectId: 'p1' }], 'm1')
    expect(f.count).toBe(23000)
    expect(f.total).toBe(23000 * 60)
    expect(f.billable).toBe(11500 * 60)
    expect(f.recent).toHaveLength(10)
    expect(service.requests.every((q) => q.memberId === 'm1')).toBe(true)
  })

  it('merges several projects: the ten newest across them, counts and sums added up, running entries count 0', async () => {
    for (let d = 10; d < 30; d++) {
      service.entries.push(entry('a', `2020-03-${d}T08:00:00Z`, 100))
      service.entries.push(entry('b', `2020-03-${d}T09:00:00Z`, 10, false))
    }
    service.entries.push(entry('b', '2020-03-30T09:00:00Z', null))
    const f = await loadFigures([{ projectId: 'a' }, { projectId: 'b' }], undefined)
    expect(f.count).toBe(41)
    expect(f.total).toBe(20 * 100 + 20 * 10)
    expect(f.billable).toBe(20 * 100)
    expect(f.recent.map((e) => e.startTime)).toEqual([
      '2020-03-30T09:00:00Z',
      ...[29, 29, 28, 28, 27, 27, 26, 26, 25].map((d, i) => `2020-03-${d}T0${i % 2 ? 8 : 9}:00:00Z`),
    ])
  })

  it('counts this month from its first day at local midnight', async () => {
    // Early on the 1st, where a month counted in UTC instead of local time would still be the last one.
    vi.useFakeTimers({ toFake: ['Date'], now: new Date(2026, 2, 1, 0, 30) })
    onTestFinished(() => { vi.useRealTimers() })
    const start = new Date(2026, 2, 1)
    service.entries.push(entry('p', new Date(start.getTime() - 1000).toISOString(), 700))
    service.entries.push(entry('p', new Date(start.getTime() + 1000).toISOString(), 300, false))
    const f = await loadFigures([{ projectId: 'p' }], undefined)
    expect([f.total, f.month, f.monthBillable]).toEqual([1000, 300, 0])
  })
})
