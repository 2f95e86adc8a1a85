// System-wide shortcuts through the desktop host: registration and the press handler.
import { sameCombination } from './combination'
import { GLOBAL_SHORTCUT_IDS, type GlobalShortcutId } from './definitions'

export const SHORTCUT_EVENT = 'shortcut:triggered'

export interface ShortcutHost {
  register(shortcut: string): Promise<unknown>
  unregisterAll(): Promise<unknown>
}

export interface ShortcutPress {
  shortcut?: unknown
  state?: unknown
}

/**
 * Replaces the program's registrations with the given keys. Runs are queued: a run that started
 * while another was still registering would otherwise find its keys taken by the older run.
 */
export function createRegistrar(host: ShortcutHost, log: (...args: unknown[]) => void = console.error) {
  let queue: Promise<void> = Promise.resolve()

  async function replace(keys: string[]) {
    const wanted = keys.filter((k) => k.trim() !== '')
    if (wanted.length === 0) return
    await host.unregisterAll().catch(() => {})
    for (const key of wanted) {
      try {
        await host.register(key)
      } catch (err) {
        log('[global-shortcuts] Failed to register', key, err)
      }
    }
  }

  return {
    register(keys: string[]): Promise<void> {
      queue = queue.then(() => replace(keys))
      return queue
    },
    cleanup(): Promise<void> {
      queue = queue.then(() => host.unregisterAll().then(() => undefined, () => undefined))
      return queue
    },
  }
}

/** The id whose current key is the pressed combination, in definition order; null for releases and strangers. */
export function pressedShortcut(press: ShortcutPress, keyOf: (id: GlobalShortcutId) => string): GlobalShortcutId | null {
  if (press?.state !== 'Pressed' || typeof press.shortcut !== 'string') return null
  const shortcut = press.shortcut
  return GLOBAL_SHORTCUT_IDS.find((id) => sameCombination(keyOf(id), shortcut)) ?? null
}
