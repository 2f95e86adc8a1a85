// The entry preview: which entries a filter and a search keep, and the pages they fall on.
import type { ImportEntry } from './types'

export type PreviewFilter = 'all' | 'valid' | 'errors'

export const PAGE_SIZE = 50

/** Entries of the filter whose description or project name contains the trimmed query, in any case. */
export function previewEntries(entries: ImportEntry[], filter: PreviewFilter, query: string): ImportEntry[] {
  const q = query.trim().toLowerCase()
  return entries.filter((e) => {
    if (filter === 'valid' && !e.valid) return false
    if (filter === 'errors' && e.valid) return false
    if (!q) return true
    return e.description.toLowerCase().includes(q) || (e.projectName ?? '').toLowerCase().includes(q)
  })
}
