// Whether a chosen file may be read at all; the answer is the message to show, or null.
import { extensionOf } from './parseFile'

export const MAX_FILE_BYTES = 10 * 1024 * 1024

export function fileProblem(file: { name: string; size: number }): string | null {
  const ext = extensionOf(file.name)
  if (ext !== 'csv' && ext !== 'json') return 'Please select a .csv or .json file.'
  if (file.size > MAX_FILE_BYTES) return 'File is too large. Maximum size is 10 MB.'
  return null
}
