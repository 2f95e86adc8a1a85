import { describe, expect, it } from 'vitest'
import { parseExpanded, pruneExpanded } from './expandedSet'

describe('the stored set of open lines', () => {
  it.each([
    [null, []],
    ['', []],
    ['{not json', []],
    ['{"a":1}', []],
    ['"a"', []],
    ['["a",2,null,"b","a",""]', ['a', 'b']],
  ])('%s reads as %j', (raw, ids) => expect(parseExpanded(raw)).toEqual(ids))
  it.each([
    [['a', 'gone', 'b'], ['a', 'b'], true],
    [['a'], ['a'], false],
    [[], [], false],
  ])('%j keeps %j (dropped: %s)', (ids, kept, dropped) => {
    expect(pruneExpanded(ids, ['a', 'b'])).toEqual({ ids: kept, dropped })
  })
})
