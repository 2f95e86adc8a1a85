import { describe, expect, it } from 'vitest'
import { blankRateForm, effectiveDateText, parseRateAmount, rateAmountText } from './rateForm'

describe('rate amounts', () => {
  it.each([
    ['150.00', 15000],
    ['150', 15000],
    ['12.345', 1235],
    ['0.015', 2],
    ['1.005', 101],
    ['0', 0],
    [' 7.5 ', 750],
    ['', null],
    ['   ', null],
    ['-1', null],
    ['abc', null],
    ['12,50', null],
    ['Infinity', null],
    ['1e400', null],
    [12.5, 1250],
    [-3, null],
  ])('%j is %j minor units', (typed, expected) => {
    expect(parseRateAmount(typed)).toBe(expected)
  })

  it('reads back the amount typed, with the currency symbol or code', () => {
    expect(rateAmountText({ rate: parseRateAmount('150.00')! }, 'USD')).toBe('$150.00/hr')
    expect(rateAmountText({ rate: 1235 }, 'CZK')).toBe('Kč12.35/hr')
    expect(rateAmountText({ rate: 0 }, 'EUR')).toBe('€0.00/hr')
    expect(rateAmountText({ rate: 990 }, 'GBP')).toBe('GBP9.90/hr')
  })
})

describe('rate dates', () => {
  it('a new form starts on the current date in UTC, not the local one', () => {
    // 00:30 on 12 March in Prague is still 11 March in UTC
    expect(blankRateForm(new Date('2026-03-11T23:30:00Z')).effectiveFrom).toBe('2026-03-11')
    expect(blankRateForm(new Date('2026-03-12T00:30:00Z'))).toEqual({ amount: '', effectiveFrom: '2026-03-12' })
  })

  it('an effective date is shown as the calendar day it names', () => {
    expect(effectiveDateText('2026-03-01')).toBe(new Date(2026, 2, 1).toLocaleDateString(undefined, { month: 'short', day: 'numeric', year: 'numeric' }))
    expect(effectiveDateText('2026-03-01')).toMatch(/1/)
    expect(effectiveDateText('garbage')).toBe('garbage')
  })
})
