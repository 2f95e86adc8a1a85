// Dated hourly rates at the four levels: workspace, client, project, and tags within a client or project.
import { apiFetch } from './client'

export interface Rate {
  id: string
  /** minor units of the currency per hour: 15000 is 150.00 */
  rate: number
  /** YYYY-MM-DD */
  effectiveFrom: string
  tagId?: string
}

export interface RateWrite {
  rate: number
  effectiveFrom: string
}

/** The calls of one history: list, add, delete. */
export interface RateHistoryApi {
  list: () => Promise<Rate[]>
  add: (body: RateWrite) => Promise<void>
  remove: (rateId: string) => Promise<void>
}

export interface TagRateApi {
  list: () => Promise<Rate[]>
  add: (tagId: string, body: RateWrite) => Promise<void>
  remove: (rateId: string) => Promise<void>
}

function history(path: string): RateHistoryApi {
  return {
    list: async () => {
      const list = await apiFetch<Rate[]>(path)
      return Array.isArray(list) ? list : []
    },
    add: async (body) => {
      await apiFetch(path, { method: 'POST', body })
    },
    remove: async (rateId) => {
      await apiFetch(`${path}/${encodeURIComponent(rateId)}`, { method: 'DELETE' })
    },
  }
}

function tagHistory(path: string): TagRateApi {
  const h = history(path)
  return { list: h.list, remove: h.remove, add: async (tagId, body) => void (await apiFetch(path, { method: 'POST', body: { tagId, ...body } })) }
}

const one = (kind: 'projects' | 'clients', id: string) => `/api/${kind}/${encodeURIComponent(id)}`

export const projectRates = (projectId: string) => history(`${one('projects', projectId)}/rate`)
export const projectTagRates = (projectId: string) => tagHistory(`${one('projects', projectId)}/rates`)
export const clientRates = (clientId: string) => history(`${one('clients', clientId)}/rate`)
export const clientTagRates = (clientId: string) => tagHistory(`${one('clients', clientId)}/rates`)
export const workspaceRates = (workspaceId: string) => history(`/api/workspaces/${encodeURIComponent(workspaceId)}/rates`)
