// The fill and text of a calendar block or chip. A planned one is the colour at 60 % over the page, blended
// here rather than by CSS opacity so the text stays solid; a fill too weak for its text is darkened or
// lightened just as far as AA contrast needs.
import { blendOver, contrastRatio, readableOn } from '../core/colorContrast'
import { isLightColor } from '../core/format'

export const NO_PROJECT_COLOR = '#94a3b8'
const GROUND = { light: '#ffffff', dark: '#18181b' }
const PLANNED_OPACITY = 0.6

export interface BlockColors {
  backgroundColor: string
  color: string
  borderColor: string
}

export function blockColors(color: string | null | undefined, planned: boolean, dark: boolean): BlockColors {
  const base = color && /^#[0-9a-f]{6}$/i.test(color) ? color : NO_PROJECT_COLOR
  const fill = planned ? blendOver(base, dark ? GROUND.dark : GROUND.light, PLANNED_OPACITY) : base
  const text = isLightColor(fill) ? '#000000' : '#ffffff'
  const backgroundColor = contrastRatio(text, fill) >= 4.5 ? fill : readableOn(fill, text)
  return { backgroundColor, color: text, borderColor: isLightColor(base) ? '#334155' : '#ffffff' }
}
