import { beforeEach, describe, expect, it, vi } from 'vitest'
import type { ProjectStats, TagStats, TimeEntry } from '../core/records'

// Stand-ins for the service: the entry list with its page limit, and the statistics by member.
interface Service {
  entries: TimeEntry[]
  projectStats: Record<string, Record<string, ProjectStats>>
  tagStats: Record<string, Record<string, TagStats>>
  requests: string[]
}
const service: Service = vi.hoisted(() => ({ entries: [], projectStats: {}, tagStats: {}, requests: [] }))
vi.mock('../core/api/timeEntries', () => ({
  listEntries: async (query: Record<string, string | number | undefined>) => {
    service.requests.push(`entries limit=${query.limit} member=${query.memberId}`)
    const limit = Number(query.limit)
    if (limit < 1 || limit > 10000) throw new Error("'limit' must be between 1 and 10000")
    const matching = service.entries
      .filter((e) => (query.projectId ? e.projectId === query.projectId : true))
      .sort((a, b) => b.startTime.localeCompare(a.startTime))
    return { entries: matching.slice(0, limit), total: matching.length }
  },
}))
vi.mock('../core/api/projects', () => ({
  projectStats: async (memberId?: string) => {
    service.requests.push(`project stats member=${memberId}`)
    return service.projectStats[memberId ?? 'all'] ?? {}
  },
}))
vi.mock('../core/api/tags', () => ({
  tagStats: async (memberId?: string) => {
    service.requests.push(`tag stats member=${memberId}`)
    return service.tagStats[memberId ?? 'all'] ?? {}
  },
}))

const { loadFigures } = await import('./overview')

let seq = 0
function entry(projectId: string, startTime: string): TimeEntry {
  return { id: `e${seq++}`, projectId, startTime, duration: 60, billable: true, description: '' } as unknown as TimeEntry
}
const stats = (total: number, billable: number, month: number, monthBillable: number, earnings: ProjectStats['earnings'] = []) =>
  ({ totalDuration: total, billableDuration: billable, monthDuration: month, monthBillableDuration: monthBillable, earnings })

describe('loadFigures', () => {
  beforeEach(() => {
    service.entries = []
    service.projectStats = {}
    service.tagStats = {}
    service.requests = []
  })

  it("reads a project's sums from the member's statistics in one request, whatever the history's size", async () => {
    for (let i = 0; i < 23000; i++) service.entries.push(entry('p1', `2020-01-01T00:00:00.${String(i).padStart(5, '0')}Z`))
    service.projectStats = {
      m1: { p1: stats(23000 * 60, 11500 * 60, 600, 0, [{ currency: 'USD', total: 1234 }]) },
      all: { p1: stats(99, 99, 99, 99) }, // everyone's time: not this overview's
    }
    const f = await loadFigures([{ projectId: 'p1' }], 'm1')
    expect(f).toMatchObject({ count: 23000, total: 23000 * 60, billable: 11500 * 60, month: 600, monthBillable: 0, earnings: [{ currency: 'USD', total: 1234 }] })
    expect(f.recent).toHaveLength(10)
    expect(service.requests.sort()).toEqual(['entries limit=10 member=m1', 'project stats member=m1'])
  })

  it('adds up a client: the ten newest across its projects, counts, sums and earnings per currency', async () => {
    for (let d = 10; d < 30; d++) {
      service.entries.push(entry('a', `2020-03-${d}T08:00:00Z`))
      service.entries.push(entry('b', `2020-03-${d}T09:00:00Z`))
    }
    service.projectStats = {
      m1: {
        a: stats(2000, 2000, 100, 100, [{ currency: 'CZK', total: 500 }]),
        b: stats(200, 0, 20, 0, [{ currency: 'USD', total: 7 }, { currency: 'CZK', total: 250 }]),
        // c has no time: missing from the statistics
      },
    }
    const f = await loadFigures([{ projectId: 'a' }, { projectId: 'b' }, { projectId: 'c' }], 'm1')
    expect(f).toMatchObject({ count: 40, total: 2200, billable: 2000, month: 120, monthBillable: 100 })
    expect(f.earnings).toEqual([{ currency: 'CZK', total: 750 }, { currency: 'USD', total: 7 }])
    expect(f.recent.map((e) => e.startTime)).toEqual(
      [29, 29, 28, 28, 27, 27, 26, 26, 25, 25].map((d, i) => `2020-03-${d}T0${i % 2 ? 8 : 9}:00:00Z`),
    )
    expect(service.requests.filter((r) => r.startsWith('project stats'))).toHaveLength(1)
  })

  it("reads a tag's sums from the tag statistics, with no earnings", async () => {
    service.tagStats = { m1: { t1: { totalDuration: 300, monthDuration: 60, billableDuration: 240, monthBillableDuration: 0 } } }
    const f = await loadFigures([{ tagId: 't1' }], 'm1')
    expect(f).toMatchObject({ total: 300, billable: 240, month: 60, monthBillable: 0, earnings: [] })
    expect(service.requests.some((r) => r.startsWith('project stats'))).toBe(false)
  })

  it('fails as a whole when the statistics cannot be had', async () => {
    service.projectStats = new Proxy({}, { get: () => { throw new Error('503') } })
    await expect(loadFigures([{ projectId: 'p' }], 'm1')).rejects.toThrow()
  })
})
