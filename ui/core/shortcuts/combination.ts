// System-wide key combinations as text ("Shift+Alt+X", "Alt+Shift+KeyX", "ctrl+F5") and their equality.

export type Modifier = 'shift' | 'ctrl' | 'alt' | 'meta'

const MODIFIER_WORDS: Record<string, Modifier> = {
  shift: 'shift',
  control: 'ctrl',
  ctrl: 'ctrl',
  alt: 'alt',
  option: 'alt',
  opt: 'alt',
  cmd: 'meta',
  command: 'meta',
  super: 'meta',
  meta: 'meta',
  win: 'meta',
}

export function modifierOf(part: string): Modifier | null {
  return MODIFIER_WORDS[part.trim().toLowerCase()] ?? null
}

export function splitParts(text: string): string[] {
  return text
    .split('+')
    .map((p) => p.trim())
    .filter((p) => p !== '')
}

export interface Combination {
  modifiers: Modifier[] // sorted, without repeats
  key: string // "keyx", "digit5", other names lower-cased
}

function normaliseKey(part: string): string {
  const k = part.toLowerCase()
  if (/^[a-z]$/.test(k)) return `key${k}`
  if (/^[0-9]$/.test(k)) return `digit${k}`
  return k
}

export function parseCombination(text: string): Combination | null {
  const mods = new Set<Modifier>()
  let key: string | null = null
  for (const part of splitParts(text)) {
    const mod = modifierOf(part)
    if (mod) mods.add(mod)
    else key = normaliseKey(part)
  }
  if (key === null) return null
  return { modifiers: [...mods].sort(), key }
}

export function sameCombination(a: string, b: string): boolean {
  const x = parseCombination(a)
  const y = parseCombination(b)
  if (!x || !y || x.key !== y.key) return false
  return x.modifiers.length === y.modifiers.length && x.modifiers.every((m, i) => m === y.modifiers[i])
}
