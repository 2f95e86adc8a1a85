// The distinct names of a file's entries (valid or not), in order of first appearance.
import type { ImportEntry } from './types'

function distinct(entries: ImportEntry[], namesOf: (e: ImportEntry) => Iterable<string>): string[] {
  const seen = new Set<string>()
  for (const e of entries) for (const n of namesOf(e)) seen.add(n)
  return [...seen]
}

export const projectNamesOf = (entries: ImportEntry[]) => distinct(entries, (e) => (e.projectName === null ? [] : [e.projectName]))
export const tagNamesOf = (entries: ImportEntry[]) => distinct(entries, (e) => e.tagNames)
/** Integration instances the entries' links name. */
export const instanceIdsOf = (entries: ImportEntry[]) => distinct(entries, (e) => e.links.map((l) => l.instanceId))
