// The CSV and JSON files of exported time entries, built in the page. The JSON file is what the import
// reads most fully; the CSV file can be imported back as a custom CSV.
import { downloadBlob } from '../../core/download'
import type { TimeEntry } from '../../core/records'

export const CSV_FILE_NAME = 'time-entries.csv'
export const JSON_FILE_NAME = 'time-entries.json'
export const CSV_MEDIA_TYPE = 'text/csv;charset=utf-8;'
export const JSON_MEDIA_TYPE = 'application/json'

const CSV_HEADER = ['description', 'project', 'tags', 'billable', 'startTime', 'endTime', 'duration', 'issues']

/** Seconds from start to end, rounded to the nearest second; null while the entry runs. The stored
 *  `duration` is not read: the file's times and duration must agree. */
export function exportDurationSeconds(entry: Pick<TimeEntry, 'startTime' | 'endTime'>): number | null {
  if (!entry.endTime) return null
  return Math.round((Date.parse(entry.endTime) - Date.parse(entry.startTime)) / 1000)
}

// A spreadsheet runs a cell that starts like this as a formula; a leading quote makes it plain text.
const FORMULA_START = /^[=+\-@\t\r]/

/** A text cell: neutralised when it would run as a formula, then quoted when it holds a comma, a double
 *  quote or a line feed (a carriage return alone is written as it is). */
export function csvTextCell(text: string): string {
  const safe = FORMULA_START.test(text) ? `'${text}` : text
  return /[",\n]/.test(safe) ? `"${safe.replace(/"/g, '""')}"` : safe
}

/** The text a guarded cell stood for: what reads our own CSV back drops the quote the guard added. */
export function unguardCsvText(cell: string): string {
  return cell.startsWith("'") && FORMULA_START.test(cell.slice(1)) ? cell.slice(1) : cell
}

const tagNames = (e: TimeEntry) => (e.timeEntryTags ?? []).map((t) => t.tag.name ?? '')
const billable = (e: TimeEntry) => e.billable ?? false

function csvLine(e: TimeEntry): string {
  const duration = exportDurationSeconds(e)
  return [
    csvTextCell(e.description ?? ''),
    csvTextCell(e.project?.name ?? ''),
    csvTextCell(tagNames(e).join('; ')),
    String(billable(e)),
    e.startTime,
    e.endTime ?? '',
    duration === null ? '' : String(duration),
    csvTextCell((e.links ?? []).map((l) => l.externalIssueKey).join('; ')),
  ].join(',')
}

/** Header and one line per entry, LF between lines, none after the last. */
export function buildCsv(entries: readonly TimeEntry[]): string {
  return [CSV_HEADER.join(','), ...entries.map(csvLine)].join('\n')
}

export function buildJson(entries: readonly TimeEntry[]): string {
  const records = entries.map((e) => ({
    description: e.description ?? '',
    project: e.project?.name ?? null,
    tags: tagNames(e),
    billable: billable(e),
    startTime: e.startTime,
    endTime: e.endTime ?? null,
    duration: exportDurationSeconds(e),
    // Every member is written, so a reader finds the same shape whatever the service left out.
    links: (e.links ?? []).map((l) => ({
      integrationId: l.integrationId ?? null,
      instanceId: l.instanceId ?? null,
      externalIssueId: l.externalIssueId,
      externalIssueKey: l.externalIssueKey,
      externalIssueTitle: l.externalIssueTitle ?? null,
      externalIssueUrl: l.externalIssueUrl ?? null,
      externalProjectName: l.externalProjectName || null,
      activityId: l.activityId ?? null,
    })),
  }))
  return JSON.stringify(records, null, 2)
}

// A Blob of a string is UTF-8 without a byte-order mark.
export const csvBlob = (entries: readonly TimeEntry[]) => new Blob([buildCsv(entries)], { type: CSV_MEDIA_TYPE })
export const jsonBlob = (entries: readonly TimeEntry[]) => new Blob([buildJson(entries)], { type: JSON_MEDIA_TYPE })

/** Downloads the entries as CSV; nothing happens for an empty list. */
export function exportCsv(entries: readonly TimeEntry[], fileName = CSV_FILE_NAME): void {
  if (entries.length) downloadBlob(csvBlob(entries), fileName)
}

/** Downloads the entries as JSON; nothing happens for an empty list. */
export function exportJson(entries: readonly TimeEntry[], fileName = JSON_FILE_NAME): void {
  if (entries.length) downloadBlob(jsonBlob(entries), fileName)
}
