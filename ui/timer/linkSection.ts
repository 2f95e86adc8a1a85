// What the timer bar needs from the issue-link section that sits under it. Until integrations exist
// the section has nothing pending and every operation is a no-op; the real section replaces this.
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

export const noLinkSection: TimerLinkSection = {
  pendingLinkCount: () => 0,
  hasPendingLinks: () => false,
  applyPendingLinks: async () => {},
  clearPendingState: () => {},
  applyFromSuggestion: () => {},
  beginEntryAdoption: () => {},
  endEntryAdoption: () => {},
  syncActivityIdsFromEntry: () => {},
  snapshotActivityIds: () => null,
  restoreActivityIds: () => {},
  preLoadActivities: async () => {},
}
