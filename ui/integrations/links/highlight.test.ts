import { describe, expect, it } from 'vitest'
import { nextHighlight } from './highlight'

describe('nextHighlight', () => {
  it.each([
    ['down from none lands on the first', -1, 5, 1, 0],
    ['up from none lands on the first', -1, 5, -1, 0],
    ['down moves on', 1, 5, 1, 2],
    ['down from the last wraps to the first', 4, 5, 1, 0],
    ['up from the first wraps to the last', 0, 5, -1, 4],
    ['nothing to highlight', 0, 0, 1, -1],
    ['a highlight past a shrunken list restarts', 7, 3, 1, 0],
  ] as const)('%s', (_what, current, count, step, expected) => expect(nextHighlight(current, count, step)).toBe(expected))
})
