// Splitting CSV text into records of fields. Commas separate fields; CR, LF or CRLF end a record; a quoted
// field keeps its commas and line breaks, and two quotes in it stand for one. A blank line is a record with
// one empty field; a final line break adds no record.
import Papa from 'papaparse'

const CHUNK = 512 * 1024

/** `onProgress` hears the share of the text read so far (0 to 1). */
export function csvRecords(text: string, onProgress?: (share: number) => void): string[][] {
  const body = text.charCodeAt(0) === 0xfeff ? text.slice(1) : text
  const records: string[][] = []
  let read = 0
  Papa.parse<string[]>(body, {
    // never guessed: a file of semicolons is one column, not another layout
    delimiter: ',',
    quoteChar: '"',
    escapeChar: '"',
    skipEmptyLines: false,
    chunkSize: CHUNK,
    // a string is read in chunks too, and synchronously: every chunk has come in when parse returns
    chunk: (results: Papa.ParseResult<string[]>) => {
      for (const r of results.data) records.push(r)
      read = Math.min(body.length, read + CHUNK)
      onProgress?.(body.length ? read / body.length : 1)
    },
    complete: () => {},
  })
  // The tokenizer closes a text that ends in a line break with one more, empty record.
  const last = records[records.length - 1]
  if (last && last.length === 1 && last[0] === '') records.pop()
  return records
}
