// The default activities of an instance as the tab edits them: the fallback, the active workspace's entry
// and one entry per project. Other workspaces' entries are kept as stored.
import type { ActivityMappings } from '../../core/api/integrations'

export interface DefaultActivityState {
  fallback: string
  workspace: string
  projects: Record<string, string>
}

export function defaultActivityState(m: ActivityMappings | undefined, workspaceId: string | null): DefaultActivityState {
  return {
    fallback: m?.default ?? '',
    workspace: (workspaceId && m?.workspaces?.[workspaceId]) || '',
    projects: { ...(m?.projects ?? {}) },
  }
}

export function activityMappingsPayload(
  state: DefaultActivityState,
  stored: ActivityMappings | undefined,
  workspaceId: string | null,
): ActivityMappings {
  const workspaces = { ...(stored?.workspaces ?? {}) }
  if (workspaceId) {
    delete workspaces[workspaceId]
    if (state.workspace) workspaces[workspaceId] = state.workspace
  }
  return { ...(state.fallback ? { default: state.fallback } : {}), workspaces, projects: { ...state.projects } }
}
