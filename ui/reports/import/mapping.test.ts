import { describe, expect, it } from 'vitest'
import { choiceOf, choiceOptions, choose, mapProjects, mapTags, projectBadge } from './mapping'
import { parseFile } from './parseFile'
import { importRequest, inFileRows } from './requestBody'
import type { ImportEntry, ImportMapping } from './types'

const entry = (row: number, projectName: string | null, tagNames: string[] = [], valid = true): ImportEntry => ({
  row, description: '', projectName, tagNames, billable: true, startTime: '2024-03-04T08:00:00Z', endTime: '2024-03-04T09:00:00Z',
  startMs: 0, endMs: 1, links: [], errors: valid ? [] : [`Row ${row}: Missing startTime`], valid,
})

describe('automatic mapping', () => {
  const projects = [
    { id: 'p1', name: 'Acmé' },
    { id: 'p2', name: 'Acme' },
    { id: 'p3', name: 'acme' },
    { id: 'p4', name: 'Website' },
  ]
  it.each([
    ['ACME', { action: 'match', matchedId: 'p2', matchedName: 'Acme' }],
    ['ACMÉ', { action: 'match', matchedId: 'p1', matchedName: 'Acmé' }],
    ['website', { action: 'match', matchedId: 'p4', matchedName: 'Website' }],
    ['Web site', { action: 'create' }],
  ])('%s', (name, mapping) => {
    expect(mapProjects([entry(2, name)], projects)).toEqual([{ importName: name, ...mapping }])
  })

  it('takes every distinct name once, in order of first appearance, from invalid rows too', () => {
    const entries = [entry(2, 'B', ['x', 'y']), entry(3, null, ['y']), entry(4, 'A', ['z'], false), entry(5, 'B')]
    expect(mapProjects(entries, []).map((m) => m.importName)).toEqual(['B', 'A'])
    expect(mapTags(entries, [{ id: 't1', name: 'Y' }])).toEqual([
      { importName: 'x', action: 'create' },
      { importName: 'y', action: 'match', matchedId: 't1', matchedName: 'Y' },
      { importName: 'z', action: 'create' },
    ])
  })
})

describe('mapping choices', () => {
  const existing = [{ id: 'p1', name: 'Acme' }]
  const mappings: ImportMapping[] = [{ importName: 'A', action: 'create' }, { importName: 'B', action: 'skip' }]

  it('offers create, skip and every existing record', () => {
    expect(choiceOptions(existing, 'Skip (no project)').map((o) => o.label)).toEqual(['Create new', 'Skip (no project)', 'Acme'])
  })

  it.each([
    ['match', 'match:p1', { importName: 'A', action: 'match', matchedId: 'p1', matchedName: 'Acme' }],
    ['skip', 'skip', { importName: 'A', action: 'skip' }],
    ['a record that is gone', 'match:p9', mappings[0]],
  ])('replaces only the chosen name: %s', (_, choice, expected) => {
    const next = choose(mappings, 'A', choice, existing)
    expect(next).toEqual([expected, mappings[1]])
    expect(choiceOf(next[0])).toBe(expected.action === 'match' ? 'match:p1' : expected.action)
  })

  it.each([
    [null, null],
    ['Acme', 'Acme Corp'],
    ['New', 'New (new)'],
    ['Gone', 'No project'],
  ])('shows %s as %s', (name, badge) => {
    const byName = new Map<string, ImportMapping>([
      ['Acme', { importName: 'Acme', action: 'match', matchedId: 'p1', matchedName: 'Acme Corp' }],
      ['New', { importName: 'New', action: 'create' }],
      ['Gone', { importName: 'Gone', action: 'skip' }],
    ])
    expect(projectBadge(name, byName)).toBe(badge)
  })
})

describe('the import request', () => {
  it('sends the valid entries in file order, links only where there are any, and every mapping', () => {
    const { entries } = parseFile(
      JSON.stringify([
        { description: 'a', project: 'P', tags: ['t'], startTime: '2024-03-04T08:00:00Z', endTime: '2024-03-04T09:00:00Z' },
        { description: 'bad', project: 'Only bad', startTime: 'soon', endTime: '2024-03-04T09:00:00Z' },
        {
          description: 'c', startTime: '2024-03-05', endTime: '2024-03-05T10:00', billable: false,
          links: [{ integrationId: 'redmine', instanceId: 'i', externalIssueId: '1', externalIssueKey: '#1' }],
        },
      ]),
      'json',
    )
    const body = importRequest(
      entries,
      [{ importName: 'P', action: 'match', matchedId: 'p1', matchedName: 'P' }, { importName: 'Only bad', action: 'create' }, { importName: '__proto__', action: 'skip' }],
      [{ importName: 't', action: 'create' }],
    )
    expect(JSON.parse(JSON.stringify(body))).toEqual({
      entries: [
        { description: 'a', billable: true, startTime: '2024-03-04T08:00:00Z', endTime: '2024-03-04T09:00:00Z', projectName: 'P', tagNames: ['t'] },
        {
          description: 'c', billable: false, startTime: '2024-03-05', endTime: '2024-03-05T10:00', projectName: null, tagNames: [],
          links: [{
            integrationId: 'redmine', instanceId: 'i', externalIssueId: '1', externalIssueKey: '#1', externalIssueTitle: '',
            externalIssueUrl: '', externalProjectName: null, activityId: null,
          }],
        },
      ],
      projectMappings: { P: { action: 'match', matchedId: 'p1' }, 'Only bad': { action: 'create' }, ['__proto__']: { action: 'skip' } },
      tagMappings: { t: { action: 'create' } },
    })
  })

  it('tells a row the service refused by its place in the file', () => {
    const entries = [entry(2, null), entry(3, null, [], false), entry(4, null)]
    expect(inFileRows('Row 2: Description must be at most 2000 characters', entries)).toBe('Row 4: Description must be at most 2000 characters')
    expect(inFileRows('Project mapping "P": the project does not exist in this workspace', entries)).toBe(
      'Project mapping "P": the project does not exist in this workspace',
    )
  })
})
