import type { Workspace, WorkspaceMember, WorkspaceWrite } from '../records'
import { apiFetch } from './client'
import { resourceApi } from './resource'

export const workspacesApi = resourceApi<Workspace, WorkspaceWrite>('/api/workspaces')

export async function workspaceMembers(workspaceId: string): Promise<WorkspaceMember[]> {
  const list = await apiFetch<WorkspaceMember[]>(`/api/workspaces/${encodeURIComponent(workspaceId)}/members`)
  return Array.isArray(list) ? list : []
}
