// The caller's permissions in the active workspace, for views to hide or disable what the role cannot do.
import { computed, type ComputedRef } from 'vue'
import type { Role } from './records'
import { may, whyNot, type Action } from './permissions'
import { useWorkspaceStore } from './stores/workspace'

export interface Permissions {
  role: ComputedRef<Role>
  can: (action: Action) => boolean
  whyNot: (action: Action) => string | null
}

/** The caller's permissions in the active workspace; reactive through the workspace store. */
export function usePermissions(): Permissions {
  const store = useWorkspaceStore()
  const role = computed(() => store.currentRole)
  return {
    role,
    can: (action) => may(role.value, action),
    whyNot: (action) => whyNot(role.value, action),
  }
}
