// The automatic update checks of the desktop app's main window: one when the app is ready, then every six
// hours, and one when the window comes back into view after six hours or more without a check.
import { onBeforeUnmount, onMounted } from 'vue'
import { useToast } from '@nuxt/ui/composables'
import { isDesktopHost } from '../bridge'

export const UPDATE_INTERVAL_MS = 360 * 60 * 1000

/** The schedule itself, free of Vue: `start` once, `stop` when the app goes. */
export function updateSchedule(check: () => void, now: () => number = Date.now) {
  let lastCheck = 0
  let timer: ReturnType<typeof setInterval> | undefined
  const run = () => {
    lastCheck = now()
    check()
  }
  const onVisible = () => {
    if (document.visibilityState !== 'visible') return
    if (now() - lastCheck < UPDATE_INTERVAL_MS) return
    run()
  }
  return {
    start() {
      run()
      timer = setInterval(run, UPDATE_INTERVAL_MS)
      document.addEventListener('visibilitychange', onVisible)
    },
    stop() {
      clearInterval(timer)
      document.removeEventListener('visibilitychange', onVisible)
    },
  }
}

/** Wired once by the app root; only inside the desktop host, and never in the widget window. */
export function useUpdateChecks() {
  if (!isDesktopHost() || window.location.pathname.startsWith('/widget')) return
  const toast = useToast()
  // The check itself loads after the first page: nothing of it is needed to show the app.
  const updates = import('./updateCheck').then((m) => (m.useUpdateToaster(toast), m))
  const schedule = updateSchedule(() => void updates.then((m) => m.checkForUpdate({ silent: true })))
  onMounted(() => schedule.start())
  onBeforeUnmount(() => schedule.stop())
}
