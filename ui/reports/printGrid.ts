// Hour lines of the printed chart. Up to two days on the scale, the usual 1-, 2- or 4-hour steps leave room
// for the labels; beyond that (an entry of several days lands on its first day) their 8-unit labels would
// overlap, so the step grows to the next round number of hours that keeps them apart.
import { gridHours, PLOT_H } from './chart'

/** Label height (8 units) plus a gap. */
export const MIN_LABEL_GAP = 12

function* roundSteps(): Generator<number> {
  yield* [1, 2, 4, 8, 12, 24]
  for (let days = 2; ; days *= 10) yield* [days * 24, days * 2.5 * 24, days * 5 * 24]
}

export function printGridHours(max: number): number[] {
  const lines = gridHours(max)
  const hours = max / 3600
  const gap = (step: number) => (step / hours) * PLOT_H
  if (lines.length < 2 || gap(lines[1] - lines[0]) >= MIN_LABEL_GAP) return lines
  let step = 1
  for (const s of roundSteps()) {
    step = s
    if (gap(s) >= MIN_LABEL_GAP) break
  }
  const out: number[] = []
  for (let h = 0; h <= hours; h += step) out.push(h)
  return out
}
