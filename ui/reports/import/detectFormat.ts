// Which tracker wrote a CSV file, told by the names in its header.
import type { ImportFormat } from './types'

export type CsvFormat = Exclude<ImportFormat, 'json'>

/** `header`: the first record's cells, trimmed and lower-cased. Clockify is tested first. */
export function detectCsvFormat(header: string[]): CsvFormat {
  const has = (name: string) => header.includes(name)
  const dated = has('start date') && has('start time')
  if (dated && has('duration (h)')) return 'csv-clockify'
  if (dated && has('duration')) return 'csv-toggl'
  return 'csv-generic'
}
