import { defineStore } from 'pinia'
import { clientsApi } from '../core/api/clients'
import { projectsApi } from '../core/api/projects'
import { tagsApi } from '../core/api/tags'
import { resourceList } from './resourceStore'

export const useProjectStore = defineStore('projects', () => {
  const list = resourceList(projectsApi)
  return { projects: list.items, ...list }
})

export const useClientStore = defineStore('clients', () => {
  const list = resourceList(clientsApi)
  return { clients: list.items, ...list }
})

export const useTagStore = defineStore('tags', () => {
  const list = resourceList(tagsApi)
  return { tags: list.items, ...list }
})
