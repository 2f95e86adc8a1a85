// Reading a CSV record's cells by column name: the first column of that name in the lower-cased header;
// a missing column, or a record too short to reach it, reads as empty text. Every cell read is trimmed.

export type Cell = (record: string[]) => string

export function columnReader(header: string[]) {
  return (...names: string[]): Cell => {
    let index = -1
    for (const n of names) {
      index = header.indexOf(n)
      if (index >= 0) break
    }
    return index < 0 ? () => '' : (record) => (record[index] ?? '').trim()
  }
}

export function hasColumn(header: string[], ...names: string[]): boolean {
  return names.some((n) => header.includes(n))
}

/** A list cell split at any of the separators, each part trimmed, empty parts dropped. */
export function splitList(cell: string, separators: RegExp): string[] {
  if (!cell) return []
  return cell
    .split(separators)
    .map((s) => s.trim())
    .filter(Boolean)
}

/** Whether every cell of a record is empty once trimmed: such records of the trackers' files are dropped. */
export function isBlankRecord(record: string[]): boolean {
  return record.every((c) => c.trim() === '')
}

/**
 * The same value for the same text: a large file repeats its project and tag cells on most rows, and one
 * copy of each (a name, or a list of tag names, which is never changed) is all its rows need.
 */
export function sharedValues<T>(make: (cell: string) => T): (cell: string) => T {
  const seen = new Map<string, T>()
  return (cell) => {
    let value = seen.get(cell)
    if (value === undefined) {
      value = make(cell)
      seen.set(cell, value)
    }
    return value
  }
}
