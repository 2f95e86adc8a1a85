// The detailed CSV exports of Toggl Track and Clockify: one row per entry with its date and time of day in
// separate columns. Rows whose cells are all empty are dropped; the rest are numbered from 2.
import { columnReader, isBlankRecord, splitList, type Cell } from './columns'
import { utcText } from './dateTimes'
import { finishEntry, NO_LINKS, rowPrefix } from './entry'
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
  errors: string[]
}

function times(prefix: string, rules: TrackerRules, cells: Record<'startDate' | 'startTime' | 'endDate' | 'endTime', string>): Row {
  const errors: string[] = []
  const filled = cells.startDate !== '' && cells.startTime !== ''
  const startMs = filled ? rules.readDateTime(cells.startDate, cells.startTime) : null
  const startError = rules.startError(cells.startDate, cells.startTime, startMs)
  if (startError) errors.push(prefix + startError)
  let endMs: number | null = null
  // an end with one of its two cells empty is no end
  if (cells.endDate !== '' && cells.endTime !== '') {
    endMs = rules.readDateTime(cells.endDate, cells.endTime)
    if (endMs === null) errors.push(`${prefix}Invalid end date/time`)
    else if (startMs !== null && endMs <= startMs) errors.push(`${prefix}End time must be after start time`)
  } else {
    // without an end the row would be a running timer, which is not imported
    errors.push(`${prefix}Missing end date/time`)
  }
  return { startMs, endMs, errors }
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
  let row = 1
  return (r) => {
    if (isBlankRecord(r)) return null
    row++
    const task = c.task(r)
    const text = c.description(r)
    const t = times(rowPrefix(row), rules, {
      startDate: c.startDate(r),
      startTime: c.startTime(r),
      endDate: c.endDate(r),
      endTime: c.endTime(r),
    })
    return finishEntry(
      row,
      {
        description: task && text ? `${task} - ${text}` : task || text,
        projectName: c.project(r) || null,
        tagNames: splitList(c.tags(r), rules.tagSeparators),
        billable: c.billable(r).toLowerCase() === 'yes',
        startTime: t.startMs === null ? '' : utcText(t.startMs),
        endTime: t.endMs === null ? null : utcText(t.endMs),
        startMs: t.startMs,
        endMs: t.endMs,
        links: NO_LINKS,
      },
      t.errors,
    )
  }
}
