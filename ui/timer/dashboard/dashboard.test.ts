import { describe, expect, it } from 'vitest'
import type { Goal, TimeEntry } from '../../core/records'
import { selectBreakdown } from '../../reports/chart'
import {
  emptySummary, goalPercent, goalText, liveFigures, liveGoals, overallGoal, perfectWeek, runningCounts, streakSubtitle, streakValue,
  todayValueLabel, weekBars, weekBreakdowns, type Summary,
} from './dashboard'
import { weekChart } from './weekChart'

const H = 3600
// Wednesday 11 March 2026, 10:00 in Prague; the week runs from Monday the 9th.
const now = new Date(2026, 2, 11, 10, 0)
const running = (startedAt: Date, extra: Partial<TimeEntry> = {}): TimeEntry => ({
  id: 'run', workspaceId: 'w', description: 'Now', projectId: 'p', project: { id: 'p', name: 'P', color: '#111' },
  startTime: startedAt.toISOString(), endTime: null, billable: true, timeEntryTags: [{ tag: { id: 't', name: 'T', color: '#222' } }], ...extra,
})
const summary = (extra: Partial<Summary> = {}): Summary => ({
  ...emptySummary(), hoursToday: H, hoursWeek: 5 * H, hoursMonth: 20 * H, billableToday: 0, billableWeek: 2 * H, billableMonth: 10 * H, ...extra,
})

describe('streak', () => {
  it.each([
    [5, 5, false, '5 days', '2 days to 7-day milestone'],
    [1, 1, false, '1 day', '2 days to 3-day milestone'],
    [6, 6, false, '6 days', '1 day to 7-day milestone'],
    [12, 12, true, '12 days', 'New personal best!'],
    [400, 400, false, '400 days', undefined],
    [0, 12, false, '0 days', 'Best: 12 days'],
    [0, 0, false, '0 days', undefined],
    [365, 400, false, '365 days', 'Best: 400 days'],
  ])('%i days (longest %i, new best %s)', (streak, longest, best, value, subtitle) => {
    expect(streakValue(streak)).toBe(value)
    expect(streakSubtitle(streak, longest, best)).toBe(subtitle)
  })
})

describe('goals', () => {
  const goal = (extra: Partial<Goal>): Goal => ({
    id: 'g', type: 'daily', targetSeconds: 8 * H, projectId: null, tagId: null, billable: null, active: true, currentSeconds: 0, ...extra,
  })
  it('caps the text at 100 % while the progress runs past it', () => {
    const g = goal({ currentSeconds: 10 * H })
    expect(goalPercent(g)).toBe(125)
    expect(goalText(g)).toBe('100% of 8h 0m goal')
  })
  it('takes the first overall goal of the period, and adds the running timer in each goal scope', () => {
    const goals = [goal({ id: 'p', projectId: 'x' }), goal({ id: 'd' }), goal({ id: 'w', type: 'weekly', currentSeconds: H })]
    expect(overallGoal(goals, 'daily')?.id).toBe('d')
    const live = liveGoals(goals, running(new Date(2026, 2, 11, 9, 0)), 600)
    expect(live.map((g) => g.currentSeconds)).toEqual([0, 600, H + 600])
  })
})

describe('live figures', () => {
  const entry = running(new Date(2026, 2, 11, 9, 50))
  const ctx = { entry, elapsed: 600, workspaceId: 'w' }
  it('adds the running timer to every period and its billable parts', () => {
    expect(liveFigures(summary(), ctx)).toEqual({
      today: H + 600, week: 5 * H + 600, month: 20 * H + 600, billableToday: 600, billableWeek: 2 * H + 600, billableMonth: 10 * H + 600,
    })
  })
  it('leaves it out for another member, another workspace and a timer started yesterday', () => {
    expect(runningCounts('someone-else', 'me')).toBe(false)
    expect(runningCounts(null, 'me') && runningCounts('me', 'me')).toBe(true)
    expect(liveFigures(summary(), null).today).toBe(H)
    expect(liveFigures(summary(), { ...ctx, workspaceId: 'other' }).today).toBe(H)
    const overnight = { entry: running(new Date(2026, 2, 10, 23, 0)), elapsed: 11 * H, workspaceId: 'w' }
    expect(liveFigures(summary(), overnight)).toMatchObject({ today: H, week: 5 * H + 11 * H })
  })
})

describe('the week chart', () => {
  it('has Monday to Sunday with today live, and a perfect week only when every day has time', () => {
    const s = summary({ dailyHours: [{ date: '2026-03-09', total: H }, { date: '2026-03-11', total: H }, { date: '2026-03-01', total: H }] })
    const bars = weekBars(s, 300, now)
    expect(bars.map((b) => `${b.label} ${b.date} ${b.value}${b.isToday ? ' today' : ''}`)).toEqual([
      'Mon 2026-03-09 3600', 'Tue 2026-03-10 0', 'Wed 2026-03-11 3900 today', 'Thu 2026-03-12 0', 'Fri 2026-03-13 0',
      'Sat 2026-03-14 0', 'Sun 2026-03-15 0',
    ])
    expect(perfectWeek(bars)).toBe(false)
    expect(perfectWeek(bars.map((b) => ({ ...b, value: 1 })))).toBe(true)
  })

  it('scales 0, 1 h 30 m and 3 h to 3 hours with a line every hour', () => {
    const bars = weekBars(summary({ dailyHours: [{ date: '2026-03-10', total: 1.5 * H }, { date: '2026-03-11', total: 3 * H }] }), 0, now)
    const chart = weekChart(bars, selectBreakdown('project', [], []), new Map(), 'P')
    expect(chart.max).toBe(3 * H)
    expect(chart.grid.map((g) => g.hour)).toEqual([0, 1, 2, 3])
    expect(chart.bars[0].segments).toEqual([])
    expect(chart.bars[2]).toMatchObject({ width: Math.min(44, (472 / 7) * 0.6), radius: 8, hours: '3h 0m' })
    expect(chart.bars[2].segments[0].name).toBe('Total')
  })

  it('stacks today up to its live value by adding the running time to its project and tags', () => {
    const s = summary({
      dailyHours: [{ date: '2026-03-11', total: H }],
      byDayByProject: [
        { date: '2026-03-11', projectId: 'p', projectName: 'P', projectColor: '#111', totalDuration: H },
        { date: '2026-03-02', projectId: 'q', projectName: 'Q', projectColor: '#333', totalDuration: 9 * H },
      ],
    })
    const ctx = { entry: running(new Date(2026, 2, 11, 9, 0)), elapsed: 1800, workspaceId: 'w' }
    const b = weekBreakdowns(s, ctx, now)
    expect(b.byProject).toEqual([{ date: '2026-03-11', projectId: 'p', projectName: 'P', projectColor: '#111', totalDuration: H + 1800 }])
    expect(b.byTag).toEqual([{ date: '2026-03-11', tagId: 't', tagName: 'T', tagColor: '#222', totalDuration: 1800 }])
    expect(s.byDayByProject[0].totalDuration).toBe(H)
    const chart = weekChart(weekBars(s, 1800, now), selectBreakdown('project', b.byProject, b.byTag), new Map(), 'P')
    expect(chart.bars[2].segments.reduce((n, x) => n + x.seconds, 0)).toBe(chart.bars[2].value)
  })

  it.each([[0, '0m'], [45 * 60, '45m'], [2 * H, '2h'], [2 * H + 15 * 60 + 59, '2h 15m']])('labels today %i s as %s', (s, text) => {
    expect(todayValueLabel(s)).toBe(text)
  })
})
