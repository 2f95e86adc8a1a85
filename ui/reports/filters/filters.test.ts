import { createPinia, setActivePinia } from 'pinia'
import { describe, expect, it } from 'vitest'
import type { TimeEntry } from '../../core/records'
import { filterEntries, filterLabel, selectedNames } from './entryFilter'
import { DATE_PRESET_GROUPS, defaultPeriod, periodInstants, periodLengthDays } from './period'
import { useReportFilters } from './reportFilters'

const preset = (label: string) => DATE_PRESET_GROUPS.flat().find((p) => p.label === label)!

describe('date presets', () => {
  // Local times; the tests run in Europe/Prague.
  const sunday = new Date(2026, 2, 15, 0, 30) // Sunday 15 March 2026, just after midnight
  const january = new Date(2027, 0, 10, 12)
  it.each([
    ['This week', sunday, '2026-03-09', '2026-03-15'],
    ['Last week', sunday, '2026-03-02', '2026-03-08'],
    ['Last 7 days', sunday, '2026-03-09', '2026-03-15'],
    ['Last 30 days', sunday, '2026-02-14', '2026-03-15'],
    ['Yesterday', new Date(2026, 2, 1, 9), '2026-02-28', '2026-02-28'],
    ['This month', sunday, '2026-03-01', '2026-03-15'],
    ['Last month', january, '2026-12-01', '2026-12-31'],
    ['Last month', new Date(2026, 2, 31, 23, 59), '2026-02-01', '2026-02-28'],
    ['This year', january, '2027-01-01', '2027-01-10'],
    ['Last year', january, '2026-01-01', '2026-12-31'],
  ])('%s on %s', (label, now, from, to) => {
    expect(preset(label).period(now, 1)).toEqual({ from, to })
  })

  it.each([
    ['This week', 0, '2026-03-15', '2026-03-15'], // a Sunday starts its own week where weeks start on Sunday
    ['Last week', 0, '2026-03-08', '2026-03-14'],
    ['This week', 6, '2026-03-14', '2026-03-15'],
  ])('%s with weeks starting on day %i', (label, first, from, to) => {
    expect(preset(label).period(sunday, first)).toEqual({ from, to })
  })

  it('the default period is one day longer than "Last 30 days"', () => {
    const now = new Date(2026, 2, 29, 8) // the day daylight-saving time begins
    expect(defaultPeriod(now)).toEqual({ from: '2026-02-27', to: '2026-03-29' })
    expect(periodLengthDays(defaultPeriod(now)) - periodLengthDays(preset('Last 30 days').period(now))).toBe(1)
  })
})

describe('period instants', () => {
  it('runs from local midnight to the last millisecond of the last local day, across a clock change', () => {
    expect(periodInstants({ from: '2026-03-29', to: '2026-03-29' })).toEqual({
      from: '2026-03-28T23:00:00.000Z',
      to: '2026-03-29T21:59:59.999Z',
    })
    expect(periodLengthDays({ from: '2026-03-01', to: '2026-03-31' })).toBe(31)
  })
})

describe('client-side filters', () => {
  const tag = (id: string) => ({ tag: { id, name: id, color: '#000' } })
  const entry = (id: string, extra: Partial<TimeEntry>): TimeEntry => ({
    id, workspaceId: 'w', description: null, projectId: extra.project?.id ?? null, startTime: '2026-03-01T10:00:00Z', endTime: null, ...extra,
  })
  const entries = [
    entry('a', { project: { id: 'p1', name: 'P1', color: '#111', clientId: 'c1' }, billable: true, timeEntryTags: [tag('t1')] }),
    entry('b', { project: { id: 'p2', name: 'P2', color: '#222', clientId: null }, billable: false, timeEntryTags: [tag('t2'), tag('t1')] }),
    entry('c', { billable: true }),
  ]
  const none = { clientIds: [], projectIds: [], tagIds: [], billable: null }
  it.each([
    ['no filter keeps all in order', none, true, ['a', 'b', 'c']],
    ['client needs a project of that client', { ...none, clientIds: ['c1'] }, true, ['a']],
    ['the export skips the client step', { ...none, clientIds: ['c1'] }, false, ['a', 'b', 'c']],
    ['project', { ...none, projectIds: ['p2', 'p1'] }, true, ['a', 'b']],
    ['any of the tags', { ...none, tagIds: ['t1'] }, true, ['a', 'b']],
    ['non-billable', { ...none, billable: false }, true, ['b']],
    ['all steps together', { clientIds: ['c1'], projectIds: ['p1'], tagIds: ['t2'], billable: true }, true, []],
  ])('%s', (_name, selection, byClient, ids) => {
    expect(filterEntries(entries, selection, { byClient }).map((e) => e.id)).toEqual(ids)
  })

  it('labels and names', () => {
    expect([filterLabel('client', 0), filterLabel('project', 1), filterLabel('tag', 3)]).toEqual(['Client', '1 project', '3 tags'])
    expect(selectedNames([{ id: 'x', name: 'X' }, { id: 'y', name: 'Y' }], ['y', 'x'])).toBe('X, Y')
  })
})

describe('filter state', () => {
  it('clearing keeps the period and the member', () => {
    setActivePinia(createPinia())
    const f = useReportFilters()
    f.memberId = 'u1'
    f.projectIds = ['p1']
    f.billable = true
    const period = { ...f.period }
    expect(f.active).toBe(true)
    f.clearFilters()
    expect(f.active).toBe(false)
    expect(f.memberId).toBe('u1')
    expect(f.period).toEqual(period)
  })
})
