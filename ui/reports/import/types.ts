// The shapes the import works with, from reading a file to the service's answer.
import type { ImportLinkWrite } from '../../core/api/imports'

export type ImportFormat = 'csv-toggl' | 'csv-clockify' | 'csv-generic' | 'json'

/** Day-month or month-day, for dates written D/M/YYYY. */
export type DateOrder = 'dmy' | 'mdy'

/** A link as the file gives it: already in the shape the import request sends. */
export type ImportLink = ImportLinkWrite

/** One data row or array element of the file, read and checked. */
export interface ImportEntry {
  /** Where the row stands in the file, as the user counts (the header of a CSV file is row 1). */
  row: number
  description: string
  projectName: string | null
  tagNames: string[]
  billable: boolean
  /** UTC text for rows of the two trackers, the text as written for our own formats; empty when unreadable. */
  startTime: string
  endTime: string | null
  /** The instants behind startTime and endTime, when readable. */
  startMs: number | null
  endMs: number | null
  links: ImportLink[]
  errors: string[]
  valid: boolean
}

export type MappingAction = 'match' | 'create' | 'skip'

export interface ImportMapping {
  importName: string
  action: MappingAction
  matchedId?: string
  matchedName?: string
}

export interface ParsedFile {
  format: ImportFormat
  entries: ImportEntry[]
}

/** A file that cannot be read at all; its message is shown as it stands. */
export class ImportFileError extends Error {
  constructor(message: string) {
    super(message)
    this.name = 'ImportFileError'
  }
}
