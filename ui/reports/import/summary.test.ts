import { describe, expect, it } from 'vitest'
import { instanceIdsOf } from './names'
import { previewEntries } from './preview'
import { creations, figuresOf, unconfiguredInstances } from './summary'
import type { ImportEntry, ImportLink } from './types'

const at = (iso: string) => Date.parse(iso)
const entry = (fields: Partial<ImportEntry>): ImportEntry => ({
  row: 2, description: '', projectName: null, tagNames: [], billable: true, startTime: '', endTime: null,
  startMs: null, endMs: null, links: [], errors: [], valid: true, ...fields,
})
const link = (instanceId: string): ImportLink => ({
  integrationId: 'redmine', instanceId, externalIssueId: '1', externalIssueKey: '#1', externalIssueTitle: '', externalIssueUrl: '',
  externalProjectName: null, activityId: null,
})

describe('figures of the valid entries', () => {
  it('sums fractions of seconds before rounding, counts billable time apart and spans start to end', () => {
    const f = figuresOf([
      entry({ startMs: at('2024-03-04T08:00:00.000Z'), endMs: at('2024-03-04T08:00:00.400Z'), billable: false }),
      entry({ startMs: at('2024-03-05T08:00:00.000Z'), endMs: at('2024-03-05T09:00:00.300Z'), links: [link('a'), link('b')] }),
      entry({ startMs: at('2024-03-01T08:00:00.000Z'), endMs: at('2024-03-09T08:00:00.000Z'), valid: false, errors: ['x'] }),
      entry({ startMs: at('2024-03-03T10:00:00.000Z'), endMs: at('2024-03-03T09:00:00.000Z') }),
    ])
    expect(f).toEqual({
      validCount: 3,
      skippedCount: 1,
      totalSeconds: 3601,
      billableSeconds: 3600,
      range: { from: at('2024-03-03T10:00:00.000Z'), to: at('2024-03-05T09:00:00.300Z') },
      linkCount: 2,
    })
  })

  it('has no range without a valid entry', () => {
    expect(figuresOf([entry({ valid: false, errors: ['x'] })]).range).toBeNull()
  })

  it('counts names to create and instances not set up, over invalid rows too', () => {
    expect(creations([{ importName: 'a', action: 'create' }, { importName: 'b', action: 'skip' }, { importName: 'c', action: 'create' }])).toBe(2)
    const entries = [entry({ links: [link('x'), link('ok')] }), entry({ valid: false, links: [link('y'), link('x')] })]
    expect(unconfiguredInstances(instanceIdsOf(entries), new Set(['ok']))).toEqual(['x', 'y'])
  })
})

describe('entry preview', () => {
  const entries = [
    entry({ description: 'Header layout', projectName: 'Website' }),
    entry({ description: 'Call', projectName: 'ACME web', valid: false, errors: ['x'] }),
    entry({ description: '' }),
  ]
  it.each([
    ['all', '', 3],
    ['valid', '', 2],
    ['errors', '', 1],
    ['all', '  WEB ', 2],
    ['valid', 'web', 1],
    ['all', 'nothing', 0],
  ] as const)('%s with "%s"', (filter, query, count) => {
    expect(previewEntries(entries, filter, query)).toHaveLength(count)
  })
})
