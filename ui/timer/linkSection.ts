// What the timer bar needs from the issue-link section that sits under it (ui/integrations/timer): links
// chosen before a start are applied to the new entry, chosen activities survive the start, and copying a
// running entry into the fields is not mistaken for the user's own edits.
import type { EntrySuggestion, TimeEntry } from '../core/records'

export interface TimerLinkSection {
  pendingLinkCount(): number
  hasPendingLinks(): boolean
  applyPendingLinks(entryId: string): Promise<void>
  clearPendingState(): void
  applyFromSuggestion(suggestion: EntrySuggestion): void
  beginEntryAdoption(): void
  endEntryAdoption(): void
  syncActivityIdsFromEntry(entry: TimeEntry): void
  snapshotActivityIds(): unknown
  restoreActivityIds(snapshot: unknown): void
  preLoadActivities(): Promise<void>
}
