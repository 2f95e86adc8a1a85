// The timer bar's handle on its link section. The section's code loads once the integration list shows a
// tracker that links issues, so users without one never download it; until then the bar sees a section
// with nothing chosen, which is what the section itself holds while no tracker is connected.
import { effectScope, shallowRef, watch } from 'vue'
import type { Notifier } from '../../core/toast'
import type { TimerLinkSection } from '../../timer/linkSection'
import { useIntegrationStore } from '../store'
import type { TimerLinkSectionState } from './useTimerLinkSection'

export function useLazyTimerLinkSection(notify: Notifier) {
  const store = useIntegrationStore()
  // Created in the bar's setup, so the section's watchers end with the bar however late they start.
  const scope = effectScope()
  const state = shallowRef<TimerLinkSectionState | null>(null)
  let loading: Promise<void> | null = null

  function load(): Promise<void> {
    loading ??= import('./useTimerLinkSection').then(({ useTimerLinkSection }) => {
      if (scope.active) state.value = scope.run(() => useTimerLinkSection(notify)) ?? null
    })
    return loading
  }
  const wanted = () => store.enabledWithIssueSearch.length > 0
  // A failed load rejects here, where Vue reports it like any view's chunk that failed to load.
  watch(
    wanted,
    async (yes) => {
      if (yes) await load()
    },
    { immediate: true },
  )

  const section: TimerLinkSection = {
    pendingLinkCount: () => state.value?.pendingLinkCount() ?? 0,
    hasPendingLinks: () => state.value?.hasPendingLinks() ?? false,
    applyPendingLinks: async (entryId) => state.value?.applyPendingLinks(entryId),
    clearPendingState: () => state.value?.clearPendingState(),
    applyFromSuggestion: (suggestion) => state.value?.applyFromSuggestion(suggestion),
    beginEntryAdoption: () => state.value?.beginEntryAdoption(),
    endEntryAdoption: () => state.value?.endEntryAdoption(),
    syncActivityIdsFromEntry: (entry) => state.value?.syncActivityIdsFromEntry(entry),
    snapshotActivityIds: () => state.value?.snapshotActivityIds() ?? null,
    restoreActivityIds: (snapshot) => state.value?.restoreActivityIds(snapshot),
    async preLoadActivities() {
      if (wanted()) await load()
      await state.value?.preLoadActivities()
    },
  }
  return { section, state }
}
