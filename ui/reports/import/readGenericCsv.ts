// Custom CSV: the columns our own export writes (description, project, tags, billable, startTime, endTime).
import { columnReader, hasColumn, sharedValues, splitList } from './columns'
import { finishEntry, NO_LINKS } from './entry'
import { unguardCsvText } from '../export/exportFiles'
import { checkOwnTimes } from './ownTimes'
import { ImportFileError, type ImportEntry } from './types'

/** Reads data records one after the other; blank lines are rows too, each an entry with its error. */
export function genericCsvReader(header: string[]): (record: string[]) => ImportEntry {
  if (!hasColumn(header, 'starttime', 'start_time')) throw new ImportFileError('CSV must have a "startTime" column.')
  const col = columnReader(header)
  const description = col('description')
  const project = col('project')
  const tags = col('tags')
  const billable = col('billable')
  const start = col('starttime', 'start_time')
  const end = col('endtime', 'end_time')
  const tagList = sharedValues((cell) => splitList(cell, /;/))
  const projectName = sharedValues((cell) => cell || null)
  let row = 1
  return (r) => {
    row++
    const startTime = start(r)
    const endTime = end(r) || null
    const times = checkOwnTimes(startTime, endTime)
    const flag = billable(r)
    return finishEntry(
      row,
      {
        description: unguardCsvText(description(r)),
        projectName: projectName(unguardCsvText(project(r))),
        tagNames: tagList(unguardCsvText(tags(r))),
        billable: flag === '' || flag.toLowerCase() !== 'false',
        startTime,
        endTime,
        startMs: times.startMs,
        endMs: times.endMs,
        links: NO_LINKS,
      },
      times.problems,
    )
  }
}
