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

export type PageItem = number | 'ellipsis'

/** All pages up to seven; beyond that the first, the last, the neighbours of the current one and ellipses between. */
export function pageItems(pages: number, current: number): PageItem[] {
  if (pages <= 7) return Array.from({ length: pages }, (_, i) => i + 1)
  const items: PageItem[] = [1]
  if (current > 3) items.push('ellipsis')
  for (let p = Math.max(2, current - 1); p <= Math.min(pages - 1, current + 1); p++) items.push(p)
  if (current < pages - 2) items.push('ellipsis')
  items.push(pages)
  return items
}

/** "<first>–<last> of <total>" for the page (1-based). */
export function rangeText(page: number, total: number, size = PAGE_SIZE): string {
  const first = (page - 1) * size + 1
  return `${first}–${Math.min(total, page * size)} of ${total}`
}
