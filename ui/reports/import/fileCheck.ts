// Whether a chosen file may be read at all; the answer is the message to show, or null.
export const MAX_FILE_BYTES = 10 * 1024 * 1024

/** The text after the last dot, lower-cased; empty when the name has no dot. */
export function extensionOf(fileName: string): string {
  const dot = fileName.lastIndexOf('.')
  return dot < 0 ? '' : fileName.slice(dot + 1).toLowerCase()
}

export function fileProblem(file: { name: string; size: number }): string | null {
  const ext = extensionOf(file.name)
  if (ext !== 'csv' && ext !== 'json') return 'Please select a .csv or .json file.'
  if (file.size > MAX_FILE_BYTES) return 'File is too large. Maximum size is 10 MB.'
  return null
}
