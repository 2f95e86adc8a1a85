import { describe, expect, it } from 'vitest'
import { withTagMapping } from './tagMappings'

describe('a tag mapping change', () => {
  const stored = { 'other-ws-tag': '9', t1: '5' }
  it.each<[string, string, string, Record<string, string>]>([
    ['maps a tag, keeping the other workspaces\' mappings', 't2', '7', { 'other-ws-tag': '9', t1: '5', t2: '7' }],
    ['remaps a tag', 't1', '7', { 'other-ws-tag': '9', t1: '7' }],
    ['"No mapping" removes only that tag', 't1', '', { 'other-ws-tag': '9' }],
  ])('%s', (_what, tagId, activityId, expected) => {
    expect(withTagMapping(stored, tagId, activityId)).toEqual(expected)
    expect(stored).toEqual({ 'other-ws-tag': '9', t1: '5' })
  })
})
