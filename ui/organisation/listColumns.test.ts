import { describe, expect, it } from 'vitest'
import { formatEarnings } from '../core/format'
import type { ProjectStats } from '../core/records'
import { clientColumns, earnedText, projectColumns, tagColumns } from './listColumns'

const text = (columns: { value: string; caption: string }[]) => columns.map((c) => `${c.value} ${c.caption}`)
const stats = (totalDuration: number, monthDuration: number, earnings: ProjectStats['earnings'] = []): ProjectStats => ({
  totalDuration, monthDuration, earnings,
})

describe('list row figures', () => {
  it.each([
    ['a stats entry with no time shows its zero total, but no month', stats(0, 0), ['0m total', '— this month']],
    ['no stats entry at all', undefined, ['— total', '— this month']],
    ['time this month', stats(5400, 600), ['1h 30m total', '10m this month']],
  ])('projects and tags: %s', (_, s, expected) => {
    expect(text(projectColumns(s, false))).toEqual(expected)
    expect(text(tagColumns(s))).toEqual(expected)
  })

  it('adds the earned column only when asked, with a dash for a project that earned nothing', () => {
    const earning = [{ currency: 'EUR', total: 1250 }]
    expect(text(projectColumns(stats(60, 0, earning), true)).at(-1)).toBe(`${formatEarnings(earning)} earned`)
    expect(text(projectColumns(stats(60, 0, [{ currency: 'EUR', total: 0 }]), true)).at(-1)).toBe('— earned')
    expect(text(projectColumns(undefined, true)).at(-1)).toBe('— earned')
  })

  it.each([
    [0, 0, 0, ['0 projects', '— total', '— this month']],
    [1, 0, 0, ['1 project', '— total', '— this month']],
    [2, 3660, 60, ['2 projects', '1h 1m total', '1m this month']],
  ])('clients: %i projects with %i s in all and %i s this month', (projectCount, totalDuration, monthDuration, expected) => {
    expect(text(clientColumns({ projectCount, totalDuration, monthDuration, earnings: [] }, false))).toEqual(expected)
  })

  it('shows every currency that earned something and leaves out the zero ones', () => {
    const mixed = [{ currency: 'CZK', total: 0 }, { currency: 'USD', total: 500 }, { currency: 'EUR', total: 700 }]
    expect(earnedText(mixed)).toBe(formatEarnings([{ currency: 'USD', total: 500 }, { currency: 'EUR', total: 700 }]))
    expect(earnedText(mixed).split(' + ')).toHaveLength(2)
    expect(earnedText([])).toBe('—')
    expect(earnedText(undefined)).toBe('—')
  })
})
