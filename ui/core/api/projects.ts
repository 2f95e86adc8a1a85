import type { Project, ProjectStats, ProjectWrite } from '../records'
import { apiFetch } from './client'
import { resourceApi } from './resource'

export const projectsApi = resourceApi<Project, ProjectWrite>('/api/projects')

/** Durations and earnings of every project of the workspace, by project id; one member's when given. */
export async function projectStats(memberId?: string | null): Promise<Record<string, ProjectStats>> {
  const query = memberId ? { memberId } : undefined
  return (await apiFetch<Record<string, ProjectStats> | null>('/api/projects/stats', { query })) ?? {}
}
