import { describe, expect, it } from 'vitest'
import { blendOver, contrastRatio } from '../../core/colorContrast'
import { exportDurationText, tagBadgeStyle } from './exportRow'
import { pageCount, pageNumbers, pageRange } from '../pager'
import { pdfFileName, pdfRequest } from './pdfExport'
import { allSelected, pickedEntries, selectAll, toggleAll, toggleOne } from './selection'

describe('pager', () => {
  it.each([
    [9, 5, '1 … 4 5 6 … 9'],
    [9, 2, '1 2 3 … 9'],
    [9, 1, '1 2 … 9'],
    [9, 4, '1 … 3 4 5 … 9'],
    [9, 7, '1 … 6 7 8 9'],
    [9, 9, '1 … 8 9'],
    [8, 6, '1 … 5 6 7 8'],
    [7, 4, '1 2 3 4 5 6 7'],
    [2, 2, '1 2'],
    [1, 1, '1'],
  ])('%i pages at page %i: %s', (pages, current, shown) => {
    expect(pageNumbers(pages, current).join(' ')).toBe(shown)
  })

  it.each([
    [0, 1, 1, 0, 0],
    [50, 1, 1, 1, 50],
    [51, 2, 2, 51, 51],
    [120, 2, 3, 51, 100],
  ])('%i entries, page %i of %i: %i–%i', (listed, page, pages, first, last) => {
    expect(pageCount(listed)).toBe(pages)
    expect(pageRange(page, listed)).toEqual({ first, last })
  })
})

describe('selection', () => {
  const list = [{ id: 'a' }, { id: 'b' }, { id: 'c' }]
  it('select all picks every listed entry, and clears a full selection', () => {
    expect([...toggleAll(list, new Set(['a']))]).toEqual(['a', 'b', 'c'])
    expect(toggleAll(list, selectAll(list)).size).toBe(0)
  })
  it.each([
    [['a', 'b', 'c'], true],
    [['a', 'c'], false],
    [[], false],
  ])('%j of the list is all: %s', (ids, all) => {
    expect(allSelected(list, new Set(ids))).toBe(all)
  })
  it('an empty list is never all selected', () => {
    expect(allSelected([], new Set())).toBe(false)
  })
  it('a row adds or removes its entry; the export keeps the list order', () => {
    let s = toggleOne(new Set(['c']), 'a', true)
    s = toggleOne(s, 'c', false)
    s = toggleOne(s, 'b', true)
    expect(pickedEntries(list, s).map((e) => e.id)).toEqual(['a', 'b'])
  })
})

describe('rows', () => {
  it.each([
    [null, '0:00:00'],
    [59, '0:00:59'],
    [3600 * 100 + 61, '100:01:01'],
  ])('%s seconds read %s', (seconds, text) => {
    expect(exportDurationText(seconds)).toBe(text)
  })

  it.each([
    ['#eab308', false], // yellow on white falls short as it is
    ['#1e3a8a', false],
    ['#1e3a8a', true], // dark blue on the dark theme
    ['#ffffff', false],
  ])('the badge text of %s (dark %s) reads at AA contrast', (color, dark) => {
    const style = tagBadgeStyle(color, dark)
    expect(style.backgroundColor).toBe(`${color}20`)
    // measured against the tinted ground, which lies between the colour and the page
    const tinted = blendOver(color, dark ? '#18181b' : '#ffffff', 0x20 / 255)
    expect(contrastRatio(style.color, tinted)).toBeGreaterThanOrEqual(4.5)
  })

  it('keeps a tag colour that already reads well', () => {
    expect(tagBadgeStyle('#1e3a8a', false).color).toBe('#1e3a8a')
  })
})

describe('PDF request', () => {
  it('sends the days as midnight UTC and names the file after the first day', () => {
    expect(pdfRequest(['x'], { from: '2026-03-01', to: '2026-03-31' })).toEqual({
      entryIds: ['x'], from: '2026-03-01T00:00:00.000Z', to: '2026-03-31T00:00:00.000Z',
    })
    expect([pdfFileName('2026-03-01'), pdfFileName('')]).toEqual(['orvella-report-2026-03-01.pdf', 'orvella-report-export.pdf'])
  })
})
