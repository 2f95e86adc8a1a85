// Reading a whole file into entries: the format is told by the extension and, for CSV, by the header.
import { clockifyRules, detectDateOrder } from './clockify'
import { eachCsvBatch } from './csvRecords'
import { detectCsvFormat } from './detectFormat'
import { genericCsvReader } from './readGenericCsv'
import { readJson } from './readJson'
import { trackerCsvReader } from './readTrackerCsv'
import { togglRules } from './toggl'
import { ImportFileError, type DateOrder, type ImportEntry, type ParsedFile } from './types'
import type { CsvFormat } from './detectFormat'

/** Cells of the date columns of a Clockify file, from which the date order is told. */
function* dateCells(header: string[], records: string[][]): Generator<string> {
  const columns = ['start date', 'end date'].map((n) => header.indexOf(n)).filter((i) => i >= 0)
  for (const r of records) for (const i of columns) {
    const cell = (r[i] ?? '').trim()
    if (cell) yield cell
  }
}

function readerFor(format: CsvFormat, header: string[], order: DateOrder): (record: string[]) => ImportEntry | null {
  if (format === 'csv-toggl') return trackerCsvReader(header, togglRules)
  if (format === 'csv-clockify') return trackerCsvReader(header, clockifyRules(order))
  return genericCsvReader(header)
}

/**
 * `order`: how D/M/YYYY dates are read, or undefined to tell from the file. `progress` hears the share done
 * (0 to 1). Fails with an ImportFileError whose message is meant for the user.
 */
export function parseFile(text: string, extension: string, order?: DateOrder, progress?: (share: number) => void): ParsedFile {
  if (extension === 'json') return { format: 'json', entries: readJson(text, progress) }
  if (extension !== 'csv') throw new ImportFileError('Unsupported file format. Please use .csv or .json files.')
  let header: string[] | null = null
  let format: CsvFormat = 'csv-generic'
  let read: ((record: string[]) => ImportEntry | null) | null = null
  // a Clockify file's date order is told by all its dates, so its records wait until every one is in
  const waiting: string[][] = []
  let dataRecords = 0
  const entries: ImportEntry[] = []
  eachCsvBatch(
    text,
    (records) => {
      let from = 0
      if (!header) {
        header = records[0].map((c) => c.trim().toLowerCase())
        format = detectCsvFormat(header)
        from = 1
      }
      if (from === records.length) return
      // made at the first data record: a file without any is empty before its header is judged
      if (!dataRecords && (format !== 'csv-clockify' || order)) read = readerFor(format, header, order ?? 'dmy')
      dataRecords += records.length - from
      for (let i = from; i < records.length; i++) {
        if (!read) waiting.push(records[i])
        else {
          const entry = read(records[i])
          if (entry) entries.push(entry)
        }
      }
    },
    progress,
  )
  if (!header || !dataRecords) throw new ImportFileError('CSV file is empty or has no data rows.')
  if (!read) {
    const reader = readerFor(format, header, detectDateOrder(dateCells(header, waiting)))
    for (const r of waiting) {
      const entry = reader(r)
      if (entry) entries.push(entry)
    }
  }
  return { format, entries }
}
