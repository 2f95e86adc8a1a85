import type { Tag, TagStats, TagWrite } from '../records'
import { apiFetch } from './client'
import { resourceApi } from './resource'

export const tagsApi = resourceApi<Tag, TagWrite>('/api/tags')

/** Durations of every tag of the workspace, by tag id. */
export async function tagStats(): Promise<Record<string, TagStats>> {
  return (await apiFetch<Record<string, TagStats> | null>('/api/tags/stats')) ?? {}
}
