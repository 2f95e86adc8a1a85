import { describe, expect, it } from 'vitest'
import { streakEligible, streakStorageKey, streakText, streakTitle } from './streak'

const s = (streak: number, pb = false) => ({ streak, longestStreak: streak, isNewPersonalBest: pb })

describe('streak celebration', () => {
  it.each([
    [s(60), true, '60-day streak!', 'A whole month — incredible!'],
    [s(5), false, '5-day streak!', 'Building momentum!'],
    [s(5, true), true, 'New personal best: 5-day streak!', "You've never tracked this many days in a row before."],
    [s(7), true, '7-day streak!', 'A full week — keep it up!'],
    [s(365), true, '365-day streak!', 'A full year of consistency!'],
    [s(2, true), false, 'New personal best: 2-day streak!', "You've never tracked this many days in a row before."],
  ])('%o', (streak, eligible, title, text) => {
    expect(streakEligible(streak, () => false)).toBe(eligible)
    expect(streakTitle(streak)).toBe(title)
    expect(streakText(streak)).toBe(text)
  })

  it('is dismissed per milestone, so dismissing 7 keeps 14', () => {
    const dismissed = new Set([streakStorageKey(s(7))])
    expect(streakEligible(s(7), (k) => dismissed.has(k))).toBe(false)
    expect(streakEligible(s(14), (k) => dismissed.has(k))).toBe(true)
    expect(streakStorageKey(s(9, true))).toBe('streak-celebration-dismissed-pb-9')
  })
})
