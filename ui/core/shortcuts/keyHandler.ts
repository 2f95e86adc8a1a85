// The in-window key handler: the G navigation prefix, the help keys and the single-key actions.
import { APP_SHORTCUT_IDS, type AppShortcutId } from './definitions'

export const G_PREFIX_TIMEOUT_MS = 1000

export const G_NAVIGATION: Readonly<Record<string, string>> = {
  t: '/',
  d: '/dashboard',
  r: '/reports',
  c: '/calendar',
  p: '/projects',
  g: '/tags',
}

export interface KeyEventLike {
  key: string
  shiftKey: boolean
  ctrlKey: boolean
  altKey: boolean
  metaKey: boolean
  preventDefault(): void
}

export interface KeyHandlerDeps {
  /** True while the focus is in a field that takes typing. */
  isTyping(): boolean
  keyOf: (id: AppShortcutId) => string
  navigate(path: string): void
  openHelp(): void
  closeHelp(): void
  run(id: AppShortcutId): void
}

/** Single-character keys to actions; a later id takes a key over from an earlier one. */
export function actionMap(keyOf: (id: AppShortcutId) => string): Map<string, AppShortcutId> {
  const map = new Map<string, AppShortcutId>()
  for (const id of APP_SHORTCUT_IDS) {
    const k = keyOf(id).toLowerCase()
    if ([...k].length === 1) map.set(k, id)
  }
  return map
}

export function createKeyHandler(deps: KeyHandlerDeps) {
  let gTimer: ReturnType<typeof setTimeout> | null = null

  function endPrefix() {
    if (gTimer) clearTimeout(gTimer)
    gTimer = null
  }

  function onKeyDown(e: KeyEventLike) {
    if (deps.isTyping()) return
    const k = (e.key ?? '').toLowerCase()
    const plain = !e.metaKey && !e.ctrlKey && !e.altKey

    if (gTimer) {
      endPrefix()
      const path = G_NAVIGATION[k]
      if (path) {
        e.preventDefault()
        deps.navigate(path)
      }
      return
    }
    if (k === 'g' && plain) {
      gTimer = setTimeout(() => (gTimer = null), G_PREFIX_TIMEOUT_MS)
      return
    }
    if (k === 'escape') {
      deps.closeHelp()
      return
    }
    if (k === '?' || (e.shiftKey && k === '/')) {
      const help = deps.keyOf('show-help').toLowerCase()
      if (help === '?' || help === '/') {
        e.preventDefault()
        deps.openHelp()
        return
      }
    }
    if (!plain) return
    const id = actionMap(deps.keyOf).get(k)
    if (!id) return
    e.preventDefault()
    deps.run(id)
  }

  return {
    onKeyDown,
    get prefixPending() {
      return gTimer !== null
    },
    dispose: endPrefix,
  }
}

/** Whether the focused element takes typing (input, text area, select, editable content). */
export function isTypingTarget(el: Element | null): boolean {
  if (!el) return false
  const tag = el.tagName
  if (tag === 'INPUT' || tag === 'TEXTAREA' || tag === 'SELECT') return true
  return (el as HTMLElement).isContentEditable === true || el.getAttribute?.('contenteditable') === 'true'
}
