export const overrideText = (n: number) => `${n} ${n === 1 ? 'override' : 'overrides'}`

/** A rollout percentage as the form keeps it: a whole number from 0 to 100, or null. */
export function validRollout(value: unknown): number | null {
  return typeof value === 'number' && Number.isInteger(value) && value >= 0 && value <= 100 ? value : null
}
