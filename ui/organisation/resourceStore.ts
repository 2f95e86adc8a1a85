// The list-store pattern shared by projects, clients and tags: replaced on fetch, patched in place by
// create, update and remove, and refetched when the active workspace changes.
import { ref, type Ref } from 'vue'
import { apiFetch } from '../core/api'
import { onWorkspaceSwitch } from '../core/stores/workspace'

export interface Named {
  id: string
  name: string
}

export function byName<T extends Named>(a: T, b: T): number {
  return a.name.localeCompare(b.name, undefined, { sensitivity: 'base' }) || a.name.localeCompare(b.name)
}

export function resourceList<T extends Named, W extends object>(path: string) {
  const items = ref<T[]>([]) as Ref<T[]>
  const loading = ref(false)
  const url = (id: string) => `${path}/${encodeURIComponent(id)}`

  async function fetch(): Promise<void> {
    loading.value = true
    try {
      const list = await apiFetch<T[]>(path)
      items.value = Array.isArray(list) ? list : []
    } catch {
      items.value = []
    } finally {
      loading.value = false
    }
  }

  const fetchOne = (id: string) => apiFetch<T>(url(id))

  async function create(body: W): Promise<T> {
    const created = await apiFetch<T>(path, { method: 'POST', body })
    items.value = [...items.value, created].sort(byName)
    return created
  }

  async function update(id: string, body: Partial<W>): Promise<T> {
    const updated = await apiFetch<T>(url(id), { method: 'PUT', body })
    items.value = items.value.map((i) => (i.id === id ? updated : i))
    return updated
  }

  async function remove(id: string): Promise<void> {
    await apiFetch(url(id), { method: 'DELETE' })
    items.value = items.value.filter((i) => i.id !== id)
  }

  onWorkspaceSwitch(fetch)
  return { items, loading, fetch, fetchOne, create, update, remove }
}
