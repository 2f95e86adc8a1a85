// Start and end of a row of our own formats (custom CSV and JSON): kept as written, checked as ISO 8601.
import { readIsoDateTime } from './dateTimes'

export interface CheckedTimes {
  startMs: number | null
  endMs: number | null
  errors: string[]
}

/** `end` is null when the row has none; a row without an end would be a running timer, which is not imported. */
export function checkOwnTimes(prefix: string, start: string, end: string | null): CheckedTimes {
  const errors: string[] = []
  let startMs: number | null = null
  let endMs: number | null = null
  if (!start) errors.push(`${prefix}Missing startTime`)
  else {
    startMs = readIsoDateTime(start)
    if (startMs === null) errors.push(`${prefix}Invalid startTime`)
  }
  if (end === null) errors.push(`${prefix}Missing endTime`)
  else {
    endMs = readIsoDateTime(end)
    if (endMs === null) errors.push(`${prefix}Invalid endTime`)
    else if (startMs !== null && endMs <= startMs) errors.push(`${prefix}endTime must be after startTime`)
  }
  return { startMs, endMs, errors }
}
