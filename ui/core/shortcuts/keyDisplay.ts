// How a key text is shown on key chips.
import { modifierOf, splitParts, type Modifier } from './combination'

const NAMES: Record<Modifier, string> = { shift: 'Shift', ctrl: 'Ctrl', alt: 'Alt', meta: 'Win' }
const MAC_SYMBOLS: Record<Modifier, string> = { shift: '⇧', ctrl: '⌃', alt: '⌥', meta: '⌘' }

export interface KeyChip {
  text: string
  modifier: boolean
}

export function keyChips(keyText: string, mac = false): KeyChip[] {
  return splitParts(keyText).map((part) => {
    const mod = modifierOf(part)
    if (mod) return { text: (mac ? MAC_SYMBOLS : NAMES)[mod], modifier: true }
    const code = /^(?:key([a-z])|digit([0-9]))$/i.exec(part)
    if (code) return { text: (code[1] ?? code[2]).toUpperCase(), modifier: false }
    if (/^\p{L}$/u.test(part)) return { text: part.toUpperCase(), modifier: false }
    return { text: part, modifier: false }
  })
}

/** One chip's text for the settings page. */
export function keyLabel(keyText: string, mac = false): string {
  return keyChips(keyText, mac)
    .map((c) => c.text)
    .join(mac ? ' ' : ' + ')
}
