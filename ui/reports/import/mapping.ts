// What each project and tag name of the file becomes: an existing one of the same name, a new one, or none.
import { projectNamesOf, tagNamesOf } from './names'
import type { ImportEntry, ImportMapping } from './types'

export interface NamedRecord {
  id: string
  name: string
}

/** Case does not tell names apart, accents do: ACME is Acme, Acmé is not. */
export function sameName(a: string, b: string): boolean {
  return a.localeCompare(b, undefined, { sensitivity: 'accent' }) === 0
}

/** Each name matched to the first record of the same name, or to be created. */
export function mapNames(names: string[], existing: NamedRecord[]): ImportMapping[] {
  return names.map((importName) => {
    const found = existing.find((r) => sameName(r.name, importName))
    return found
      ? { importName, action: 'match', matchedId: found.id, matchedName: found.name }
      : { importName, action: 'create' }
  })
}

export function mapProjects(entries: ImportEntry[], projects: NamedRecord[]): ImportMapping[] {
  return mapNames(projectNamesOf(entries), projects)
}

export function mapTags(entries: ImportEntry[], tags: NamedRecord[]): ImportMapping[] {
  return mapNames(tagNamesOf(entries), tags)
}

/** The value of a mapping's choice: "create", "skip", or "match:" and the id of the chosen record. */
export type MappingChoice = string

const MATCH = 'match:'

export function choiceOf(m: ImportMapping): MappingChoice {
  return m.action === 'match' ? MATCH + (m.matchedId ?? '') : m.action
}

export interface ChoiceOption {
  label: string
  value: MappingChoice
}

/** "Create new", then the skip choice, then every existing record by name. */
export function choiceOptions(existing: NamedRecord[], skipLabel: string): ChoiceOption[] {
  return [
    { label: 'Create new', value: 'create' },
    { label: skipLabel, value: 'skip' },
    ...existing.map((r) => ({ label: r.name, value: MATCH + r.id })),
  ]
}

/** Replaces the mapping of `importName` with the choice; other mappings stay as they are. */
export function choose(mappings: ImportMapping[], importName: string, choice: MappingChoice, existing: NamedRecord[]): ImportMapping[] {
  let next: ImportMapping | null = null
  if (choice === 'create' || choice === 'skip') next = { importName, action: choice }
  else if (choice.startsWith(MATCH)) {
    const found = existing.find((r) => r.id === choice.slice(MATCH.length))
    if (found) next = { importName, action: 'match', matchedId: found.id, matchedName: found.name }
  }
  const replacement = next
  return replacement ? mappings.map((m) => (m.importName === importName ? replacement : m)) : mappings
}

/** How an entry's project will arrive: the matched project, a new one, or none. */
export function projectBadge(projectName: string | null, byName: Map<string, ImportMapping>): string | null {
  if (projectName === null) return null
  const m = byName.get(projectName)
  if (!m || m.action === 'skip') return 'No project'
  return m.action === 'match' ? (m.matchedName ?? projectName) : `${projectName} (new)`
}
