// The active workspace id, shared by the workspace store (which owns it) and the API client
// (which only reads it). Initialised from the "active-workspace-id" cookie so that the id is sent
// before the workspace list has loaded.
import { ref, watch } from 'vue'
import { readCookie, writeCookie } from './cookies'

export const ACTIVE_WORKSPACE_COOKIE = 'active-workspace-id'

export const activeWorkspaceId = ref<string | null>(readCookie(ACTIVE_WORKSPACE_COOKIE) || null)

watch(activeWorkspaceId, (id) => {
  if (id) writeCookie(ACTIVE_WORKSPACE_COOKIE, id)
})
