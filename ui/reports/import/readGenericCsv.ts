// Custom CSV: the columns our own export writes (description, project, tags, billable, startTime, endTime).
import { columnReader, hasColumn, splitList } from './columns'
import { finishEntry, rowPrefix, rowProgress } from './entry'
import { checkOwnTimes } from './ownTimes'
import { ImportFileError, type ImportEntry } from './types'

export function readGenericCsv(header: string[], records: string[][], progress?: (share: number) => void): ImportEntry[] {
  if (!hasColumn(header, 'starttime', 'start_time')) throw new ImportFileError('CSV must have a "startTime" column.')
  const col = columnReader(header)
  const description = col('description')
  const project = col('project')
  const tags = col('tags')
  const billable = col('billable')
  const start = col('starttime', 'start_time')
  const end = col('endtime', 'end_time')
  const tick = rowProgress(records.length, progress)
  // blank lines are rows too: each becomes an entry with its error
  return records.map((r, i) => {
    tick(i)
    const row = i + 2
    const startTime = start(r)
    const endTime = end(r) || null
    const times = checkOwnTimes(rowPrefix(row), startTime, endTime)
    const flag = billable(r)
    return finishEntry(
      row,
      {
        description: description(r),
        projectName: project(r) || null,
        tagNames: splitList(tags(r), /;/),
        billable: flag === '' || flag.toLowerCase() !== 'false',
        startTime,
        endTime,
        startMs: times.startMs,
        endMs: times.endMs,
        links: [],
      },
      times.errors,
    )
  })
}
