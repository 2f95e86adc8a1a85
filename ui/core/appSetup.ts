// What the app root wires up once per window: title and favicon, the host bridge for the timer,
// the timer event stream and external links inside the host.
import { computed, onBeforeUnmount, onMounted, watch, watchEffect } from 'vue'
import { useRoute } from 'vue-router'
import { getToken } from './api/client'
import { timerStreamUrl } from './api/timer'
import { invoke, isDesktopHost, listen, type Unlisten } from './bridge'
import { PRODUCT_NAME, serviceBaseUrl } from './config'
import { requestRefresh } from './revision'
import { useSessionStore } from './stores/session'
import { useTimerStore } from './stores/timer'
import { TimerStream } from './timerStream'

export function timerTitle(clock: string, entry: { description?: string | null; project?: { name?: string } | null; links?: { externalIssueKey?: string }[] } | null): string {
  const parts = [clock]
  if (entry?.description) parts.push(entry.description)
  if (entry?.project?.name) parts.push(entry.project.name)
  const key = entry?.links?.[0]?.externalIssueKey
  if (key) parts.push(key)
  return parts.join(' · ')
}

export function useWindowTitle() {
  const route = useRoute()
  const timer = useTimerStore()
  const title = computed(() => {
    if (timer.isRunning) return `${timerTitle(timer.formattedTime, timer.current)} - ${PRODUCT_NAME}`
    const view = route.meta.title
    return view ? `${view} - ${PRODUCT_NAME}` : PRODUCT_NAME
  })
  watchEffect(() => {
    document.title = title.value
  })
}

const FAVICONS = ['favicon-96x96.png', 'favicon.svg', 'favicon.ico', 'apple-touch-icon.png']

export function useRunningFavicon() {
  const timer = useTimerStore()
  watch(
    () => timer.isRunning,
    (running) => {
      const prefix = running ? '/active/' : '/'
      for (const link of Array.from(document.querySelectorAll<HTMLLinkElement>('link[data-favicon]'))) {
        const file = FAVICONS.find((f) => link.dataset.favicon === f)
        if (file) link.href = prefix + file
      }
    },
    { immediate: true },
  )
}

export function useHostTimerBridge() {
  if (!isDesktopHost()) return
  const timer = useTimerStore()
  watch(
    () => timer.isRunning,
    (active) => void invoke('set_timer_active', { active }).catch(() => {}),
    { immediate: true },
  )
  let unlisten: Unlisten | null = null
  let disposed = false
  onMounted(async () => {
    try {
      await invoke('set_sync_config', { baseUrl: serviceBaseUrl(), token: await getToken() })
    } catch {
      // the host keeps its previous configuration
    }
    const off = await listen('timer:remote-change', () => void timer.fetchCurrent()).catch(() => null)
    if (disposed) off?.()
    else unlisten = off
  })
  onBeforeUnmount(() => {
    disposed = true
    unlisten?.()
  })
}

export function useTimerStream() {
  const session = useSessionStore()
  const timer = useTimerStore()
  const stream = new TimerStream({
    open: (url, withCredentials) => new EventSource(url, { withCredentials }),
    url: timerStreamUrl,
    inHost: isDesktopHost,
    getToken,
    signedIn: () => !!session.user,
    fetchCurrent: () => timer.fetchCurrent(),
    refreshEntries: requestRefresh,
  })
  watch(
    () => session.user?.id ?? null,
    (id, old) => {
      if (id && id !== old) {
        if (old) stream.signedOut()
        stream.signedIn()
        void timer.fetchCurrent()
      } else if (!id && old) {
        stream.signedOut()
        timer.forget()
      }
    },
    { immediate: true },
  )
  const wake = () => stream.wake()
  const onVisible = () => {
    if (document.visibilityState === 'visible') wake()
  }
  onMounted(() => {
    window.addEventListener('focus', wake)
    window.addEventListener('online', wake)
    document.addEventListener('visibilitychange', onVisible)
  })
  onBeforeUnmount(() => {
    window.removeEventListener('focus', wake)
    window.removeEventListener('online', wake)
    document.removeEventListener('visibilitychange', onVisible)
    stream.signedOut()
  })
}

export function useExternalLinks() {
  if (!isDesktopHost()) return
  const onClick = (ev: MouseEvent) => {
    const a = (ev.target as Element | null)?.closest?.('a[href]') as HTMLAnchorElement | null
    if (!a || !/^https?:\/\//i.test(a.getAttribute('href') ?? '')) return
    ev.preventDefault()
    void invoke('open_url', { url: a.href }).catch(() => {})
  }
  onMounted(() => document.addEventListener('click', onClick, true))
  onBeforeUnmount(() => document.removeEventListener('click', onClick, true))
}
