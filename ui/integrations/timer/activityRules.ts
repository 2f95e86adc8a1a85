// Which activity the timer's link section gives an instance when the user has not chosen one by hand.
import { tagActivity } from '../links/activityChoice'

/**
 * A mapped tag of the timer wins, then what the running entry's link already carries, then the
 * instance's default for the timer's project.
 */
export function resolveActivity(input: {
  tagMappings: Record<string, string> | undefined
  tagIds: string[]
  linkActivityId: number | null | undefined
  defaultActivity: number | null
}): number | null {
  return tagActivity(input.tagIds, input.tagMappings) ?? input.linkActivityId ?? input.defaultActivity
}
