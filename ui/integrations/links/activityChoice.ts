// Which activity a row's link gets, and how the chosen activity keeps a tag in the row's tags: a tag
// mapped to an activity stands for it, so choosing the activity brings the tag and changing it takes
// the tag away again.
import { activityNumber } from '../store'

/** The activity of the first tag, in the given order, that the mappings tie to a usable activity. */
export function tagActivity(tagIds: string[], tagMappings: Record<string, string> | undefined): number | null {
  for (const id of tagIds) {
    const n = activityNumber(tagMappings?.[id])
    if (n !== null) return n
  }
  return null
}

export interface LinkActivityInput {
  /** the activity already chosen for the instance on this row */
  remembered: number | null | undefined
  tagIds: string[]
  tagMappings: Record<string, string> | undefined
  /** the default activity of the instance for a local project */
  defaultFor: (projectId: string | null) => number | null
  /** the local project the linked item's tracker project maps to, when it maps to one */
  itemProject: string | null
  rowProject: string | null
}

/** The activity sent with a new link: the remembered one, else a tag's, else the project's default. */
export function linkActivity(input: LinkActivityInput): number | null {
  if (input.remembered != null) return input.remembered
  return tagActivity(input.tagIds, input.tagMappings) ?? input.defaultFor(input.itemProject ?? input.rowProject)
}

/** The first existing tag that the mappings tie to this activity. */
export function mappedTag(
  activityId: number,
  tagMappings: Record<string, string> | undefined,
  tagExists: (tagId: string) => boolean,
): string | null {
  const wanted = String(activityId)
  for (const [tagId, activity] of Object.entries(tagMappings ?? {})) {
    if (activity === wanted && tagExists(tagId)) return tagId
  }
  return null
}

export interface TagCouplingInput {
  activityId: number | null
  tagMappings: Record<string, string> | undefined
  tagExists: (tagId: string) => boolean
  autoTag: string | null
  tagIds: string[]
}

export interface TagCoupling {
  tagIds: string[]
  autoTag: string | null
  /** an activity was chosen that no existing tag stands for */
  unmapped: boolean
  changed: boolean
}

/** The tags after an activity choice: the previous auto-tag gives way to the tag of the new activity. */
export function coupleActivityTag(input: TagCouplingInput): TagCoupling {
  const { activityId, autoTag, tagIds } = input
  const tag = activityId === null ? null : mappedTag(activityId, input.tagMappings, input.tagExists)
  if (tag !== null && tag === autoTag && tagIds.includes(tag)) return { tagIds, autoTag, unmapped: false, changed: false }
  let next = autoTag ? tagIds.filter((t) => t !== autoTag) : tagIds
  if (tag !== null && !next.includes(tag)) next = [...next, tag]
  const changed = next.length !== tagIds.length || next.some((t, i) => t !== tagIds[i])
  return { tagIds: next, autoTag: tag, unmapped: activityId !== null && tag === null, changed }
}
