// One change on the Tag Mappings tab. The map is keyed by tag id across all the user's workspaces while the
// tab lists only the active workspace's tags, so a change touches its own tag and keeps every other.
export function withTagMapping(map: Readonly<Record<string, string>>, tagId: string, activityId: string): Record<string, string> {
  const next = { ...map }
  if (activityId) next[tagId] = activityId
  else delete next[tagId]
  return next
}
