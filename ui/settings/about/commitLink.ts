/** The page of one commit in the source repository; null when the build names no repository. */
export function commitUrl(sourceUrl: string, commit: string): string | null {
  const base = sourceUrl.trim().replace(/\/+$/, '')
  if (!/^https?:\/\//i.test(base)) return null
  return `${base}/commit/${encodeURIComponent(commit)}`
}
