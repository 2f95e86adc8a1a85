// Which system the keys are shown for, and which window this UI root lives in.
import { ref } from 'vue'
import { invoke, isDesktopHost } from '../bridge'

const mac = ref(false)
let asked = false

/** True on macOS: the host's answer inside the host, the browser's own report outside. */
export function useIsMac() {
  if (!asked) {
    asked = true
    if (isDesktopHost()) {
      void invoke('os_platform')
        .then((p) => (mac.value = p === 'macos'))
        .catch(() => {})
    } else if (typeof navigator !== 'undefined') {
      mac.value = /mac/i.test(navigator.platform || navigator.userAgent || '')
    }
  }
  return mac
}

/**
 * The host window this UI root runs in. The host loads the widget window at /widget and the main
 * window anywhere else, and names neither to the page, so the first address decides.
 */
const firstPath = typeof location === 'undefined' ? '/' : location.pathname
export function hostWindowLabel(): 'main' | 'widget' | null {
  if (!isDesktopHost()) return null
  return firstPath === '/widget' || firstPath.startsWith('/widget/') ? 'widget' : 'main'
}
