import { describe, expect, it } from 'vitest'
import { activityMappingsPayload, defaultActivityState } from './defaultActivities'

describe('default activities payload', () => {
  const stored = { default: '9', workspaces: { w1: '5', w2: '6' }, projects: { p1: '3' } }

  it('keeps other workspaces as stored and replaces the active one', () => {
    const s = defaultActivityState(stored, 'w1')
    expect(s).toEqual({ fallback: '9', workspace: '5', projects: { p1: '3' } })
    s.workspace = '7'
    s.projects.p2 = '4'
    expect(activityMappingsPayload(s, stored, 'w1')).toEqual({ default: '9', workspaces: { w1: '7', w2: '6' }, projects: { p1: '3', p2: '4' } })
  })

  it('drops the fallback and the active workspace entry when they are unset', () => {
    const s = defaultActivityState(stored, 'w1')
    s.fallback = ''
    s.workspace = ''
    expect(activityMappingsPayload(s, stored, 'w1')).toEqual({ workspaces: { w2: '6' }, projects: { p1: '3' } })
  })

  it('without an active workspace leaves the workspaces map alone', () => {
    expect(activityMappingsPayload(defaultActivityState(stored, null), stored, null).workspaces).toEqual({ w1: '5', w2: '6' })
  })

  it('starts empty from no mappings', () => {
    const s = defaultActivityState(undefined, 'w1')
    expect(activityMappingsPayload(s, undefined, 'w1')).toEqual({ workspaces: {}, projects: {} })
  })
})
