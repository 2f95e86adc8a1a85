// One activity cache for a whole entry list: the list provides it, every row reads from it, so each
// instance's activities are asked for once per list however many rows show them.
import { inject, provide, type InjectionKey } from 'vue'
import { useActivityCache } from '../activityCache'

type ActivityCache = ReturnType<typeof useActivityCache>
const key: InjectionKey<ActivityCache> = Symbol('entry-list-activities')

export function provideListActivityCache(): ActivityCache {
  const cache = useActivityCache()
  provide(key, cache)
  return cache
}

/** The list's cache; a row shown outside a list keeps its own. */
export function useListActivityCache(): ActivityCache {
  return inject(key, null) ?? useActivityCache()
}
