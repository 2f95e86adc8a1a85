// The import request: the valid entries in file order and every mapping, also those only invalid rows use.
import type { ImportEntryWrite, ImportMappingWrite, ImportRequest } from '../../core/api/imports'
import type { ImportEntry, ImportMapping } from './types'

function mappingsObject(mappings: ImportMapping[]): Record<string, ImportMappingWrite> {
  // a name such as "__proto__" must become a member, not the object's prototype
  const out = Object.create(null) as Record<string, ImportMappingWrite>
  for (const m of mappings) out[m.importName] = m.action === 'match' ? { action: 'match', matchedId: m.matchedId ?? '' } : { action: m.action }
  return out
}

function entryWrite(e: ImportEntry): ImportEntryWrite {
  const w: ImportEntryWrite = {
    description: e.description,
    billable: e.billable,
    startTime: e.startTime,
    endTime: e.endTime,
    projectName: e.projectName,
    tagNames: e.tagNames,
  }
  if (e.links.length) w.links = e.links
  return w
}

export function importRequest(entries: ImportEntry[], projects: ImportMapping[], tags: ImportMapping[]): ImportRequest {
  return {
    entries: entries.filter((e) => e.valid).map(entryWrite),
    projectMappings: mappingsObject(projects),
    tagMappings: mappingsObject(tags),
  }
}

/**
 * The service names a refused row by its place among the entries sent ("Row 3: …"); the user counts rows of
 * the file, so the message is told in those.
 */
export function inFileRows(message: string, entries: ImportEntry[]): string {
  const m = /^Row (\d+): /.exec(message)
  if (!m) return message
  const sent = entries.filter((e) => e.valid)
  const entry = sent[Number(m[1]) - 1]
  return entry ? `Row ${entry.row}: ${message.slice(m[0].length)}` : message
}
