import { describe, expect, it } from 'vitest'
import { projectChoices, readTimerState, readTimerUpdate, readWidgetData, tagChoices } from './events'
import { tagLabel } from './tagLabel'

describe('widget choices', () => {
  it('begin with "No project" and carry each record\'s colour', () => {
    expect(projectChoices([{ id: 'p1', name: 'Orchard', color: '#22c55e' }])).toEqual([
      { label: 'No project', value: null, color: 'var(--ui-text-muted)' },
      { label: 'Orchard', value: 'p1', color: '#22c55e' },
    ])
    expect(tagChoices([{ id: 't1', name: 'deep', color: '#000000' }])).toEqual([{ label: 'deep', value: 't1', color: '#000000' }])
  })

  const choices = [{ label: 'deep', value: 't1', color: '#000' }, { label: 'calls', value: 't2', color: '#fff' }]
  it.each<[string[], string]>([
    [[], 'Tags'],
    [['t2'], 'calls'],
    [['gone'], '1 tag'],
    [['t1', 't2'], '2 tags'],
    [['t1', 't2', 'gone'], '3 tags'],
  ])('tag label for %j is %s', (ids, label) => expect(tagLabel(ids, choices)).toBe(label))
})

describe('reading relayed payloads', () => {
  it.each<[unknown, object]>([
    [{ description: 'x', projectId: null, tagIds: ['a'], billable: false, startTime: '2024-05-06T07:05:00.000Z' },
      { description: 'x', projectId: null, tagIds: ['a'], billable: false, startTime: '2024-05-06T07:05:00.000Z' }],
    // only what is present and well-formed is applied; a clear of the project is an explicit null
    [{ projectId: 7, tagIds: ['a', 3], billable: 'yes', startTime: '' }, {}],
    [{ startTime: 'tomorrow-ish' }, {}],
    [{ description: '' }, { description: '' }],
    [null, {}],
    ['timer:update', {}],
  ])('timer:update %j', (payload, expected) => expect(readTimerUpdate(payload)).toEqual(expected))

  it('timer:state needs the running flag and fills gaps with the idle values', () => {
    expect(readTimerState({ formattedTime: '00:00:01' })).toBeNull()
    expect(readTimerState({ isRunning: false })).toEqual({
      isRunning: false, formattedTime: '00:00:00', description: '', projectId: null, projectColor: 'var(--ui-text-muted)',
      tagIds: [], billable: true, startTime: null,
    })
  })

  it('widget:data drops malformed choices', () => {
    expect(readWidgetData({ projects: [{ label: 'A', value: 'a', color: '#111111' }, { value: 'b' }], tags: 'nope' })).toEqual({
      projects: [{ label: 'A', value: 'a', color: '#111111' }],
      tags: [],
    })
  })
})
