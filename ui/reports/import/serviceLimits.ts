// What the service refuses in a row beyond unreadable times: the import is stored whole or not at all, so a
// row it would refuse is marked here, listed with its message and left out, instead of failing the rest.
import type { ImportLink } from './types'

const MAX_DESCRIPTION = 2000
const MAX_TAGS = 100
const LINK_TEXT_LIMITS: [keyof ImportLink, number][] = [
  ['integrationId', 100],
  ['instanceId', 100],
  ['externalIssueId', 255],
  ['externalIssueKey', 255],
  ['externalIssueTitle', 1000],
  ['externalIssueUrl', 2048],
  ['externalProjectName', 255],
]

/** Characters as the service counts them: code points, not UTF-16 units. */
function codePoints(text: string): number {
  let n = 0
  for (let i = 0; i < text.length; i++) {
    const c = text.charCodeAt(i)
    if (c < 0xdc00 || c > 0xdfff) n++
  }
  return n
}

const longerThan = (text: string, max: number) => text.length > max && codePoints(text) > max

const NONE: string[] = []

/** The problems of a row, without the row's name. */
export function limitErrors(row: { description: string; tagNames: string[]; links: ImportLink[] }): string[] {
  if (row.description.length <= MAX_DESCRIPTION && row.tagNames.length <= MAX_TAGS && !row.links.length) return NONE
  const errors: string[] = []
  if (longerThan(row.description, MAX_DESCRIPTION)) errors.push(`Description must be at most ${MAX_DESCRIPTION} characters`)
  if (row.tagNames.length > MAX_TAGS)
    errors.push(`an entry can have at most ${MAX_TAGS} tags; this one names ${row.tagNames.length}`)
  const instances = new Set<string>()
  for (const link of row.links) {
    for (const [field, max] of LINK_TEXT_LIMITS) {
      const value = link[field]
      if (typeof value === 'string' && longerThan(value, max))
        errors.push(`link field '${field}' must be at most ${max} characters`)
    }
    // the entry list opens this address, so only web addresses are kept
    if (link.externalIssueUrl && !/^https?:\/\//i.test(link.externalIssueUrl))
      errors.push(`link field 'externalIssueUrl' must be an http or https address`)
    if (instances.has(link.instanceId))
      errors.push(`an entry can have one link per integration instance; "${link.instanceId}" appears twice`)
    instances.add(link.instanceId)
  }
  return errors
}
