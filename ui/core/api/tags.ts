import type { Tag, TagStats, TagWrite } from '../records'
import { apiFetch } from './client'
import { resourceApi } from './resource'

export const tagsApi = resourceApi<Tag, TagWrite>('/api/tags')

/** Durations of every tag of the workspace, by tag id; one member's when given. */
export async function tagStats(memberId?: string | null): Promise<Record<string, TagStats>> {
  const query = memberId ? { memberId } : undefined
  return (await apiFetch<Record<string, TagStats> | null>('/api/tags/stats', { query })) ?? {}
}
