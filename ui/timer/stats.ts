// The figures of the timer view's "Today" and "This week" cards and its extra goal rows.
import { dateKey, runningSecondsOf, startOfLocalWeek, type RunningFilter } from '../core/format'
import type { Goal, TimeEntry } from '../core/records'

export interface StatCard {
  label: 'Today' | 'This week'
  icon: string
  seconds: number
  goal: Goal | null
  percent: number | null
}

/** A goal of all the time of its period: no project, tag or billable scope. */
export const isOverall = (g: Goal) => !g.projectId && !g.tagId && g.billable == null

export function withRunning(goals: Goal[], running: TimeEntry | null, elapsed: number): Goal[] {
  return goals.map((g) => ({
    ...g,
    currentSeconds:
      (g.currentSeconds ?? 0) +
      runningSecondsOf(running, elapsed, g.type, { projectId: g.projectId, tagId: g.tagId, billable: g.billable }),
  }))
}

// Monday on: the week of the weekly goals, which the service counts so
export function weekKeys(now = new Date()): string[] {
  const monday = startOfLocalWeek(now, 1)
  return Array.from({ length: 7 }, (_, i) => dateKey(new Date(monday.getFullYear(), monday.getMonth(), monday.getDate() + i)))
}

export function statCards(
  goals: Goal[],
  dailyTotals: Record<string, number>,
  running: TimeEntry | null,
  elapsed: number,
  workspaceId: string | null,
  now = new Date(),
): StatCard[] {
  const filter: RunningFilter = { workspaceId }
  const card = (label: StatCard['label'], icon: string, type: 'daily' | 'weekly', keys: string[]): StatCard => {
    const goal = goals.find((g) => g.type === type && isOverall(g)) ?? null
    const seconds = goal
      ? goal.currentSeconds ?? 0
      : keys.reduce((n, k) => n + (dailyTotals[k] ?? 0), 0) + runningSecondsOf(running, elapsed, type, filter)
    const percent = goal && goal.targetSeconds > 0 ? Math.min(100, Math.round((seconds / goal.targetSeconds) * 100)) : null
    return { label, icon, seconds, goal, percent }
  }
  return [card('Today', 'i-lucide-sun', 'daily', [dateKey(now)]), card('This week', 'i-lucide-calendar', 'weekly', weekKeys(now))]
}

export function extraGoals(goals: Goal[]): Goal[] {
  const scoped = goals.filter((g) => !isOverall(g))
  return [...scoped.filter((g) => g.type === 'daily'), ...scoped.filter((g) => g.type !== 'daily')]
}
