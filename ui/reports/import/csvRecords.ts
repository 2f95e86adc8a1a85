// Splitting CSV text into records of fields. Commas separate fields; CR, LF or CRLF end a record; a quoted
// field keeps its commas and line breaks, and two quotes in it stand for one. A blank line is a record with
// one empty field; a final line break adds no record.
import Papa from 'papaparse'

const CHUNK = 512 * 1024

/**
 * Hands the records over in batches as the text is read, so that a large file's records need not all be
 * kept at once. `progress` hears the share of the text read so far (0 to 1).
 */
export function eachCsvBatch(text: string, onBatch: (records: string[][]) => void, progress?: (share: number) => void): void {
  const body = text.charCodeAt(0) === 0xfeff ? text.slice(1) : text
  let read = 0
  // The tokenizer closes a text that ends in a line break with one more, empty record: each batch's last
  // record waits for the next batch, and at the end an empty one is dropped.
  let held: string[] | null = null
  Papa.parse<string[]>(body, {
    // never guessed: a file of semicolons is one column, not another layout
    delimiter: ',',
    quoteChar: '"',
    escapeChar: '"',
    skipEmptyLines: false,
    chunkSize: CHUNK,
    // a string is read in chunks too, and synchronously: every chunk has come in when parse returns
    chunk: (results: Papa.ParseResult<string[]>) => {
      const data = results.data
      if (data.length) {
        if (held) data.unshift(held)
        held = data.pop() ?? null
        if (data.length) onBatch(data)
      }
      read = Math.min(body.length, read + CHUNK)
      progress?.(body.length ? read / body.length : 1)
    },
    complete: () => {},
  })
  const last = held as string[] | null
  if (last && !(last.length === 1 && last[0] === '')) onBatch([last])
}

export function csvRecords(text: string): string[][] {
  const records: string[][] = []
  eachCsvBatch(text, (batch) => {
    for (const r of batch) records.push(r)
  })
  return records
}
