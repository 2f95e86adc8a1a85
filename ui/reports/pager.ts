// Paging of the export list and the import preview: 50 entries a page, and which page numbers the pager offers.

export const EXPORT_PAGE_SIZE = 50

export const ELLIPSIS = '…'
export type PagerItem = number | typeof ELLIPSIS

export function pageCount(listed: number, size = EXPORT_PAGE_SIZE): number {
  return Math.max(1, Math.ceil(listed / size))
}

/** Every page up to seven; beyond that the first, the last, the current one with a neighbour on each side,
 *  and an ellipsis where pages are left out. */
export function pageNumbers(pages: number, current: number): PagerItem[] {
  if (pages <= 7) return Array.from({ length: pages }, (_, i) => i + 1)
  const items: PagerItem[] = [1]
  if (current > 3) items.push(ELLIPSIS)
  for (let p = Math.max(2, current - 1); p <= Math.min(pages - 1, current + 1); p++) items.push(p)
  if (current < pages - 2) items.push(ELLIPSIS)
  items.push(pages)
  return items
}

/** 1-based positions of the first and last entry on the page. */
export function pageRange(page: number, listed: number, size = EXPORT_PAGE_SIZE): { first: number; last: number } {
  const first = Math.min(listed, (page - 1) * size + 1)
  return { first, last: Math.min(listed, page * size) }
}
