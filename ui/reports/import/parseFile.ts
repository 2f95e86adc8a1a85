// Reading a whole file into entries: the format is told by the extension and, for CSV, by the header.
import { clockifyRules, detectDateOrder } from './clockify'
import { csvRecords } from './csvRecords'
import { detectCsvFormat } from './detectFormat'
import { readGenericCsv } from './readGenericCsv'
import { readJson } from './readJson'
import { readTrackerCsv } from './readTrackerCsv'
import { togglRules } from './toggl'
import { ImportFileError, type DateOrder, type ParsedFile } from './types'

/** Cells of the date columns of a Clockify file, from which the date order is told. */
function* dateCells(header: string[], records: string[][]): Generator<string> {
  const columns = ['start date', 'end date'].map((n) => header.indexOf(n)).filter((i) => i >= 0)
  for (const r of records) for (const i of columns) {
    const cell = (r[i] ?? '').trim()
    if (cell) yield cell
  }
}

/**
 * `order`: how D/M/YYYY dates are read, or undefined to tell from the file. `progress` hears the share done
 * (0 to 1). Fails with an ImportFileError whose message is meant for the user.
 */
export function parseFile(text: string, extension: string, order?: DateOrder, progress?: (share: number) => void): ParsedFile {
  const half = (from: number) => (share: number) => progress?.(from + share / 2)
  if (extension === 'json') return { format: 'json', entries: readJson(text, half(0.5)) }
  if (extension !== 'csv') throw new ImportFileError('Unsupported file format. Please use .csv or .json files.')
  const records = csvRecords(text, half(0))
  if (records.length < 2) throw new ImportFileError('CSV file is empty or has no data rows.')
  const header = records[0].map((c) => c.trim().toLowerCase())
  const data = records.slice(1)
  const format = detectCsvFormat(header)
  switch (format) {
    case 'csv-toggl':
      return { format, entries: readTrackerCsv(header, data, togglRules, half(0.5)) }
    case 'csv-clockify': {
      const rules = clockifyRules(order ?? detectDateOrder(dateCells(header, data)))
      return { format, entries: readTrackerCsv(header, data, rules, half(0.5)) }
    }
    default:
      return { format, entries: readGenericCsv(header, data, half(0.5)) }
  }
}
