import { defineStore } from 'pinia'
import { apiFetch } from '../core/api'
import type { Client, Currency, Project, ProjectStats, Tag, TagStats } from '../core/records'
import { resourceList } from './resourceStore'

export interface ProjectWrite {
  name: string
  color: string
  description: string | null
  currency: Currency
  clientId: string | null
}

export interface ClientWrite {
  name: string
  color: string
  description: string | null
  currency: Currency
}

export interface TagWrite {
  name: string
  color: string
}

export const useProjectStore = defineStore('projects', () => {
  const list = resourceList<Project, ProjectWrite>('/api/projects')
  return { projects: list.items, ...list }
})

export const useClientStore = defineStore('clients', () => {
  const list = resourceList<Client, ClientWrite>('/api/clients')
  return { clients: list.items, ...list }
})

export const useTagStore = defineStore('tags', () => {
  const list = resourceList<Tag, TagWrite>('/api/tags')
  return { tags: list.items, ...list }
})

export async function fetchProjectStats(): Promise<Record<string, ProjectStats>> {
  try {
    return (await apiFetch<Record<string, ProjectStats>>('/api/projects/stats')) ?? {}
  } catch {
    return {}
  }
}

export async function fetchTagStats(): Promise<Record<string, TagStats>> {
  try {
    return (await apiFetch<Record<string, TagStats>>('/api/tags/stats')) ?? {}
  } catch {
    return {}
  }
}
