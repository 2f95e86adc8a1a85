// The five calls every listed resource of a workspace answers (projects, clients, tags, workspaces).
import { apiFetch } from './client'

export interface ResourceApi<T, W> {
  list(): Promise<T[]>
  get(id: string): Promise<T>
  create(body: W): Promise<T>
  update(id: string, body: Partial<W>): Promise<T>
  remove(id: string): Promise<void>
}

export function resourceApi<T, W extends object>(path: string): ResourceApi<T, W> {
  const url = (id: string) => `${path}/${encodeURIComponent(id)}`
  return {
    list: async () => {
      const list = await apiFetch<T[]>(path)
      return Array.isArray(list) ? list : []
    },
    get: (id) => apiFetch<T>(url(id)),
    create: (body) => apiFetch<T>(path, { method: 'POST', body }),
    update: (id, body) => apiFetch<T>(url(id), { method: 'PUT', body }),
    remove: async (id) => {
      await apiFetch(url(id), { method: 'DELETE' })
    },
  }
}
