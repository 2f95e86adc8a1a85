// Moving a keyboard highlight through a list of results: wraps at both ends, and from no highlight
// either direction lands on the first result.
export function nextHighlight(current: number, count: number, step: 1 | -1): number {
  if (count <= 0) return -1
  if (current < 0 || current >= count) return 0
  return (current + step + count) % count
}
