import type { Project, ProjectStats, ProjectWrite } from '../records'
import { apiFetch } from './client'
import { resourceApi } from './resource'

export const projectsApi = resourceApi<Project, ProjectWrite>('/api/projects')

/** Durations and earnings of every project of the workspace, by project id. */
export async function projectStats(): Promise<Record<string, ProjectStats>> {
  return (await apiFetch<Record<string, ProjectStats> | null>('/api/projects/stats')) ?? {}
}
