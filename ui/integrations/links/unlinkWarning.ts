// An unlink is done here even when the tracker kept the time it had booked; the user must hear of that,
// or linking the same item again books the time twice.
import type { UnlinkOutcome } from '../../core/api/integrations'
import type { Notifier } from '../../core/toast'

const KEPT = 'Unlinked here, but the time booked in the tracker stays'

/** One warning per distinct text (a group row unlinks many entries, often failing alike). */
export function warnUnlinkKept(notify: Notifier, outcomes: UnlinkOutcome[]): void {
  const texts = new Set(
    outcomes.flatMap((o) => (!o.ok ? [o.error || KEPT] : o.notice ? [o.notice] : [])),
  )
  for (const text of texts) notify(text, 'warning', undefined, 'i-lucide-triangle-alert')
}
