import { describe, expect, it } from 'vitest'
import { activityNumber, defaultActivityOf } from './store'

describe('defaultActivityOf', () => {
  const mappings = { default: '9', workspaces: { w1: '5', w2: '' }, projects: { p1: '3', p2: '0', p3: 'abc' } }
  it.each([
    ['the project wins over workspace and fallback', 'p1', 'w1', 3],
    ['the workspace when the project has none', 'p9', 'w1', 5],
    ['the fallback when neither has one', null, 'w9', 9],
    ['an empty workspace entry gives none instead of falling through', null, 'w2', null],
    ['"0" is no activity', 'p2', 'w1', null],
    ['"abc" is no activity', 'p3', 'w1', null],
  ])('%s', (_what, project, workspace, expected) => {
    expect(defaultActivityOf(mappings, project, workspace)).toBe(expected)
  })
  it('has nothing without mappings', () => {
    expect(defaultActivityOf(undefined, 'p1', 'w1')).toBeNull()
  })
  it('reads only finite numbers above zero', () => {
    expect([activityNumber('12'), activityNumber('-1'), activityNumber(' '), activityNumber(undefined)]).toEqual([
      12,
      null,
      null,
      null,
    ])
  })
})
