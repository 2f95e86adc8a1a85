import { describe, expect, it } from 'vitest'
import type { TimeEntry } from '../../core/records'
import { buildJson, csvBlob, CSV_MEDIA_TYPE, jsonBlob } from './exportFiles'

const tag = (name: string) => ({ tag: { id: `t-${name}`, name, color: '#123456' } })
const link = (key: string, extra: object = {}) => ({
  integrationId: 'redmine', instanceId: 'i1', externalIssueId: key.slice(1), externalIssueKey: key,
  externalIssueTitle: `Issue ${key}`, externalIssueUrl: `https://tracker.example/issues/${key.slice(1)}`, ...extra,
})
const base = { workspaceId: 'w', projectId: null }

const entries: TimeEntry[] = [
  {
    ...base, id: 'a', description: 'Meeting, "planning"\nnext', billable: true,
    project: { id: 'p', name: 'Orchard', color: '#10b981' }, timeEntryTags: [tag('a'), tag('b')],
    links: [link('#12', { externalProjectName: '', activityId: 9 }), link('#13', { externalProjectName: 'Web' })],
    // the stored duration is not what the file says: the times are
    startTime: '2026-03-02T08:00:00.000Z', endTime: '2026-03-02T09:30:00.600Z', duration: 1,
  },
  { ...base, id: 'b', description: 'line\rbreak', billable: false, startTime: '2026-03-03T08:00:00Z', endTime: '2026-03-03T08:00:29.400Z' },
  {
    ...base, id: 'c', description: '=HYPERLINK("http://x")', billable: false,
    project: { id: 'q', name: '+Plan', color: '#000000' }, timeEntryTags: [tag('-x'), tag('@y')],
    links: [link('@K-1')], startTime: '2026-03-11T08:00:00.000Z', endTime: null,
  },
  { ...base, id: 'd', description: '\tTabbed', billable: true, timeEntryTags: [tag('')], startTime: '2026-03-04T08:00:00Z', endTime: '2026-03-04T08:00:01Z' },
  { ...base, id: 'e', description: null, startTime: '2026-03-05T08:00:00Z', endTime: '2026-03-05T10:00:00Z' },
]

describe('CSV export', () => {
  it('writes the header, quotes only what needs it, neutralises formulas, and ends without a line break', async () => {
    const blob = csvBlob(entries)
    expect(blob.type).toBe(CSV_MEDIA_TYPE)
    const expected = [
      'description,project,tags,billable,startTime,endTime,duration,issues',
      '"Meeting, ""planning""\nnext",Orchard,a; b,true,2026-03-02T08:00:00.000Z,2026-03-02T09:30:00.600Z,5401,#12; #13',
      'line\rbreak,,,false,2026-03-03T08:00:00Z,2026-03-03T08:00:29.400Z,29,',
      `"'=HYPERLINK(""http://x"")",'+Plan,'-x; @y,false,2026-03-11T08:00:00.000Z,,,'@K-1`,
      "'\tTabbed,,,true,2026-03-04T08:00:00Z,2026-03-04T08:00:01Z,1,",
      ',,,false,2026-03-05T08:00:00Z,2026-03-05T10:00:00Z,7200,',
    ].join('\n')
    const bytes = new Uint8Array(await blob.arrayBuffer())
    expect(bytes).toEqual(new TextEncoder().encode(expected))
    expect([...bytes.slice(0, 3)]).not.toEqual([0xef, 0xbb, 0xbf])
  })

  it('is just the header for no entries', async () => {
    expect(await csvBlob([]).text()).toBe('description,project,tags,billable,startTime,endTime,duration,issues')
  })
})

describe('JSON export', () => {
  it('writes every member in order with two-space indentation; a running entry has nulls', async () => {
    const text = await jsonBlob(entries.slice(0, 3)).text()
    expect(text.startsWith('[\n  {\n    "description": "Meeting, \\"planning\\"\\nnext",\n    "project": "Orchard",')).toBe(true)
    expect(text.endsWith(']')).toBe(true)
    const parsed = JSON.parse(text) as Record<string, unknown>[]
    expect(Object.keys(parsed[0])).toEqual(['description', 'project', 'tags', 'billable', 'startTime', 'endTime', 'duration', 'links'])
    expect(parsed[0]).toMatchObject({ tags: ['a', 'b'], billable: true, duration: 5401 })
    expect(parsed[0].links).toEqual([
      {
        integrationId: 'redmine', instanceId: 'i1', externalIssueId: '12', externalIssueKey: '#12', externalIssueTitle: 'Issue #12',
        externalIssueUrl: 'https://tracker.example/issues/12', externalProjectName: null, activityId: 9,
      },
      expect.objectContaining({ externalIssueKey: '#13', externalProjectName: 'Web', activityId: null }),
    ])
    expect(parsed[1]).toMatchObject({ description: 'line\rbreak', project: null, tags: [], links: [] })
    // the JSON file carries the text as it is: only the CSV is read by spreadsheets
    expect(parsed[2]).toMatchObject({ description: '=HYPERLINK("http://x")', endTime: null, duration: null })
  })

  it('writes an empty description for none', () => {
    expect((JSON.parse(buildJson(entries.slice(4))) as { description: string }[])[0].description).toBe('')
  })
})
