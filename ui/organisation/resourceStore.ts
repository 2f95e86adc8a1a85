// The list-store pattern shared by projects, clients and tags: replaced on fetch, patched in place by
// create, update and remove, and refetched when the active workspace changes.
import { ref, type Ref } from 'vue'
import type { ResourceApi } from '../core/api/resource'
import { onWorkspaceSwitch } from '../core/stores/workspace'

export interface Named {
  id: string
  name: string
}

export function byName<T extends Named>(a: T, b: T): number {
  return a.name.localeCompare(b.name, undefined, { sensitivity: 'base' }) || a.name.localeCompare(b.name)
}

export function resourceList<T extends Named, W extends object>(api: ResourceApi<T, W>) {
  const items = ref<T[]>([]) as Ref<T[]>
  const loading = ref(false)
  /** The last load failed: the list is not known, which is not the same as empty. */
  const failed = ref(false)

  async function fetch(): Promise<void> {
    loading.value = true
    try {
      items.value = await api.list()
      failed.value = false
    } catch {
      // what was shown may belong to the workspace before a switch, so nothing stays
      items.value = []
      failed.value = true
    } finally {
      loading.value = false
    }
  }

  const fetchOne = (id: string) => api.get(id)

  async function create(body: W): Promise<T> {
    const created = await api.create(body)
    items.value = [...items.value, created].sort(byName)
    return created
  }

  async function update(id: string, body: Partial<W>): Promise<T> {
    const updated = await api.update(id, body)
    items.value = items.value.map((i) => (i.id === id ? updated : i))
    return updated
  }

  async function remove(id: string): Promise<void> {
    await api.remove(id)
    items.value = items.value.filter((i) => i.id !== id)
  }

  onWorkspaceSwitch(fetch)
  return { items, loading, failed, fetch, fetchOne, create, update, remove }
}
