import { describe, expect, it } from 'vitest'
import { coupleActivityTag, linkActivity } from './activityChoice'

describe('linkActivity', () => {
  // Defaults: project p1 → 31, project p2 → 32, anything else → 30.
  const defaultFor = (p: string | null) => (p === 'p1' ? 31 : p === 'p2' ? 32 : 30)
  const tagMappings = { design: '11', dev: '12', broken: 'abc' }
  it.each([
    ['the remembered activity wins', 7, ['dev'], 'p2', 'p1', 7],
    ['else the first tag in the row order that maps: dev before design', null, ['dev', 'design'], null, 'p1', 12],
    ['…and design before dev when the row lists it first', null, ['design', 'dev'], null, 'p1', 11],
    ['a tag mapped to no usable activity is passed over', null, ['broken', 'design'], null, 'p1', 11],
    ['else the default of the project the item maps to', null, ['other'], 'p2', 'p1', 32],
    ['else the default of the row project', null, [], null, 'p1', 31],
    ['else the fallback default', null, [], null, null, 30],
  ] as const)('%s', (_what, remembered, tagIds, itemProject, rowProject, expected) => {
    expect(linkActivity({ remembered, tagIds: [...tagIds], tagMappings, defaultFor, itemProject, rowProject })).toBe(expected)
  })
})

describe('coupleActivityTag', () => {
  // tags "t5" and "t5b" both map to activity 5 (t5 first); "gone" maps to 6 but was deleted; t7 maps to 7.
  const tagMappings = { gone: '6', t5: '5', t5b: '5', t7: '7' }
  const tagExists = (id: string) => id !== 'gone'
  it.each([
    ['a mapped activity adds its tag', 5, null, ['a'], ['a', 't5'], 't5', false],
    ['a mapped tag already on the row becomes the auto-tag', 5, null, ['t5', 'a'], ['t5', 'a'], 't5', false],
    ['another activity replaces the auto-tag', 7, 't5', ['t5', 'a'], ['a', 't7'], 't7', false],
    ['the same activity again leaves the tags alone', 5, 't5', ['t5', 'a'], ['t5', 'a'], 't5', false],
    ['clearing the activity removes the auto-tag', null, 't5', ['a', 't5'], ['a'], null, false],
    ['an activity without a tag removes the auto-tag and asks for a mapping', 9, 't5', ['t5'], [], null, true],
    ['a mapping to a deleted tag does not count', 6, null, ['a'], ['a'], null, true],
    ['numbers and mapping texts compare as text', 5, null, [], ['t5'], 't5', false],
  ] as const)('%s', (_what, activityId, autoTag, tagIds, expectedTags, expectedAuto, unmapped) => {
    const out = coupleActivityTag({ activityId, tagMappings, tagExists, autoTag, tagIds: [...tagIds] })
    expect(out).toEqual({
      tagIds: expectedTags,
      autoTag: expectedAuto,
      unmapped,
      changed: JSON.stringify(expectedTags) !== JSON.stringify(tagIds),
    })
  })
})
