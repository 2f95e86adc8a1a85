import type { Streak } from '../core/records'

export const STREAK_MILESTONES = [3, 7, 14, 30, 60, 90, 180, 365]

export function streakStorageKey(s: Streak): string {
  return `streak-celebration-dismissed-${s.isNewPersonalBest ? 'pb-' : ''}${s.streak}`
}

export function streakEligible(s: Streak, dismissed: (key: string) => boolean): boolean {
  if (s.streak < 3) return false
  if (!STREAK_MILESTONES.includes(s.streak) && !s.isNewPersonalBest) return false
  return !dismissed(streakStorageKey(s))
}

export function streakTitle(s: Streak): string {
  return s.isNewPersonalBest ? `New personal best: ${s.streak}-day streak!` : `${s.streak}-day streak!`
}

export function streakText(s: Streak): string {
  if (s.isNewPersonalBest) return "You've never tracked this many days in a row before."
  const n = s.streak
  if (n >= 365) return 'A full year of consistency!'
  if (n >= 180) return 'Half a year of dedication!'
  if (n >= 90) return 'Three months strong!'
  if (n >= 30) return 'A whole month — incredible!'
  if (n >= 14) return 'Two weeks of solid work!'
  if (n >= 7) return 'A full week — keep it up!'
  return 'Building momentum!'
}
