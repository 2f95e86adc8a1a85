import { describe, expect, it } from 'vitest'
import { dateKey } from '../core/format'
import type { Goal, TimeEntry } from '../core/records'
import { extraGoals, statCards, weekKeys, withRunning } from './stats'

const goal = (g: Partial<Goal>): Goal => ({
  id: Math.random().toString(36), type: 'daily', targetSeconds: 3600, projectId: null, tagId: null, billable: null, active: true,
  currentSeconds: 0, ...g,
})
const now = new Date(2025, 5, 11, 12, 0) // Wednesday
const running: TimeEntry = {
  id: 'r', workspaceId: 'w1', description: null, projectId: 'p1', startTime: new Date(2025, 5, 11, 11, 0).toISOString(), endTime: null,
}

describe('TimerStats figures', () => {
  it('uses the overall goal plus the running time when there is one', () => {
    const goals = withRunning([goal({ currentSeconds: 1800 })], running, 600)
    const [today] = statCards(goals, { [dateKey(now)]: 99999 }, running, 600, 'w1', now)
    expect(today.seconds).toBe(2400)
    expect(today.percent).toBe(67)
  })

  it('sums the daily totals plus a running timer of the active workspace without a goal', () => {
    const totals = { [dateKey(now)]: 1000, '2025-06-09': 500, '2025-06-08': 7777 }
    const [today, week] = statCards([], totals, running, 600, 'w1', now)
    expect(today.seconds).toBe(1600)
    expect(week.seconds).toBe(2100)
    expect(statCards([], totals, running, 600, 'other', now)[0].seconds).toBe(1000)
    expect(weekKeys(now)[0]).toBe('2025-06-09')
  })

  it('caps progress at 100 and orders extra goals daily first', () => {
    const [today] = statCards([goal({ currentSeconds: 7200 })], {}, null, 0, 'w1', now)
    expect(today.percent).toBe(100)
    const w = goal({ type: 'weekly', projectId: 'p' })
    const d = goal({ type: 'daily', billable: true })
    expect(extraGoals([w, goal({}), d]).map((g) => g.id)).toEqual([d.id, w.id])
  })
})
