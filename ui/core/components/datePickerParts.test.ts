import { describe, expect, it } from 'vitest'
import { committedDate, digitsOnly, splitDate } from './datePickerParts'

describe('DatePicker typed parts', () => {
  it.each([
    ['31', '02', '2025', null],
    ['05', '13', '2025', null],
    ['29', '02', '2024', '2024-02-29'],
    ['29', '02', '2025', null],
    ['1', '3', '2025', '2025-03-01'],
    ['00', '03', '2025', null],
    ['10', '03', '225', null],
  ])('%s.%s.%s → %s', (d, m, y, out) => expect(committedDate(d, m, y)).toBe(out))

  it('keeps digits only and splits a value', () => {
    expect(digitsOnly('1a2/3', 2)).toBe('12')
    expect(splitDate('2025-03-09')).toEqual({ day: '09', month: '03', year: '2025' })
    expect(splitDate('')).toEqual({ day: '', month: '', year: '' })
  })
})
