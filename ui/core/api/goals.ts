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
