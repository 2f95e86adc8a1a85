// The rate entry form: an amount as typed and the date it takes effect from.
import { formatFullDate, localDateAtNoon } from '../../core/format'
import type { Rate } from '../../core/api/rates'

/** Minor units per hour for an amount typed in major units, or null when it is not a number or negative.
 *  Rounded on the decimal value typed: 12.345 is 1235, though 12.345 × 100 is 1234.4999… in binary. */
export function parseRateAmount(text: string | number): number | null {
  // a number field hands its value over as a number once something is typed
  const trimmed = String(text).trim()
  if (!trimmed) return null
  const n = Number(trimmed)
  if (!Number.isFinite(n) || n < 0) return null
  const cents = Math.round(Number((n * 100).toPrecision(12)))
  return Number.isSafeInteger(cents) ? cents : null
}

/** Today's date taken in UTC, as YYYY-MM-DD. */
export const todayUtc = (now: Date = new Date()) => now.toISOString().slice(0, 10)

const SYMBOLS: Record<string, string> = { CZK: 'Kč', USD: '$', EUR: '€' }

export const currencySymbol = (currency: string | null | undefined) => (currency ? SYMBOLS[currency] ?? currency : SYMBOLS.CZK)

/** "$150.00/hr" */
export const rateAmountText = (rate: Pick<Rate, 'rate'>, currency: string | null | undefined) =>
  `${currencySymbol(currency)}${(rate.rate / 100).toFixed(2)}/hr`

/** A YYYY-MM-DD date as the local calendar day it names (short month, day, year). */
export function effectiveDateText(date: string): string {
  const [y, m, d] = date.split('-').map(Number)
  if (!y || !m || !d) return date
  return formatFullDate(localDateAtNoon(date))
}

export interface RateForm {
  /** text as typed; a number field may hand over a number */
  amount: string
  effectiveFrom: string
}

export const blankRateForm = (now?: Date): RateForm => ({ amount: '', effectiveFrom: todayUtc(now) })
