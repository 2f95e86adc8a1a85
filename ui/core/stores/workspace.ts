// The user's workspaces and which one is active; the active id travels on every request.
import { defineStore } from 'pinia'
import { computed, ref } from 'vue'
import { workspacesApi } from '../api/workspaces'
import { removeMember } from '../api/members'
import { activeWorkspaceId } from '../activeWorkspaceId'
import type { Role, Workspace, WorkspaceWrite } from '../records'
import { useFeatureFlagsStore } from './flags'
import { may } from '../permissions'
import { useSessionStore } from './session'

// Stores of other subsystems (projects, clients, tags, integrations) register how they reload, so a
// switch refreshes them without this store knowing them.
const switchReloaders = new Set<() => Promise<unknown>>()

export function onWorkspaceSwitch(reload: () => Promise<unknown>): void {
  switchReloaders.add(reload)
}

/** Which workspace becomes active once the list arrives. */
export function chooseActiveWorkspace(list: Workspace[], activeId: string | null): string | null {
  const personal = list.find((w) => w.personal)
  if (!activeId) return personal?.id ?? null
  if (!list.some((w) => w.id === activeId)) return personal?.id ?? activeId
  return activeId
}

export function canManage(role: Role): boolean {
  return may(role, 'editResources')
}

export const useWorkspaceStore = defineStore('workspaces', () => {
  const workspaces = ref<Workspace[]>([])
  const loading = ref(false)
  const activeId = activeWorkspaceId

  const activeWorkspace = computed(() => workspaces.value.find((w) => w.id === activeId.value) ?? null)
  const isPersonalWorkspace = computed(() => activeWorkspace.value?.personal ?? true)
  const currentRole = computed<Role>(() => activeWorkspace.value?.role ?? 'owner')
  const canManageMembers = computed(() => canManage(currentRole.value))
  const canEditResources = computed(() => canManage(currentRole.value))

  async function fetchWorkspaces(): Promise<void> {
    loading.value = true
    try {
      workspaces.value = await workspacesApi.list()
      activeId.value = chooseActiveWorkspace(workspaces.value, activeId.value)
    } catch {
      workspaces.value = []
    } finally {
      loading.value = false
    }
  }

  async function switchWorkspace(id: string): Promise<void> {
    if (id === activeId.value) return
    activeId.value = id
    const flags = useFeatureFlagsStore()
    await Promise.all([...[...switchReloaders].map((r) => r()), flags.fetchFlags()])
  }

  async function createWorkspace(body: WorkspaceWrite): Promise<Workspace> {
    const ws = await workspacesApi.create(body)
    await fetchWorkspaces()
    return ws
  }

  async function updateWorkspace(id: string, body: Partial<WorkspaceWrite>): Promise<Workspace> {
    const ws = await workspacesApi.update(id, body)
    await fetchWorkspaces()
    return ws
  }

  // A workspace the user no longer has: when it was the active one, switch to the personal workspace first,
  // so that every store reloads there rather than asking the one that is gone.
  async function forget(id: string): Promise<void> {
    const personal = workspaces.value.find((w) => w.personal)
    if (activeId.value === id && personal) await switchWorkspace(personal.id)
    await fetchWorkspaces()
  }

  async function deleteWorkspace(id: string): Promise<void> {
    await workspacesApi.remove(id)
    await forget(id)
  }

  /** Removes the signed-in user from a team workspace (the owner cannot: the service refuses). */
  async function leaveWorkspace(id: string): Promise<void> {
    const me = useSessionStore().user?.id
    if (!me) throw new Error('Not signed in')
    await removeMember(id, me)
    await forget(id)
  }

  return {
    workspaces, loading, activeId, activeWorkspace, isPersonalWorkspace, currentRole,
    canManageMembers, canEditResources, fetchWorkspaces, switchWorkspace, createWorkspace,
    updateWorkspace, deleteWorkspace, leaveWorkspace,
  }
})
