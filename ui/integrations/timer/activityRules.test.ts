import { describe, expect, it } from 'vitest'
import { resolveActivity } from './activityRules'

describe('resolving an instance activity', () => {
  const tagMappings = { design: '7', review: '8', broken: 'abc' }
  it.each([
    ['the first timer tag with a mapping wins over link and default', ['x', 'review', 'design'], 3, 5, 8],
    ['a mapping that is no activity is passed over', ['broken', 'design'], null, null, 7],
    ['without a mapped tag the running link keeps its activity', ['x'], 3, 5, 3],
    ['without either the default for the project', [], null, 5, 5],
    ['nothing at all gives none', ['x'], undefined, null, null],
  ] as const)('%s', (_what, tagIds, linkActivityId, defaultActivity, expected) => {
    expect(resolveActivity({ tagMappings, tagIds: [...tagIds], linkActivityId, defaultActivity })).toBe(expected)
  })
})
