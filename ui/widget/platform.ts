// Whether this window may run the widget at all. The widget needs a host that can keep a small
// window on top and tell where the pointer is: macOS, and Linux on X11 (our host's platform).
import { invoke, isDesktopHost } from '../core/bridge'

const WIDGET_PLATFORMS = new Set(['macos', 'linux'])

let platform: Promise<boolean> | null = null

export function widgetSupported(): Promise<boolean> {
  if (!isDesktopHost()) return Promise.resolve(false)
  platform ??= invoke('os_platform').then(
    (name) => typeof name === 'string' && WIDGET_PLATFORMS.has(name),
    () => false,
  )
  return platform
}

/** The widget window loads the /widget route; every other page runs in the main window. */
export function isWidgetWindow(path: string = typeof location !== 'undefined' ? location.pathname : ''): boolean {
  return path === '/widget' || path.startsWith('/widget/')
}

export function resetWidgetPlatformForTests() {
  platform = null
}
