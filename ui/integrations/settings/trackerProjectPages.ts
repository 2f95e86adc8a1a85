// A tracker's projects, loaded a page at a time as the list is scrolled, and from the start again once the
// search text has rested. An answer to an older search never lands in the list of a newer one.
import { watchDebounced } from '@vueuse/core'
import { computed, ref } from 'vue'
import { errorMessage } from '../../core/api/client'
import type { TrackerProjectPage } from '../../core/api/integrations'

export const PROJECT_PAGE_SIZE = 50
export const PROJECT_SEARCH_DEBOUNCE_MS = 300

export type ProjectPageLoader = (options: { offset: number; limit: number; search: string }) => Promise<TrackerProjectPage>

export function useTrackerProjectPages(load: ProjectPageLoader) {
  const projects = ref<{ id: string; name: string }[]>([])
  const total = ref(0)
  const loading = ref(false)
  const loadingFrom = ref(0)
  const answered = ref(false)
  const error = ref('')
  const search = ref('')
  let generation = 0

  async function fetchFrom(offset: number): Promise<void> {
    const gen = offset === 0 ? ++generation : generation
    loading.value = true
    loadingFrom.value = offset
    try {
      const page = await load({ offset, limit: PROJECT_PAGE_SIZE, search: search.value })
      if (gen !== generation) return
      const list = Array.isArray(page?.projects) ? page.projects : []
      projects.value = offset === 0 ? list : [...projects.value, ...list]
      // a page that brings nothing ends the list, whatever total the tracker claims
      total.value = offset > 0 && !list.length ? projects.value.length : Number(page?.total) || 0
      error.value = ''
      answered.value = true
    } catch (e) {
      if (gen !== generation) return
      error.value = errorMessage(e) ?? (e instanceof Error && e.message ? e.message : 'Failed to load projects')
      if (offset === 0) projects.value = []
    } finally {
      if (gen === generation) loading.value = false
    }
  }

  const canLoadMore = computed(() => !loading.value && !error.value && projects.value.length < total.value)
  function loadMore(): Promise<void> {
    return canLoadMore.value ? fetchFrom(projects.value.length) : Promise.resolve()
  }

  watchDebounced(search, () => void fetchFrom(0), { debounce: PROJECT_SEARCH_DEBOUNCE_MS })

  return {
    projects,
    total,
    search,
    error,
    /** Nothing has come back yet: the first load is running. */
    firstLoad: computed(() => loading.value && !answered.value),
    /** A further page is on its way. */
    loadingMore: computed(() => loading.value && loadingFrom.value > 0),
    canLoadMore,
    reload: () => fetchFrom(0),
    loadMore,
  }
}
