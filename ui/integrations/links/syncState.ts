// Where a link's time stands with the tracker: a recorded push error wins over an earlier success.
import type { TimeEntryLink } from '../../core/records'

export type SyncState = 'failed' | 'synced' | 'waiting'

export function syncState(link: Pick<TimeEntryLink, 'pushError' | 'pushedAt'>): SyncState {
  if (link.pushError) return 'failed'
  if (link.pushedAt) return 'synced'
  return 'waiting'
}

export interface SyncMark {
  icon: string
  /** text colour class */
  color: string
  hover: string
}

export function syncMark(link: Pick<TimeEntryLink, 'pushError' | 'pushedAt'>): SyncMark {
  switch (syncState(link)) {
    case 'failed':
      return { icon: 'i-lucide-triangle-alert', color: 'text-warning', hover: `Not synced to the integration: ${link.pushError}` }
    case 'synced':
      return { icon: 'i-lucide-check', color: 'text-success', hover: 'Synced' }
    default:
      return { icon: 'i-lucide-clock', color: 'text-muted', hover: 'Not synced yet' }
  }
}
