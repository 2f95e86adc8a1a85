import { describe, expect, it } from 'vitest'
import { coupleTags, resolveActivity, tagMappedActivity } from './activityRules'

describe('resolving an instance activity', () => {
  const tagMappings = { design: '7', review: '8', broken: 'abc' }
  it.each([
    ['the first timer tag with a mapping wins over link and default', ['x', 'review', 'design'], 3, 5, 8],
    ['a mapping that is no activity is passed over', ['broken', 'design'], null, null, 7],
    ['without a mapped tag the running link keeps its activity', ['x'], 3, 5, 3],
    ['without either the default for the project', [], null, 5, 5],
    ['nothing at all gives none', ['x'], undefined, null, null],
  ] as const)('%s', (_what, tagIds, linkActivityId, defaultActivity, expected) => {
    expect(resolveActivity({ tagMappings, tagIds, linkActivityId, defaultActivity })).toBe(expected)
  })
  it('reads a suggestion\'s tags in their order', () => {
    expect(tagMappedActivity(tagMappings, ['review', 'design'])).toBe(8)
    expect(tagMappedActivity(undefined, ['review'])).toBeNull()
  })
})

describe('coupling the timer tags to an instance activity', () => {
  // t1 and t2 both map to 7 (t1 first), t3 to 8; "gone" maps to 9 but no longer exists
  const tagMappings = { t1: '7', t2: '7', t3: '8', gone: '9', t4: '9' }
  const knownTagIds = ['t1', 't2', 't3', 't4', 'user']
  it.each([
    ['a mapped activity adds its first tag', 7, null, ['user'], ['user', 't1'], 't1', true, false],
    ['the same activity again changes nothing', 7, 't1', ['user', 't1'], ['user', 't1'], 't1', false, false],
    ['an auto-tag the user removed comes back', 7, 't1', ['user'], ['user', 't1'], 't1', true, false],
    ['another activity replaces the old auto-tag', 8, 't1', ['t1', 'user'], ['user', 't3'], 't3', true, false],
    ['a mapped tag already chosen by the user is not doubled', 8, null, ['t3', 'user'], ['t3', 'user'], 't3', false, false],
    ['an activity without a tag removes the old auto-tag and asks for one', 42, 't1', ['t1', 'user'], ['user'], null, true, true],
    ['clearing the activity removes the auto-tag', null, 't3', ['user', 't3'], ['user'], null, true, false],
    ['clearing without an auto-tag changes nothing', null, null, ['user'], ['user'], null, false, false],
    ['a mapping left by a deleted tag does not hide a live one', 9, null, [], ['t4'], 't4', true, false],
  ] as const)('%s', (_what, activityId, autoTag, tags, expectedTags, expectedAuto, changed, unmapped) => {
    const r = coupleTags({ activityId, tagMappings, knownTagIds, autoTag, tags })
    expect(r).toEqual({ tags: expectedTags, autoTag: expectedAuto, changed, unmapped })
  })
  it('compares mapping and activity as text', () => {
    expect(coupleTags({ activityId: 7, tagMappings: { t1: '07' }, knownTagIds: ['t1'], autoTag: null, tags: [] }).unmapped).toBe(true)
  })
})
