import { describe, expect, it } from 'vitest'
import { earningsLines, formatMoney } from '../core/format'
import type { DetailedReport, TimeEntry } from '../core/records'
import { dailyChart, selectBreakdown } from './chart'
import month from './fixtures/detailedMonth.json'
import { entryIndex, keptPositions } from './entryIndex'
import { filterEntries } from './filters/entryFilter'
import { aggregate, buildViewModel, entryDay, normaliseReport, sharePercent } from './viewModel'

// The service's answer for 1–11 March of the end-to-end fixture (Europe/Prague): seven entries over three
// projects (two with clients), one entry without a project, and tags on some.
const report = normaliseReport(month)
const none = { clientIds: [], projectIds: [], tagIds: [], billable: null }
const DAYS = 11
const clients = [...new Map(report.entries.filter((e) => e.project?.clientId).map((e) => [e.project!.clientId!, e.project!.name])).entries()]
  .map(([id, project]) => ({ id, name: `${project} client`, color: '#123456' }))
const byId = <T>(rows: T[], key: (r: T) => string | null) => Object.fromEntries(rows.map((r) => [String(key(r)), r]))
const sum = (rows: { totalDuration: number }[]) => rows.reduce((n, r) => n + r.totalDuration, 0)
const idOf = (name: string) => report.byProject.find((p) => p.projectName === name)!.projectId!
const tagOf = (name: string) => report.byTag.find((t) => t.tagName === name)!.tagId

describe('the month fixture', () => {
  it('sums the entries to the service figures, to the second', () => {
    const a = aggregate(report.entries, clients)
    expect(a.total).toBe(report.summary.totalDuration)
    expect(a.billable).toBe((month as { summary: { billableDuration: number } }).summary.billableDuration)
    expect(byId(a.byProject, (r) => r.projectId)).toEqual(byId(report.byProject, (r) => r.projectId))
    expect(byId(a.byTag, (r) => r.tagId)).toEqual(byId(report.byTag, (r) => r.tagId))
    expect(a.byDay).toEqual(report.byDay)
    expect(byId(a.byDayByProject, (r) => `${r.date} ${r.projectId}`)).toEqual(byId(report.byDayByProject, (r) => `${r.date} ${r.projectId}`))
    expect(byId(a.byDayByTag, (r) => `${r.date} ${r.tagId}`)).toEqual(byId(report.byDayByTag, (r) => `${r.date} ${r.tagId}`))
  })

  it.each([
    ['without filters', none],
    ['with a project filter', { ...none, projectIds: [idOf('Mobile app'), idOf('Internal')] }],
    ['with a tag filter', { ...none, tagIds: [tagOf('review')] }],
  ])('cards, chart and breakdowns agree %s', (_name, selection) => {
    const vm = buildViewModel(report, selection, DAYS, clients)
    const total = vm.summary.totalDuration
    expect(sum(vm.byProject)).toBe(total)
    expect(sum(vm.byClient)).toBe(total)
    expect(sum(vm.byDay)).toBe(total)
    expect(vm.entries.reduce((n, e) => n + (e.duration ?? 0), 0)).toBe(total)
    const chart = dailyChart(vm.byDay, selectBreakdown('project', vm.byDayByProject, vm.byDayByTag), vm.billableByDay, 'P')
    expect(chart.bars.reduce((n, b) => n + b.total, 0)).toBe(total)
    for (const bar of chart.bars) expect(bar.segments.reduce((n, s) => n + s.seconds, 0)).toBe(bar.total)
    expect(sum(vm.billableByDay)).toBe(vm.summary.billableDuration)
    expect(vm.byProject.reduce((n, r) => n + sharePercent(r.totalDuration, total), 0)).toBeGreaterThanOrEqual(99)
  })

  it.each([
    ['a client', { ...none, clientIds: [clients[0].id, 'gone'] }],
    ['projects', { ...none, projectIds: [idOf('Website'), idOf('Internal')] }],
    ['a tag and billable', { ...none, tagIds: [tagOf('design')], billable: true }],
    ['non-billable', { ...none, billable: false }],
    ['an unknown project', { ...none, projectIds: ['gone'] }],
  ])('keeps the same entries as the export filter for %s', (_name, selection) => {
    const kept = keptPositions(entryIndex(report.entries, entryDay), selection)
    expect(Array.from(kept, (i) => report.entries[i])).toEqual(filterEntries(report.entries, selection))
  })

  it('shows the service earnings to the cent without filters and none with them', () => {
    expect(earningsLines(buildViewModel(report, none, DAYS, clients).summary.earnings)).toEqual([formatMoney(117500, 'CZK')])
    expect(earningsLines(buildViewModel(report, { ...none, billable: true }, DAYS, clients).summary.earnings)).toEqual([formatMoney(0, 'CZK')])
  })

  it('recomputes every part from the filtered entries', () => {
    const vm = buildViewModel(report, { ...none, tagIds: [tagOf('review')] }, DAYS, clients)
    // "Sprint planning" (4h 10m, tags design, meeting, review) and the 2h entry without a project tagged review
    expect(vm.entries.map((e) => e.description)).toEqual([null, 'Sprint planning'])
    expect(vm.summary).toEqual({ totalDuration: 22200, entryCount: 2, avgPerDay: Math.round(22200 / DAYS), earnings: [], billableDuration: 15000 })
    // each tag of the three-tag entry carries its full duration, so the tag rows add up to more than the total
    expect(vm.byTag.map((t) => [t.tagName, t.totalDuration, t.entryCount])).toEqual([['review', 22200, 2], ['design', 15000, 1], ['meeting', 15000, 1]])
    expect(vm.byProject.map((p) => [p.projectName, p.totalDuration])).toEqual([['Mobile app', 15000], [null, 7200]])
    expect(vm.byClient.map((c) => [c.clientName, c.totalDuration])).toEqual([['Mobile app client', 15000], [null, 7200]])
    expect(vm.byDay).toEqual([{ date: '2026-03-03', totalDuration: 15000 }, { date: '2026-03-09', totalDuration: 7200 }])
  })

  it('keeps the service parts without filters and adds the clients', () => {
    const vm = buildViewModel(report, none, DAYS, [])
    expect(vm.byProject).toBe(report.byProject)
    expect(vm.summary.avgPerDay).toBe(5155)
    // clients not in the store keep their row but have no name
    expect(vm.byClient.map((c) => [c.clientName, c.totalDuration])).toEqual([[null, 27000], [null, 15300], [null, 14400]])
  })
})

describe('recomputed rows', () => {
  const tag = (id: string) => ({ tag: { id, name: id.toUpperCase(), color: '#000' } })
  const entry = (id: string, start: string, duration: number | null, extra: Partial<TimeEntry> = {}): TimeEntry => ({
    id, workspaceId: 'w', description: id, projectId: null, startTime: start, endTime: null, duration, billable: false, ...extra,
  })
  const p = { id: 'p', name: 'P', color: '#111', clientId: 'c' }
  const entries = [
    entry('late', '2026-03-02T22:30:00Z', 1800, { project: p, projectId: 'p', timeEntryTags: [tag('t')], billable: true }), // 23:30 local, 2 March
    entry('running', '2026-03-02T08:00:00Z', null, { project: p, projectId: 'p', timeEntryTags: [tag('t')] }),
    entry('tied', '2026-03-01T08:00:00Z', 1800, { timeEntryTags: [tag('u')] }),
  ]
  const r = { ...normaliseReport({ summary: { totalDuration: 0, entryCount: 0, avgPerDay: 0, earnings: [] }, byProject: [], byTag: [], byDay: [], byDayByProject: [], byDayByTag: [], entries }) }

  it('counts a missing duration as 0, puts an entry on the local day it starts, and keeps ties in order of appearance', () => {
    const vm = buildViewModel(r, { ...none, tagIds: ['t', 'u'] }, 3, [{ id: 'c', name: 'Client', color: '#222' }])
    expect(vm.summary).toMatchObject({ totalDuration: 3600, entryCount: 3, avgPerDay: 1200, billableDuration: 1800 })
    expect(vm.byDay).toEqual([{ date: '2026-03-01', totalDuration: 1800 }, { date: '2026-03-02', totalDuration: 1800 }])
    expect(vm.byProject.map((x) => [x.projectId, x.totalDuration, x.entryCount])).toEqual([['p', 1800, 2], [null, 1800, 1]])
    expect(vm.byTag.map((x) => x.tagId)).toEqual(['t', 'u'])
    expect(vm.byClient[0]).toEqual({ clientId: 'c', clientName: 'Client', clientColor: '#222', totalDuration: 1800, entryCount: 2 })
  })

  it("splits a team's filtered time by author, named from the service's member rows", () => {
    const team = normaliseReport({
      summary: { totalDuration: 0, entryCount: 0, avgPerDay: 0, earnings: [] }, byProject: [], byTag: [], byDay: [], byDayByProject: [], byDayByTag: [],
      byMember: [{ userId: 'ann', userName: 'Ann', totalDuration: '3600', entryCount: 2 }, { userId: 'bob', userName: 'Bob', totalDuration: 5400, entryCount: 2 }],
      entries: [
        entry('a1', '2026-03-02T08:00:00Z', 1800, { userId: 'ann', billable: true }),
        entry('b1', '2026-03-02T09:00:00Z', 3600, { userId: 'bob' }),
        entry('a2', '2026-03-03T08:00:00Z', 1800, { userId: 'ann', billable: true }),
        entry('b2', '2026-03-03T09:00:00Z', 1800, { userId: 'bob', billable: true }),
        entry('x', '2026-03-03T10:00:00Z', 60, { userId: 'gone', billable: true }), // left the workspace since
      ],
    })
    expect(buildViewModel(team, none, 3, []).byMember).toBe(team.byMember)
    const billable = buildViewModel(team, { ...none, billable: true }, 3, [])
    expect(billable.byMember.map((m) => [m.userName, m.totalDuration, m.entryCount])).toEqual([['Ann', 3600, 2], ['Bob', 1800, 1], ['Unknown member', 60, 1]])
  })

  it('reads totals sent as numeric text', () => {
    const n = normaliseReport({ ...(month as unknown as DetailedReport), byDay: [{ date: '2026-03-02', totalDuration: '12600' }] })
    expect(n.byDay[0].totalDuration).toBe(12600)
  })
})
