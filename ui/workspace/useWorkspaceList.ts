// A list of the active workspace (members, invitations, rates): loaded when the tab opens, again when the
// workspace changes and after each change. A failed load is kept as `failed`, not shown as an empty list.
import { ref, watch, type Ref } from 'vue'
import { useWorkspaceStore } from '../core/stores/workspace'

export function useWorkspaceList<T>(load: (workspaceId: string) => Promise<T[]>) {
  const store = useWorkspaceStore()
  const items = ref([]) as Ref<T[]>
  const loading = ref(false)
  const failed = ref(false)
  let seq = 0

  async function reload(): Promise<void> {
    const id = store.activeWorkspace?.id
    if (!id) return
    const mine = ++seq
    loading.value = true
    try {
      const list = await load(id)
      if (mine !== seq) return
      items.value = list
      failed.value = false
    } catch {
      if (mine !== seq) return
      items.value = []
      failed.value = true
    } finally {
      if (mine === seq) loading.value = false
    }
  }

  watch(() => store.activeWorkspace?.id, reload, { immediate: true })
  return { items, loading, failed, reload }
}
