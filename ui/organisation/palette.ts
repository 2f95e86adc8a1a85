export const PROJECT_PALETTE = [
  '#10b981', '#3b82f6', '#8b5cf6', '#f59e0b', '#ef4444', '#ec4899',
  '#06b6d4', '#f97316', '#6366f1', '#84cc16', '#14b8a6', '#64748b',
]
export const CLIENT_PALETTE = [
  '#f59e0b', '#3b82f6', '#8b5cf6', '#10b981', '#ef4444', '#ec4899',
  '#06b6d4', '#f97316', '#6366f1', '#84cc16', '#14b8a6', '#64748b',
]
// What a screen reader says for a swatch: a person names a colour, not its code.
const COLOR_NAMES: Record<string, string> = {
  '#10b981': 'Emerald', '#3b82f6': 'Blue', '#8b5cf6': 'Violet', '#f59e0b': 'Amber', '#ef4444': 'Red', '#ec4899': 'Pink',
  '#06b6d4': 'Cyan', '#f97316': 'Orange', '#6366f1': 'Indigo', '#84cc16': 'Lime', '#14b8a6': 'Teal', '#64748b': 'Slate',
}
export function colorName(hex: string): string {
  return COLOR_NAMES[hex.toLowerCase()] ?? hex
}

/**
 * The colour a new project, tag or client takes: the first of the palette least used by the colours the
 * workspace's items of that kind already have, so that neighbours in a chart differ. The service colours
 * what an import creates in the same order. Colours off the palette count for nothing; case is ignored.
 */
export function nextColour(existing: readonly string[], palette: readonly string[] = PROJECT_PALETTE): string {
  const uses = palette.map(() => 0)
  for (const colour of existing) {
    const i = palette.indexOf((colour ?? '').toLowerCase())
    if (i >= 0) uses[i]++
  }
  return palette[uses.indexOf(Math.min(...uses))]
}

export const CURRENCY_OPTIONS = [
  { label: 'CZK (Kč)', value: 'CZK' },
  { label: 'USD ($)', value: 'USD' },
  { label: 'EUR (€)', value: 'EUR' },
] as const

export const HEX_COLOR = /^#[0-9a-fA-F]{6}$/

export function initial(name: string, fallback: string): string {
  return name.trim().charAt(0).toUpperCase() || fallback
}
