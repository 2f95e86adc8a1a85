import { describe, expect, it } from 'vitest'
import { CLOCKIFY_HEADER, TOGGL_HEADER } from './fixtures/files'
import { parseFile } from './parseFile'

const toggl = (start: [string, string], end: [string, string], more = '') =>
  `${TOGGL_HEADER}\nJ,j@x,,P,,D${more},Yes,${start[0]},${start[1]},${end[0]},${end[1]},01:00:00,,`
const clockify = (start: [string, string], end: [string, string]) =>
  `${CLOCKIFY_HEADER}\n"P","","D","","J","","j@x","","Yes","${start[0]}","${start[1]}","${end[0]}","${end[1]}","01:00:00","1.00","",""`
const errorsOf = (text: string, ext = 'csv') => parseFile(text, ext).entries.map((e) => e.errors)

describe('row messages of Toggl Track files', () => {
  it.each([
    ['readable', ['2024-03-04', '09:00:00'], ['2024-03-04', '10:00:00'], []],
    ['no start time', ['2024-03-04', ''], ['2024-03-04', '10:00:00'], ['Row 2: Missing start date/time']],
    ['unreadable start', ['04/03/2024', '09:00:00'], ['2024-03-04', '10:00:00'], ['Row 2: Invalid start date/time']],
    ['unreadable end', ['2024-03-04', '09:00:00'], ['2024-03-04', '25:00:00'], ['Row 2: Invalid end date/time']],
    ['end at the start', ['2024-03-04', '09:00:00'], ['2024-03-04', '09:00:00'], ['Row 2: End time must be after start time']],
    ['half an end', ['2024-03-04', '09:00:00'], ['2024-03-04', ''], ['Row 2: Missing end date/time']],
    ['nothing readable', ['', ''], ['x', 'y'], ['Row 2: Missing start date/time', 'Row 2: Invalid end date/time']],
  ] as const)('%s', (_, start, end, errors) => {
    expect(errorsOf(toggl([...start], [...end]))).toEqual([errors])
  })
})

describe('row messages of Clockify files', () => {
  it.each([
    ['readable', ['03/04/2024', '09:00:00 AM'], ['03/04/2024', '10:00:00 AM'], []],
    ['no start date', ['', '09:00:00 AM'], ['03/04/2024', '10:00:00 AM'], ['Row 2: Missing or invalid start date/time']],
    ['start without seconds', ['03/04/2024', '09:00 AM'], ['03/04/2024', '10:00:00 AM'], ['Row 2: Missing or invalid start date/time']],
    ['unreadable end', ['03/04/2024', '09:00:00 AM'], ['03/04/2024', '10 AM'], ['Row 2: Invalid end date/time']],
    ['end before the start', ['03/04/2024', '09:00:00 PM'], ['03/04/2024', '10:00:00 AM'], ['Row 2: End time must be after start time']],
    ['half an end', ['03/04/2024', '09:00:00 AM'], ['', '10:00:00 AM'], ['Row 2: Missing end date/time']],
  ] as const)('%s', (_, start, end, errors) => {
    expect(errorsOf(clockify([...start], [...end]))).toEqual([errors])
  })
})

describe('row messages of custom CSV files', () => {
  const file = (row: string) => `startTime,endTime\n${row}`
  it.each([
    ['readable', '2024-03-04T08:00:00Z,2024-03-04T09:00:00Z', []],
    ['no start', ',2024-03-04T09:00:00Z', ['Row 2: Missing startTime']],
    ['unreadable start', '04/03/2024 08:00,2024-03-04T09:00:00Z', ['Row 2: Invalid startTime']],
    ['unreadable end', '2024-03-04T08:00:00Z,tomorrow', ['Row 2: Invalid endTime']],
    ['end before the start', '2024-03-04T08:00:00Z,2024-03-04T08:59:00+01:00', ['Row 2: endTime must be after startTime']],
    ['no end', '2024-03-04T08:00:00Z,', ['Row 2: Missing endTime']],
  ])('%s', (_, row, errors) => {
    expect(errorsOf(file(row))).toEqual([errors])
  })

  it.each([
    ['empty', '', true],
    ['0', '0', true],
    ['no', 'no', true],
    ['FALSE', 'FALSE', false],
    ['false', ' false ', false],
  ])('billable cell %s', (_, cell, billable) => {
    const { entries } = parseFile(`Start_Time,End_Time,Billable\n2024-03-04T08:00:00Z,2024-03-04T09:00:00Z,${cell}`, 'csv')
    expect(entries[0].billable).toBe(billable)
  })
})

describe('row messages of JSON files', () => {
  const one = (entry: unknown) => errorsOf(JSON.stringify([entry]), 'json')[0]
  const times = { startTime: '2024-03-04T08:00:00Z', endTime: '2024-03-04T09:00:00Z' }
  it.each([
    ['readable', times, []],
    ['no start', { endTime: times.endTime }, ['Row 1: Missing startTime']],
    ['no end', { startTime: times.startTime, endTime: '' }, ['Row 1: Missing endTime']],
    ['end before the start', { startTime: times.endTime, endTime: times.startTime }, ['Row 1: endTime must be after startTime']],
    ['no object', null, ['Row 1: Missing startTime', 'Row 1: Missing endTime']],
  ])('%s', (_, entry, errors) => {
    expect(one(entry)).toEqual(errors)
  })
})

describe('rows the service would refuse are marked before sending', () => {
  const times = { startTime: '2024-03-04T08:00:00Z', endTime: '2024-03-04T09:00:00Z' }
  const link = (instanceId: string, url = 'https://tracker.example/issues/1') => ({
    integrationId: 'redmine', instanceId, externalIssueId: '1', externalIssueKey: '#1', externalIssueUrl: url,
  })
  const one = (entry: object) => errorsOf(JSON.stringify([{ ...times, ...entry }]), 'json')[0]
  it.each([
    ['2000 characters', { description: '😀'.repeat(2000) }, []],
    ['2001 characters', { description: 'd'.repeat(2001) }, ['Row 1: Description must be at most 2000 characters']],
    ['100 tags', { tags: Array.from({ length: 100 }, (_, i) => `t${i}`) }, []],
    ['101 tags', { tags: Array.from({ length: 101 }, (_, i) => `t${i}`) }, ['Row 1: an entry can have at most 100 tags; this one names 101']],
    ['a script address', { links: [link('i1', 'javascript:alert(1)')] }, ["Row 1: link field 'externalIssueUrl' must be an http or https address"]],
    ['two links to one instance', { links: [link('i1'), link('i1')] }, ['Row 1: an entry can have one link per integration instance; "i1" appears twice']],
    ['a long issue key', { links: [{ ...link('i1'), externalIssueKey: 'k'.repeat(256) }] }, ["Row 1: link field 'externalIssueKey' must be at most 255 characters"]],
  ])('%s', (_, entry, errors) => {
    expect(one(entry)).toEqual(errors)
  })

  it('a Toggl Track description joined from task and text counts whole', () => {
    const long = 'x'.repeat(1995)
    expect(errorsOf(`${TOGGL_HEADER}\nJ,j@x,,P,Task,${long},Yes,2024-03-04,09:00:00,2024-03-04,10:00:00,01:00:00,,`)).toEqual([
      ['Row 2: Description must be at most 2000 characters'],
    ])
  })
})

describe('names of JSON files', () => {
  it('trims project and tag names and drops blank ones, which the service could not create', () => {
    const { entries } = parseFile(JSON.stringify([{ startTime: '2024-03-04', endTime: '2024-03-05', project: '  ', tags: [' a ', '', null, 'b'] }]), 'json')
    expect(entries[0]).toMatchObject({ projectName: null, tagNames: ['a', 'b'], valid: true })
  })
})
