// What a key press captured on the shortcuts page becomes. null: not taken, keep listening.

export interface CapturedPress {
  key: string
  code: string
  ctrlKey: boolean
  altKey: boolean
  shiftKey: boolean
  metaKey: boolean
}

const MODIFIER_KEYS = new Set(['Shift', 'Alt', 'Control', 'Meta'])

/** An in-window key: one character in lower case, any longer key by its name. */
export function captureAppKey(e: Pick<CapturedPress, 'key'>): string | null {
  if (!e.key || MODIFIER_KEYS.has(e.key)) return null
  return [...e.key].length === 1 ? e.key.toLowerCase() : e.key
}

/** A system-wide combination: the held modifiers in a fixed order, then the key's physical code. */
export function captureGlobalKey(e: CapturedPress): string | null {
  if (!e.key || MODIFIER_KEYS.has(e.key) || !e.code) return null
  const mods = [e.ctrlKey && 'Ctrl', e.altKey && 'Alt', e.shiftKey && 'Shift', e.metaKey && 'Cmd'].filter((m): m is string => !!m)
  return mods.length ? [...mods, e.code].join('+') : null
}
