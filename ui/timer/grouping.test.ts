import { describe, expect, it } from 'vitest'
import type { TimeEntry } from '../core/records'
import { buildDayGroups, dayDifference } from './grouping'

let n = 0
const at = (d: number, h: number, m = 0) => new Date(2025, 2, d, h, m).toISOString()
function entry(start: string, end: string | null, extra: Partial<TimeEntry> = {}): TimeEntry {
  return {
    id: `e${n++}`, workspaceId: 'w', description: 'Work', projectId: 'p1', startTime: start, endTime: end,
    duration: end ? (new Date(end).getTime() - new Date(start).getTime()) / 1000 : undefined, ...extra,
  }
}
const tag = (id: string) => ({ tag: { id, name: id, color: '#000000' } })

describe('buildDayGroups', () => {
  it('groups identical work of a day regardless of tag order, and splits on billable', () => {
    const a = entry(at(10, 15), at(10, 16), { timeEntryTags: [tag('x'), tag('y')] })
    const b = entry(at(10, 12), at(10, 13), { timeEntryTags: [tag('y'), tag('x')] })
    const c = entry(at(10, 9), at(10, 10), { timeEntryTags: [tag('x'), tag('y')], billable: false })
    const [day] = buildDayGroups([a, b, c], {})
    expect(day.subGroups.map((g) => g.entries.length)).toEqual([2, 1])
    expect(day.subGroups[0].stableKey).toBe(`${a.id},${b.id}`)
    expect(day.subGroups[0].totalDuration).toBe(7200)
    expect(day.subGroups[0].firstStartTime).toBe(b.startTime)
    expect(day.subGroups[0].lastEndTime).toBe(a.endTime)
    expect(day.totalDuration).toBe(3 * 3600)
  })

  it('keeps links apart and treats missing billable as billable', () => {
    const link = { instanceId: 'i', externalIssueId: '7', externalIssueKey: '#7', activityId: 9 }
    const a = entry(at(11, 10), at(11, 11), { links: [link] })
    const b = entry(at(11, 8), at(11, 9))
    const c = entry(at(11, 7), at(11, 8), { billable: true })
    const [day] = buildDayGroups([a, b, c], {})
    expect(day.subGroups.map((g) => g.entries.map((e) => e.id))).toEqual([[a.id], [b.id, c.id]])
  })

  it('orders days by first appearance and lets the daily totals win over the page sum', () => {
    const today = entry(at(12, 9), at(12, 10))
    const yesterday = entry(at(11, 9), at(11, 10), { description: 'Other' })
    const groups = buildDayGroups([today, yesterday], { '2025-03-11': 5 * 3600 })
    expect(groups.map((g) => [g.dateKey, g.totalDuration])).toEqual([
      ['2025-03-12', 3600],
      ['2025-03-11', 5 * 3600],
    ])
  })

  it('adds the running timer to its day and leaves a running group without end', () => {
    const running = entry(at(12, 9), null)
    const [day] = buildDayGroups([running], { '2025-03-12': 600 }, (d) => (d === '2025-03-12' ? 120 : 0))
    expect(day.totalDuration).toBe(720)
    expect(day.subGroups[0].lastEndTime).toBeNull()
    expect(day.subGroups[0].totalDuration).toBe(0)
  })

  it('counts calendar days for the "+d" mark', () => {
    expect(dayDifference(at(10, 23), at(11, 1))).toBe(1)
    expect(dayDifference(at(10, 9), at(10, 23))).toBe(0)
  })
})
