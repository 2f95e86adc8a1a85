// The twelve shortcuts, their defaults and the persisted choice of keys.

export const SHORTCUT_SETTINGS_KEY = 'orvella-shortcut-settings'

export interface ShortcutDefinition {
  id: string
  label: string
  key: string
  global?: boolean
}

export const APP_SHORTCUT_IDS = [
  'start-stop',
  'continue',
  'continue-stop',
  'focus-description',
  'assign-project',
  'assign-tags',
  'toggle-widget',
  'show-help',
] as const
export type AppShortcutId = (typeof APP_SHORTCUT_IDS)[number]

export const GLOBAL_SHORTCUT_IDS = ['global-toggle-app', 'global-start-stop', 'global-continue', 'global-continue-stop'] as const
export type GlobalShortcutId = (typeof GLOBAL_SHORTCUT_IDS)[number]

export type ShortcutId = AppShortcutId | GlobalShortcutId

export const SHORTCUT_DEFINITIONS: readonly Readonly<ShortcutDefinition & { id: ShortcutId }>[] = [
  { id: 'start-stop', label: 'Start / stop timer', key: 's' },
  { id: 'continue', label: 'Continue last entry', key: 'c' },
  { id: 'continue-stop', label: 'Continue / stop timer', key: 'r' },
  { id: 'focus-description', label: 'Focus description', key: 'd' },
  { id: 'assign-project', label: 'Assign project', key: 'p' },
  { id: 'assign-tags', label: 'Assign tags', key: 't' },
  { id: 'toggle-widget', label: 'Toggle floating widget', key: 'w' },
  { id: 'show-help', label: 'Show shortcuts help', key: '?' },
  { id: 'global-toggle-app', label: 'Show / hide app', key: 'Shift+Alt+X', global: true },
  { id: 'global-start-stop', label: 'Start / stop timer', key: 'Shift+Alt+S', global: true },
  { id: 'global-continue', label: 'Continue last entry', key: 'Shift+Alt+C', global: true },
  { id: 'global-continue-stop', label: 'Continue / stop timer', key: 'Shift+Alt+R', global: true },
]

export function defaultKey(id: string): string {
  return SHORTCUT_DEFINITIONS.find((d) => d.id === id)?.key ?? ''
}

/** Current keys from the stored JSON text: a stored text key wins, anything else falls back to the default. */
export function readStoredKeys(raw: string | null): Record<ShortcutId, string> {
  let stored: unknown
  try {
    stored = raw ? JSON.parse(raw) : null
  } catch {
    stored = null
  }
  const map = stored && typeof stored === 'object' && !Array.isArray(stored) ? (stored as Record<string, unknown>) : {}
  const keys = {} as Record<ShortcutId, string>
  for (const d of SHORTCUT_DEFINITIONS) {
    const v = Object.prototype.hasOwnProperty.call(map, d.id) ? map[d.id] : undefined
    keys[d.id] = typeof v === 'string' ? v : d.key
  }
  return keys
}

export function writeStoredKeys(keys: Record<ShortcutId, string>): string {
  const out: Record<string, string> = {}
  for (const d of SHORTCUT_DEFINITIONS) out[d.id] = keys[d.id]
  return JSON.stringify(out)
}
