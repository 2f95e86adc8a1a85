// The link to an analytics session recording that a bug report carries, and the commands the analytics
// service is told when a report is sent. The service itself is loaded elsewhere, with consent.
import { readCookie } from '../cookies'

const idPart = (value: string | null) => (value ?? '').split(/[|^]/)[0] ?? ''

/** The session player's address for this visitor, or null without the project id or the two cookies. */
export function recordingUrl(projectId: string, read: (name: string) => string | null = readCookie): string | null {
  if (!projectId) return null
  const userId = idPart(read('_clck'))
  const sessionId = idPart(read('_clsk'))
  if (!userId || !sessionId) return null
  return `https://clarity.microsoft.com/player/${encodeURIComponent(projectId)}/${encodeURIComponent(userId)}/${encodeURIComponent(sessionId)}`
}

type AnalyticsCommand = (...args: string[]) => void

/** Marks the visitor's session as one with a bug report, when the analytics service is loaded. */
export function markBugReportSession(): void {
  const analytics = (globalThis as { clarity?: AnalyticsCommand }).clarity
  if (typeof analytics !== 'function') return
  try {
    analytics('set', 'bug-report', 'true')
    analytics('event', 'bug-report')
    analytics('upgrade', 'bug-report')
  } catch {
    // analytics never stands in the way of the report
  }
}
