// A list row's handle on its link state. The linking code loads for the first row that shows links or can
// make them (a tracker that links issues is connected), so the lists of other users never download it.
import { computed, effectScope, shallowRef, watch } from 'vue'
import { useNotify, type Notifier } from '../../core/toast'
import { useIntegrationStore } from '../store'
import { useListActivityCache } from './listActivityCache'
import type { RowLinkHost, RowLinks } from './useRowLinks'

/** What a row's link state takes from the row's component; it is injected, so read during setup. */
export interface RowLinkContext {
  cache: ReturnType<typeof useListActivityCache>
  notify: Notifier
}

export function rowLinkContext(): RowLinkContext {
  return { cache: useListActivityCache(), notify: useNotify() }
}

/** The row's link state once loaded; null while the row has nothing to link or show. */
export function useLazyRowLinks(host: RowLinkHost) {
  const store = useIntegrationStore()
  const context = rowLinkContext()
  // Created in the row's setup, so the state's watchers end with the row however late they start.
  const scope = effectScope()
  const links = shallowRef<RowLinks | null>(null)
  let loading: Promise<void> | null = null

  const wanted = computed(() => store.enabledWithIssueSearch.length > 0 || !!host.entries()[0]?.links?.length)
  // A failed load rejects here, where Vue reports it like any view's chunk that failed to load.
  watch(
    wanted,
    async (yes) => {
      if (!yes) return
      loading ??= import('./useRowLinks').then(({ useRowLinks }) => {
        if (scope.active) links.value = scope.run(() => useRowLinks(host, context)) ?? null
      })
      await loading
    },
    { immediate: true },
  )
  return links
}
