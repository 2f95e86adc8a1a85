// The dashboard's figures: the summary with live running time added, goal and streak texts, the week's
// bars and the project shares.
import { dateKey, formatHms, plural, runningSecondsOf, runningSecondsOnDateOf, weekdayNames } from '../../core/format'
import type { CurrencyTotal, DashboardSummary, Goal, TimeEntry } from '../../core/records'
import type { DayProjectRow, DayTagRow } from '../../reports/chart'
import { isOverall, weekKeys, withRunning } from '../stats'

export interface Summary {
  hoursToday: number
  hoursWeek: number
  hoursMonth: number
  billableToday: number
  billableWeek: number
  billableMonth: number
  earningsMonth: CurrencyTotal[]
  dailyHours: { date: string; total: number }[]
  billableDailyHours: { date: string; total: number }[]
  byDayByProject: DayProjectRow[]
  byDayByTag: DayTagRow[]
  projectHours: { projectId: string | null; projectName: string | null; projectColor: string | null; total: number }[]
  streak: number
  longestStreak: number
  isNewPersonalBest: boolean
  goals: Goal[]
}

export const emptySummary = (): Summary => ({
  hoursToday: 0, hoursWeek: 0, hoursMonth: 0, billableToday: 0, billableWeek: 0, billableMonth: 0,
  earningsMonth: [], dailyHours: [], billableDailyHours: [], byDayByProject: [], byDayByTag: [], projectHours: [],
  streak: 0, longestStreak: 0, isNewPersonalBest: false, goals: [],
})

const num = (v: number | string | null | undefined) => Number(v ?? 0) || 0

export function normaliseSummary(s: DashboardSummary): Summary {
  return {
    hoursToday: num(s.hoursToday), hoursWeek: num(s.hoursWeek), hoursMonth: num(s.hoursMonth),
    billableToday: num(s.billableToday), billableWeek: num(s.billableWeek), billableMonth: num(s.billableMonth),
    earningsMonth: (s.earningsMonth ?? []).map((e) => ({ currency: e.currency, total: num(e.total) })),
    dailyHours: (s.dailyHours ?? []).map((d) => ({ date: d.date, total: num(d.total) })),
    billableDailyHours: (s.billableDailyHours ?? []).map((d) => ({ date: d.date, total: num(d.total) })),
    byDayByProject: (s.byDayByProject ?? []).map((d) => ({ ...d, totalDuration: num(d.totalDuration) })),
    byDayByTag: (s.byDayByTag ?? []).map((d) => ({ ...d, totalDuration: num(d.totalDuration) })),
    projectHours: (s.projectHours ?? []).map((p) => ({ ...p, total: num(p.total) })),
    streak: num(s.streak), longestStreak: num(s.longestStreak), isNewPersonalBest: s.isNewPersonalBest === true,
    goals: s.goals ?? [],
  }
}

export interface Running {
  entry: TimeEntry | null
  elapsed: number
  workspaceId: string | null
}

/** The running timer counts for everyone's figures and for the signed-in user's own. */
export const runningCounts = (memberFilter: string | null, userId: string | null | undefined) =>
  memberFilter === null || memberFilter === userId

export interface LiveFigures {
  today: number
  week: number
  month: number
  billableToday: number
  billableWeek: number
  billableMonth: number
}

export function liveFigures(s: Summary, running: Running | null): LiveFigures {
  const add = (period: string, billable?: true) =>
    running ? runningSecondsOf(running.entry, running.elapsed, period, { workspaceId: running.workspaceId, billable }) : 0
  return {
    today: s.hoursToday + add('daily'),
    week: s.hoursWeek + add('weekly'),
    month: s.hoursMonth + add('monthly'),
    billableToday: s.billableToday + add('daily', true),
    billableWeek: s.billableWeek + add('weekly', true),
    billableMonth: s.billableMonth + add('monthly', true),
  }
}

/** Goals with the running timer's seconds in their scope, whatever the member filter. */
export function liveGoals(goals: Goal[], entry: TimeEntry | null, elapsed: number): Goal[] {
  return withRunning(goals, entry, elapsed)
}

export const overallGoal = (goals: Goal[], type: Goal['type']) => goals.find((g) => g.type === type && isOverall(g)) ?? null

export function goalPercent(g: Goal): number {
  return g.targetSeconds > 0 ? Math.round(((g.currentSeconds ?? 0) / g.targetSeconds) * 100) : 0
}

export function goalText(g: Goal): string {
  return `${Math.min(100, goalPercent(g))}% of ${formatHms(g.targetSeconds)} goal`
}

export const MILESTONES = [3, 7, 14, 30, 60, 90, 180, 365]

const days = (n: number) => plural(n, 'day')

export function streakValue(streak: number): string {
  return days(streak)
}

export function streakSubtitle(streak: number, longest: number, isNewBest: boolean): string | undefined {
  if (isNewBest && streak > 0) return 'New personal best!'
  const next = MILESTONES.find((m) => m > streak)
  if (streak > 0 && next !== undefined) return `${days(next - streak)} to ${next}-day milestone`
  if (longest > streak) return `Best: ${days(longest)}`
  return undefined
}

export interface WeekBar {
  label: string
  date: string
  value: number
  isToday: boolean
}


/** Monday to Sunday of the current week (the service's week, as its totals); today's bar gets the live running seconds. */
export function weekBars(s: Summary, liveToday: number, now = new Date()): WeekBar[] {
  const totals = new Map(s.dailyHours.map((d) => [d.date, d.total]))
  const today = dateKey(now)
  return weekKeys(now).map((date, i) => ({
    label: weekdayNames(1)[i],
    date,
    value: (totals.get(date) ?? 0) + (date === today ? liveToday : 0),
    isToday: date === today,
  }))
}

export const perfectWeek = (bars: readonly WeekBar[]) => bars.length === 7 && bars.every((b) => b.value > 0)

/**
 * The week's breakdown rows with the running timer's time of today added to its project and its tags,
 * so that today's bar stacks up to its live value.
 */
export function weekBreakdowns(s: Summary, running: Running | null, now = new Date()): { byProject: DayProjectRow[]; byTag: DayTagRow[] } {
  const week = new Set(weekKeys(now))
  const byProject = s.byDayByProject.filter((r) => week.has(r.date)).map((r) => ({ ...r }))
  const byTag = s.byDayByTag.filter((r) => week.has(r.date)).map((r) => ({ ...r }))
  const today = dateKey(now)
  const e = running?.entry
  const secs = running && e ? runningSecondsOnDateOf(e, running.elapsed, today, { workspaceId: running.workspaceId }) : 0
  if (e && secs > 0) {
    const projectId = e.project?.id ?? e.projectId ?? null
    const p = byProject.find((r) => r.date === today && r.projectId === projectId)
    if (p) p.totalDuration += secs
    else byProject.push({ date: today, projectId, projectName: e.project?.name ?? null, projectColor: e.project?.color ?? null, totalDuration: secs })
    for (const { tag } of e.timeEntryTags ?? []) {
      const t = byTag.find((r) => r.date === today && r.tagId === tag.id)
      if (t) t.totalDuration += secs
      else byTag.push({ date: today, tagId: tag.id, tagName: tag.name, tagColor: tag.color, totalDuration: secs })
    }
  }
  return { byProject, byTag }
}

/** "2h 15m", "2h", or "45m" under an hour. */
export function todayValueLabel(seconds: number): string {
  const h = Math.floor(seconds / 3600)
  const m = Math.floor((seconds % 3600) / 60)
  if (h === 0) return `${m}m`
  return m ? `${h}h ${m}m` : `${h}h`
}
