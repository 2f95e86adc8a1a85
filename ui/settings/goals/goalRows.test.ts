import { describe, expect, it } from 'vitest'
import type { Goal, Project, Tag } from '../../core/records'
import { goalBody, hoursByRow, offeredProjects, offeredTags, scopeCards, upsertGoal, type GoalRowRef } from './goalRows'

const goal = (over: Partial<Goal>): Goal => ({ id: 'g', type: 'daily', targetSeconds: 3600, projectId: null, tagId: null, billable: null, active: true, ...over })
const project = (id: string, over: Partial<Project> = {}): Project =>
  ({ id, name: id.toUpperCase(), color: '#112233', description: null, currency: 'EUR', clientId: null, ...over })
const tag = (id: string): Tag => ({ id, name: id.toUpperCase(), color: '#445566' })

describe('goal rows → request bodies', () => {
  const overallDaily: GoalRowRef = { type: 'daily', scope: { kind: 'overall' } }
  it.each([
    ['7.5 h overall daily', overallDaily, 7.5, { type: 'daily', targetSeconds: 27000 }],
    ['weekly billable', { type: 'weekly', scope: { kind: 'billable' } }, 40, { type: 'weekly', targetSeconds: 144000, billable: true }],
    ['project daily', { type: 'daily', scope: { kind: 'project', id: 'p1' } }, 2, { type: 'daily', targetSeconds: 7200, projectId: 'p1', tagId: null }],
    ['tag weekly', { type: 'weekly', scope: { kind: 'tag', id: 't1' } }, 0.5, { type: 'weekly', targetSeconds: 1800, projectId: null, tagId: 't1' }],
    ['rounded to whole seconds', overallDaily, 1 / 7, { type: 'daily', targetSeconds: 514 }],
    ['above the field maximum, as typed', overallDaily, 30, { type: 'daily', targetSeconds: 108000 }],
    ['empty', overallDaily, null, null],
    ['zero', overallDaily, 0, null],
    ['negative', overallDaily, -1, null],
    ['not a number', overallDaily, Number.NaN, null],
  ] as const)('%s', (_name, row, hours, body) => {
    expect(goalBody(row, hours)).toEqual(body)
  })
})

describe('what the settings show', () => {
  const goals = [
    goal({ id: 'w', type: 'weekly', targetSeconds: 144000 }),
    goal({ id: 'tb', tagId: 't1', tagName: 'Deep work', tagColor: '#ff0000' }),
    goal({ id: 'b', billable: true, targetSeconds: 5400 }),
    goal({ id: 'pa', projectId: 'p1', type: 'weekly', targetSeconds: 36000 }),
    goal({ id: 'pb', projectId: 'p1', targetSeconds: 7200 }),
    goal({ id: 'gone', projectId: 'p9' }),
    goal({ id: 'off', targetSeconds: 999, active: false }),
  ]

  it('fills each row with its active goal in hours', () => {
    expect(hoursByRow(goals)).toEqual({
      'weekly|overall': 40,
      'daily|tag:t1': 1,
      'daily|billable': 1.5,
      'weekly|project:p1': 10,
      'daily|project:p1': 2,
      'daily|project:p9': 1,
    })
  })

  it('has one card per scope in the order the list first names it; unknown ones as Unknown in grey', () => {
    const cards = scopeCards(goals, [project('p1')], [])
    expect(cards.map((c) => [c.key, c.name, c.color])).toEqual([
      ['tag:t1', 'Deep work', '#ff0000'],
      ['project:p1', 'P1', '#112233'],
      ['project:p9', 'Unknown', '#888'],
    ])
  })

  it('offers only non-archived projects and tags without a scoped goal', () => {
    const projects = [project('p1'), project('p2'), project('p3', { archived: true })]
    expect(offeredProjects(projects, goals).map((p) => p.id)).toEqual(['p2'])
    expect(offeredTags([tag('t1'), tag('t2')], goals).map((t) => t.id)).toEqual(['t2'])
  })

  it('a saved goal replaces the one of its type and scope, else is appended', () => {
    const replaced = upsertGoal(goals, goal({ id: 'w2', type: 'weekly', targetSeconds: 7200 }))
    expect(replaced.filter((g) => g.type === 'weekly' && !g.projectId && !g.tagId && !g.billable).map((g) => g.id)).toEqual(['w2'])
    expect(replaced).toHaveLength(goals.length)
    expect(upsertGoal(goals, goal({ id: 'new', tagId: 't2' }))).toHaveLength(goals.length + 1)
  })
})
