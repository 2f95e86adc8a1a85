// Start and end of a row of our own formats (custom CSV and JSON): kept as written, checked as ISO 8601.
import { readIsoDateTime } from './dateTimes'

export interface CheckedTimes {
  startMs: number | null
  endMs: number | null
  /** Without the row's name; null when there are none. */
  problems: string[] | null
}

/** `end` is null when the row has none; a row without an end would be a running timer, which is not imported. */
export function checkOwnTimes(start: string, end: string | null): CheckedTimes {
  const errors: string[] = []
  let startMs: number | null = null
  let endMs: number | null = null
  if (!start) errors.push(`Missing startTime`)
  else {
    startMs = readIsoDateTime(start)
    if (startMs === null) errors.push(`Invalid startTime`)
  }
  if (end === null) errors.push(`Missing endTime`)
  else {
    endMs = readIsoDateTime(end)
    if (endMs === null) errors.push(`Invalid endTime`)
    else if (startMs !== null && endMs <= startMs) errors.push(`endTime must be after startTime`)
  }
  return { startMs, endMs, problems: errors.length ? errors : null }
}
