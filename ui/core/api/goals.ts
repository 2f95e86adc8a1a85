import type { Goal, Streak } from '../records'
import { apiFetch } from './client'

/** The active goals with the time counted towards each so far (`currentSeconds`). */
export async function goalProgress(): Promise<Goal[]> {
  const res = await apiFetch<Goal[]>('/api/goals/progress')
  if (!Array.isArray(res)) throw new Error('goal progress is not a list')
  return res
}

export async function currentStreak(): Promise<Streak> {
  const res = await apiFetch<Streak>('/api/streak/current')
  if (!res || typeof res.streak !== 'number') throw new Error('streak answer without a streak')
  return res
}

export async function listGoals(): Promise<Goal[]> {
  const res = await apiFetch<Goal[]>('/api/goals')
  if (!Array.isArray(res)) throw new Error('goals are not a list')
  return res
}

/** What a saved goal is: its period, its target and, for a billable or scoped goal, that scope. */
export interface GoalWrite {
  type: Goal['type']
  targetSeconds: number
  billable?: true
  projectId?: string | null
  tagId?: string | null
}

/** Saving a goal of a type and scope that exists replaces it. */
export const saveGoal = (body: GoalWrite) => apiFetch<Goal>('/api/goals', { method: 'POST', body })

export async function removeGoal(id: string): Promise<void> {
  await apiFetch(`/api/goals/${encodeURIComponent(id)}`, { method: 'DELETE' })
}
