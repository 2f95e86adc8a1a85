// The state of an Overview tab: figures reloaded whenever the tab's record changes. A failed load is
// kept as `failed` (the tab offers a retry) rather than shown as zero time or no entries.
import { computed, ref, watch, type Ref } from 'vue'
import { useSessionStore } from '../core/stores/session'
import { earnedText } from './listColumns'
import { emptyFigures, loadFigures, type Scope } from './overview'

export interface FigureSources<T> {
  /** what to count; none means all zero, with no request. Throws when it cannot tell. */
  scopes: (item: T) => Promise<Scope[]>
}

export function useOverviewFigures<T>(item: Ref<T | null>, sources: FigureSources<T>) {
  const session = useSessionStore()
  const figures = ref(emptyFigures())
  const loading = ref(true)
  const failed = ref(false)
  let seq = 0

  async function load(): Promise<void> {
    const record = item.value
    if (!record) return
    const mine = ++seq
    loading.value = true
    try {
      const scopes = await sources.scopes(record)
      const next = scopes.length ? await loadFigures(scopes, session.user?.id) : emptyFigures()
      if (mine !== seq) return
      figures.value = next
      failed.value = false
    } catch {
      if (mine === seq) failed.value = true
    } finally {
      if (mine === seq) loading.value = false
    }
  }

  watch(item, load, { immediate: true })

  return { figures, loading, failed, reload: load, earned: computed(() => earnedText(figures.value.earnings)) }
}
