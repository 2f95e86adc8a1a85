// A view's activities per instance: fetched once and answered from memory for as long as the view lives,
// so a list of rows asks the tracker once per instance, not once per row.
import { reactive } from 'vue'
import { integrationsApi, type TrackerActivity } from '../core/api/integrations'

export function useActivityCache() {
  const lists = reactive(new Map<string, TrackerActivity[]>())
  const pending = new Map<string, Promise<TrackerActivity[]>>()

  /** The instance's activities; a failed load is not kept, so the next call asks again. */
  function fetchActivities(instanceId: string): Promise<TrackerActivity[]> {
    const known = lists.get(instanceId)
    if (known) return Promise.resolve(known)
    let load = pending.get(instanceId)
    if (!load) {
      load = integrationsApi
        .activities(instanceId)
        .then((list) => {
          lists.set(instanceId, list)
          return list
        })
        .finally(() => pending.delete(instanceId))
      pending.set(instanceId, load)
    }
    return load
  }

  return { lists, fetchActivities, loaded: (instanceId: string) => lists.has(instanceId) }
}
