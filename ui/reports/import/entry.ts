// Finishing a row: the checks every format shares are added after the format's own, and the row is valid
// exactly when no check failed.
import { limitErrors } from './serviceLimits'
import type { ImportEntry, ImportLink } from './types'

export type EntryFields = Omit<ImportEntry, 'row' | 'errors' | 'valid'>

export const rowPrefix = (row: number) => `Row ${row}: `

// Shared by every row that has none: a large file's rows are many, and none of these lists is changed.
export const NO_LINKS: ImportLink[] = []
const NO_ERRORS: string[] = []

export function finishEntry(row: number, fields: EntryFields, errors: string[]): ImportEntry {
  const limits = limitErrors(fields, rowPrefix(row))
  const all = errors.length || limits.length ? errors.concat(limits) : NO_ERRORS
  return { row, ...fields, errors: all, valid: all.length === 0 }
}

/** Calls `progress` with the share done every few thousand rows: reading is the second half of parsing. */
export function rowProgress(total: number, progress?: (share: number) => void) {
  return (index: number) => {
    if (progress && index % 5000 === 0) progress(total ? index / total : 1)
  }
}
