// The state of an Overview tab: figures reloaded whenever the tab's record changes; on a failed request
// the recent list empties and the other figures keep what they showed.
import { computed, ref, watch, type Ref } from 'vue'
import type { CurrencyTotal } from '../core/records'
import { useSessionStore } from '../core/stores/session'
import { earnedText } from './listColumns'
import { emptyFigures, loadFigures, type Scope } from './overview'

export interface FigureSources<T> {
  /** what to count; none means all zero, with no entry request */
  scopes: (item: T) => Promise<Scope[]>
  earnings?: (item: T) => Promise<CurrencyTotal[]>
}

export function useOverviewFigures<T>(item: Ref<T | null>, sources: FigureSources<T>) {
  const session = useSessionStore()
  const figures = ref(emptyFigures())
  const earnings = ref<CurrencyTotal[]>([])
  const loading = ref(true)

  watch(
    item,
    async (record) => {
      if (!record) return
      loading.value = true
      try {
        const scopes = await sources.scopes(record)
        if (!scopes.length) {
          figures.value = emptyFigures()
          earnings.value = []
          return
        }
        figures.value = await loadFigures(scopes, session.user?.id)
        if (sources.earnings) earnings.value = await sources.earnings(record)
      } catch {
        figures.value = { ...figures.value, recent: [] }
      } finally {
        loading.value = false
      }
    },
    { immediate: true },
  )

  return { figures, loading, earned: computed(() => earnedText(earnings.value)) }
}
