// Which instance lines of the timer's link section are open. The set outlives restarts, so what was
// stored may be from an older build, hand-edited, or name instances that were disconnected since.
const KEY = 'timer-expanded-integrations'

/** The stored ids; anything that is not a JSON array of texts counts as nothing open. */
export function parseExpanded(raw: string | null): string[] {
  if (!raw) return []
  try {
    const value: unknown = JSON.parse(raw)
    if (!Array.isArray(value)) return []
    return [...new Set(value.filter((id): id is string => typeof id === 'string' && id !== ''))]
  } catch {
    return []
  }
}

/** The ids that still name an enabled instance, and whether any had to go. */
export function pruneExpanded(ids: string[], enabledIds: string[]): { ids: string[]; dropped: boolean } {
  const kept = ids.filter((id) => enabledIds.includes(id))
  return { ids: kept, dropped: kept.length !== ids.length }
}

function storage(): Storage | null {
  try {
    return typeof localStorage === 'undefined' ? null : localStorage
  } catch {
    return null
  }
}

export function readExpanded(): string[] {
  try {
    return parseExpanded(storage()?.getItem(KEY) ?? null)
  } catch {
    return []
  }
}

export function writeExpanded(ids: string[]): void {
  try {
    storage()?.setItem(KEY, JSON.stringify(ids))
  } catch {
    // a full or blocked storage keeps the lines open for this run only
  }
}
