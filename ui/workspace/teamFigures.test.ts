import { describe, expect, it } from 'vitest'
import { expiryText } from './expiry'
import { suggestSlug } from './slug'
import { barPercent, lastSevenDays, shortDuration } from './teamFigures'

describe('team page figures', () => {
  it.each([
    [0, '—'],
    [1800, '30m'],
    [5400, '1h 30m'],
    [7200, '2h 0m'],
  ])('%i s in short form is %s', (s, text) => expect(shortDuration(s)).toBe(text))

  it('bars never divide by zero and a tiny positive day still shows', () => {
    expect(barPercent(0, 0)).toBe(0)
    const now = new Date(2026, 2, 11, 10)
    const bars = lastSevenDays([{ date: '2026-03-10', total: 1 }, { date: '2026-03-11', total: 36000 }], now, 'en-US')
    expect(bars.map((b) => b.date)).toEqual(['2026-03-05', '2026-03-06', '2026-03-07', '2026-03-08', '2026-03-09', '2026-03-10', '2026-03-11'])
    expect(bars.map((b) => b.height)).toEqual([0, 0, 0, 0, 0, 4, 100])
    expect(bars[6]).toMatchObject({ today: true, weekday: 'Wed' })
  })
})

describe('invitation expiry', () => {
  const now = Date.UTC(2026, 2, 11, 10)
  const at = (hours: number) => new Date(now + hours * 3600_000).toISOString()
  it.each([
    [30, 'in 2 days'],
    [20, 'tomorrow'],
    [24, 'tomorrow'],
    [0, 'expired'],
    [-5, 'expired'],
  ])('%i hours left reads %s', (hours, text) => expect(expiryText(at(hours), now)).toBe(text))
})

describe('slug suggestion', () => {
  it.each([
    ['Acme Design Team!', 'acme-design-team'],
    ['  --Äbc__12  ', 'bc-12'],
    ['', ''],
  ])('%j suggests %j', (name, slug) => expect(suggestSlug(name)).toBe(slug))
})
