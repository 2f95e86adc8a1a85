import type { Choice } from './events'

/** The tag picker's label: none, the one tag's name, or a count. */
export function tagLabel(tagIds: readonly string[], choices: readonly Choice[]): string {
  if (tagIds.length === 0) return 'Tags'
  if (tagIds.length === 1) return choices.find((c) => c.value === tagIds[0])?.label ?? '1 tag'
  return `${tagIds.length} tags`
}
