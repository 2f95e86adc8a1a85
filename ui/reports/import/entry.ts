// Finishing a row: the checks every format shares are added after the format's own, and the row is valid
// exactly when no check failed.
import { limitErrors } from './serviceLimits'
import type { ImportEntry, ImportLink } from './types'

export type EntryFields = Omit<ImportEntry, 'row' | 'errors' | 'valid'>

// Shared by every row that has none: a large file's rows are many, and none of these lists is changed.
export const NO_LINKS: ImportLink[] = []
const NO_ERRORS: string[] = []

/**
 * `problems`: the format's own findings, without the row's name (null when there are none); each message
 * the row keeps is "Row <n>: " and a problem.
 */
export function finishEntry(row: number, fields: EntryFields, problems: string[] | null): ImportEntry {
  const limits = limitErrors(fields)
  const all = problems || limits.length ? (problems ?? []).concat(limits) : null
  const errors = all ? all.map((m) => `Row ${row}: ${m}`) : NO_ERRORS
  return { row, ...fields, errors, valid: errors.length === 0 }
}

/** Calls `progress` with the share done every few thousand rows: reading is the second half of parsing. */
export function rowProgress(total: number, progress?: (share: number) => void) {
  return (index: number) => {
    if (progress && index % 5000 === 0) progress(total ? index / total : 1)
  }
}
