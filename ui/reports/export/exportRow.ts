// How one entry of the export list is shown.
import { blendOver, readableOn } from '../../core/colorContrast'

/** "<h>:<mm>:<ss>", hours not padded; a running entry (no duration) shows 0:00:00. */
export function exportDurationText(seconds: number | null): string {
  const s = Math.max(0, seconds ?? 0)
  const two = (n: number) => String(n).padStart(2, '0')
  return `${Math.floor(s / 3600)}:${two(Math.floor((s % 3600) / 60))}:${two(s % 60)}`
}

// The page grounds of the light and dark themes, under the badge's tint.
const GROUND = { light: '#ffffff', dark: '#18181b' }
const TINT_ALPHA = 0x20

/** A tag badge: the tag's colour at alpha 0x20 behind text in the tag's colour, darkened or lightened only as
 *  far as it takes to stay readable. */
export function tagBadgeStyle(color: string, dark: boolean): { color: string; backgroundColor: string } {
  const tinted = blendOver(color, dark ? GROUND.dark : GROUND.light, TINT_ALPHA / 255)
  return { color: readableOn(color, tinted), backgroundColor: `${color}${TINT_ALPHA.toString(16)}` }
}
