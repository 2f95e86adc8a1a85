// How the timer's link section picks an instance's activity and keeps the timer's tags in step with it.
import { activityNumber } from '../store'

type TagMappings = Record<string, string> | undefined

/** The activity that the first of `tagIds` with a usable mapping selects; null when none has one. */
export function tagMappedActivity(tagMappings: TagMappings, tagIds: readonly string[]): number | null {
  for (const id of tagIds) {
    const activity = activityNumber(tagMappings?.[id])
    if (activity !== null) return activity
  }
  return null
}

/**
 * The activity an instance gets without a hand choice: a mapped tag of the timer wins, then what the
 * running entry's link already carries, then the instance's default for the timer's project.
 */
export function resolveActivity(input: {
  tagMappings: TagMappings
  tagIds: readonly string[]
  linkActivityId: number | null | undefined
  defaultActivity: number | null
}): number | null {
  return tagMappedActivity(input.tagMappings, input.tagIds) ?? input.linkActivityId ?? input.defaultActivity
}

/**
 * The tag mapped to an activity. Only a tag that still exists counts: a mapping left behind by a deleted
 * tag must not hide a live tag mapped to the same activity.
 */
export function tagForActivity(tagMappings: TagMappings, activityId: number, knownTagIds: readonly string[]): string | null {
  const wanted = String(activityId)
  for (const [tagId, activity] of Object.entries(tagMappings ?? {})) {
    if (activity === wanted && knownTagIds.includes(tagId)) return tagId
  }
  return null
}

export interface CouplingInput {
  activityId: number | null
  tagMappings: TagMappings
  /** ids of the tags that exist */
  knownTagIds: readonly string[]
  /** the tag this instance's activity put among the timer's tags, if any */
  autoTag: string | null
  /** the timer's tags */
  tags: readonly string[]
}

export interface CouplingResult {
  tags: string[]
  autoTag: string | null
  changed: boolean
  /** an activity is chosen but no tag maps to it (the place to offer mapping one) */
  unmapped: boolean
}

/** The timer's tags after an instance's activity changed: its own tag in, the one it put there before out. */
export function coupleTags(input: CouplingInput): CouplingResult {
  const { activityId, autoTag, tags } = input
  const without = autoTag ? tags.filter((t) => t !== autoTag) : [...tags]
  const result = (next: string[], nextAuto: string | null, unmapped: boolean): CouplingResult => ({
    tags: next,
    autoTag: nextAuto,
    changed: next.length !== tags.length || next.some((t, i) => t !== tags[i]),
    unmapped,
  })
  if (activityId === null) return result(without, null, false)
  const mapped = tagForActivity(input.tagMappings, activityId, input.knownTagIds)
  if (!mapped) return result(without, null, true)
  if (mapped === autoTag && tags.includes(mapped)) return result([...tags], autoTag, false)
  return result(without.includes(mapped) ? without : [...without, mapped], mapped, false)
}
