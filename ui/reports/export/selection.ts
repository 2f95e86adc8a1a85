// Which entries of the export list are picked for export. The selection is a set of entry ids; it is
// rebuilt whole whenever the list changes, so it never holds an id the list does not.

export type Selection = ReadonlySet<string>

interface HasId {
  id: string
}

export const selectAll = (list: readonly HasId[]): Selection => new Set(list.map((e) => e.id))

export function allSelected(list: readonly HasId[], selection: Selection): boolean {
  return list.length > 0 && list.every((e) => selection.has(e.id))
}

/** "Select all": clears a full selection, otherwise picks every listed entry. */
export function toggleAll(list: readonly HasId[], selection: Selection): Selection {
  return allSelected(list, selection) ? new Set() : selectAll(list)
}

export function toggleOne(selection: Selection, id: string, picked: boolean): Selection {
  const next = new Set(selection)
  if (picked) next.add(id)
  else next.delete(id)
  return next
}

/** The picked entries in the list's order. */
export function pickedEntries<T extends HasId>(list: readonly T[], selection: Selection): T[] {
  return list.filter((e) => selection.has(e.id))
}
