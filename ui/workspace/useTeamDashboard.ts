// The team page's data: fetched when the workspace changes, and again every few seconds while the page is
// open and shown, so that timers other members start or stop appear without a reload. The event stream
// carries only the signed-in user's own timer, hence the polling. A failed fetch keeps the last figures.
import { onBeforeUnmount, onMounted, ref, shallowRef, watch } from 'vue'
import { emptyTeamDashboard, teamDashboard, type TeamDashboard } from '../core/api/team'
import { useWorkspaceStore } from '../core/stores/workspace'

export const TEAM_REFRESH_MS = 5_000

export function useTeamDashboard() {
  const store = useWorkspaceStore()
  const data = shallowRef<TeamDashboard>(emptyTeamDashboard())
  const loading = ref(false)
  /** the last fetch failed; the figures shown are older */
  const stale = ref(false)
  let seq = 0
  let timer: ReturnType<typeof setInterval> | null = null

  async function load({ quiet = false } = {}): Promise<void> {
    const ws = store.activeWorkspace
    if (!ws || ws.personal) return
    const mine = ++seq
    if (!quiet) loading.value = true
    try {
      const next = await teamDashboard(ws.id)
      if (mine !== seq) return
      data.value = next
      stale.value = false
    } catch {
      if (mine === seq) stale.value = true
    } finally {
      if (mine === seq) loading.value = false
    }
  }

  watch(() => store.activeWorkspace?.id, (id, was) => {
    if (id === was) return
    data.value = emptyTeamDashboard()
    void load()
  }, { immediate: true })

  const onVisible = () => {
    if (document.visibilityState === 'visible') void load({ quiet: true })
  }
  onMounted(() => {
    timer = setInterval(() => {
      if (document.visibilityState === 'visible') void load({ quiet: true })
    }, TEAM_REFRESH_MS)
    document.addEventListener('visibilitychange', onVisible)
  })
  onBeforeUnmount(() => {
    if (timer) clearInterval(timer)
    document.removeEventListener('visibilitychange', onVisible)
  })

  return { data, loading, stale, reload: load }
}
