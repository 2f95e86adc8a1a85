// Text in a record's own colour (a tag, a project) must still be readable: WCAG 2 AA asks for a contrast of
// 4.5:1 for normal text. A colour that falls short is moved toward black on a light ground and toward white
// on a dark one until it is enough; one that already reads well is kept as it is.

type Rgb = [number, number, number]

export const AA_CONTRAST = 4.5

function parseHex(color: string): Rgb | null {
  const m = /^#([0-9a-f]{6})$/i.exec(color.trim())
  if (!m) return null
  const n = parseInt(m[1], 16)
  return [(n >> 16) & 255, (n >> 8) & 255, n & 255]
}

const toHex = (c: Rgb) => `#${c.map((v) => Math.round(v).toString(16).padStart(2, '0')).join('')}`

function luminance([r, g, b]: Rgb): number {
  const lin = (v: number) => {
    const s = v / 255
    return s <= 0.04045 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4
  }
  return 0.2126 * lin(r) + 0.7152 * lin(g) + 0.0722 * lin(b)
}

export function contrastRatio(a: string, b: string): number {
  const x = parseHex(a)
  const y = parseHex(b)
  if (!x || !y) return 1
  const [hi, lo] = [luminance(x), luminance(y)].sort((p, q) => q - p)
  return (hi + 0.05) / (lo + 0.05)
}

const mix = (a: Rgb, b: Rgb, t: number): Rgb => [0, 1, 2].map((i) => a[i] + (b[i] - a[i]) * t) as Rgb

/** The colour laid over the ground at the given opacity (0–1), as the eye sees it. */
export function blendOver(color: string, ground: string, opacity: number): string {
  const c = parseHex(color)
  const g = parseHex(ground)
  if (!c || !g) return ground
  return toHex(mix(g, c, opacity))
}

/** `color`, or the nearest shade of it that reaches AA contrast on `ground`. Unparsable colours give
 *  the ground's opposite. */
export function readableOn(color: string, ground: string): string {
  const g = parseHex(ground) ?? [255, 255, 255]
  const target: Rgb = luminance(g) > 0.18 ? [0, 0, 0] : [255, 255, 255]
  const c = parseHex(color)
  if (!c) return toHex(target)
  const groundHex = toHex(g)
  for (let t = 0; t <= 1.0001; t += 0.05) {
    const candidate = toHex(mix(c, target, Math.min(1, t)))
    if (contrastRatio(candidate, groundHex) >= AA_CONTRAST) return candidate
  }
  return toHex(target)
}
