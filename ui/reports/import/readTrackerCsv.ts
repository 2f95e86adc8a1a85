// The detailed CSV exports of Toggl Track and Clockify: one row per entry with its date and time of day in
// separate columns. Rows whose cells are all empty are dropped; the rest are numbered from 2.
import { columnReader, isBlankRecord, sharedValues, splitList, type Cell } from './columns'
import { utcText } from './dateTimes'
import { finishEntry, NO_LINKS } from './entry'
import type { ImportEntry } from './types'

export interface TrackerRules {
  tagSeparators: RegExp
  /** The instant of a date cell and a time cell, or null when unreadable. */
  readDateTime(date: string, time: string): number | null
  /** The start's message when its cells are missing or unreadable, or null when it was read. */
  startError(date: string, time: string, ms: number | null): string | null
}

interface Row {
  startMs: number | null
  endMs: number | null
  /** Without the row's name; null when there are none. */
  problems: string[] | null
}

function times(rules: TrackerRules, startDate: string, startTime: string, endDate: string, endTime: string): Row {
  let problems: string[] | null = null
  const startMs = startDate !== '' && startTime !== '' ? rules.readDateTime(startDate, startTime) : null
  const startError = rules.startError(startDate, startTime, startMs)
  if (startError) problems = [startError]
  let endMs: number | null = null
  let endError: string | null = null
  // an end with one of its two cells empty is no end
  if (endDate !== '' && endTime !== '') {
    endMs = rules.readDateTime(endDate, endTime)
    if (endMs === null) endError = 'Invalid end date/time'
    else if (startMs !== null && endMs <= startMs) endError = 'End time must be after start time'
  } else {
    // without an end the row would be a running timer, which is not imported
    endError = 'Missing end date/time'
  }
  if (endError) (problems ??= []).push(endError)
  return { startMs, endMs, problems }
}

/** Reads data records one after the other; a blank one gives null and takes no row number. */
export function trackerCsvReader(header: string[], rules: TrackerRules): (record: string[]) => ImportEntry | null {
  const col = columnReader(header)
  const c: Record<string, Cell> = {
    description: col('description'),
    project: col('project'),
    task: col('task'),
    tags: col('tags'),
    billable: col('billable'),
    startDate: col('start date'),
    startTime: col('start time'),
    endDate: col('end date'),
    endTime: col('end time'),
  }
  const tagList = sharedValues((cell) => splitList(cell, rules.tagSeparators))
  const projectName = sharedValues((cell) => cell || null)
  let row = 1
  return (r) => {
    if (isBlankRecord(r)) return null
    row++
    const task = c.task(r)
    const text = c.description(r)
    const t = times(rules, c.startDate(r), c.startTime(r), c.endDate(r), c.endTime(r))
    return finishEntry(
      row,
      {
        description: task && text ? `${task} - ${text}` : task || text,
        projectName: projectName(c.project(r)),
        tagNames: tagList(c.tags(r)),
        billable: c.billable(r).toLowerCase() === 'yes',
        startTime: t.startMs === null ? '' : utcText(t.startMs),
        endTime: t.endMs === null ? null : utcText(t.endMs),
        startMs: t.startMs,
        endMs: t.endMs,
        links: NO_LINKS,
      },
      t.problems,
    )
  }
}
