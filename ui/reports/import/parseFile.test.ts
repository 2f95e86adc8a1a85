import { describe, expect, it } from 'vitest'
import { clockifyFile, hmsSeconds, ownCsvFile, ownJsonFile, togglFile, TOGGL_HEADER } from './fixtures/files'
import { buildCsv } from '../export/exportFiles'
import type { TimeEntry } from '../../core/records'
import { csvRecords } from './csvRecords'
import { parseFile } from './parseFile'
import { figuresOf } from './summary'
import { ImportFileError } from './types'

const fails = (text: string, ext: string) => {
  try {
    parseFile(text, ext)
  } catch (e) {
    expect(e).toBeInstanceOf(ImportFileError)
    return (e as Error).message
  }
  throw new Error('no failure')
}

describe('format detection', () => {
  it.each([
    ['Toggl Track', TOGGL_HEADER, 'csv-toggl'],
    ['Toggl, columns reordered and trimmed', ' Start time ,DURATION,Start Date,Description', 'csv-toggl'],
    ['Clockify', '"Start Date","Start Time","Duration (h)","Duration (decimal)"', 'csv-clockify'],
    ['Clockify has a duration column too', 'Start Date,Start Time,Duration,Duration (h)', 'csv-clockify'],
    ['no start time: custom', 'Start date,Duration,startTime', 'csv-generic'],
    ['our own export', 'description,project,tags,billable,startTime,endTime,duration,issues', 'csv-generic'],
  ])('%s', (_, header, format) => {
    expect(parseFile(`${header}\n2024-03-04,09:00,x`, 'csv').format).toBe(format)
  })

  it('reads a JSON file by its extension', () => {
    expect(parseFile('[]', 'json')).toEqual({ format: 'json', entries: [] })
  })
})

describe('files that cannot be read', () => {
  it.each([
    ['an empty CSV file', '', 'csv', 'CSV file is empty or has no data rows.'],
    ['a header alone, with its line break', 'startTime,endTime\r\n', 'csv', 'CSV file is empty or has no data rows.'],
    ['a custom CSV without a start column', 'Start,End\n2024-03-04,2024-03-05', 'csv', 'CSV must have a "startTime" column.'],
    ['broken JSON', '[{"startTime":', 'json', 'Invalid JSON file.'],
    ['JSON that is no array', '{"entries":[]}', 'json', 'JSON file must contain an array of entries.'],
    ['another extension', 'a,b', 'txt', 'Unsupported file format. Please use .csv or .json files.'],
  ])('%s', (_, text, ext, message) => {
    expect(fails(text, ext)).toBe(message)
  })
})

describe('Toggl Track export', () => {
  const { entries } = parseFile(togglFile, 'csv')

  it('drops blank rows, numbers the rest from 2 and reads quoted fields whole', () => {
    expect(entries.map((e) => e.row)).toEqual([2, 3, 4, 5])
    expect(entries[1].description).toBe('Planning, "Q2" and\r\nbudget')
  })

  it('joins task and description, splits tags at commas and reads Yes as billable', () => {
    expect(entries[0]).toMatchObject({
      description: 'Design - Header',
      projectName: 'Website',
      tagNames: ['design', 'ui'],
      billable: true,
      startTime: '2024-03-04T08:00:00.000Z',
      endTime: '2024-03-04T09:30:00.000Z',
      valid: true,
    })
    expect(entries[1]).toMatchObject({ projectName: 'Internal', tagNames: [], billable: false })
    expect(entries[3]).toMatchObject({ projectName: null, startTime: '2024-03-06T07:00:00.000Z' })
  })

  it('gives every row the length of its Duration column, across midnight and a clock change', () => {
    const [header, ...rows] = csvRecords(togglFile)
    const column = header.indexOf('Duration')
    const durations = rows.filter((r) => r[column]).map((r) => hmsSeconds(r[column]))
    expect(entries.map((e) => ((e.endMs ?? 0) - (e.startMs ?? 0)) / 1000)).toEqual(durations)
    expect(figuresOf(entries).totalSeconds).toBe(durations.reduce((a, b) => a + b))
  })
})

describe('Clockify export', () => {
  it('reads the quoted header, month-day dates and 12-hour times', () => {
    const { format, entries } = parseFile(clockifyFile, 'csv')
    expect(format).toBe('csv-clockify')
    expect(entries.map((e) => [e.row, e.description, e.startTime, e.endTime, e.tagNames, e.billable])).toEqual([
      [2, 'Design - Header', '2024-03-04T08:00:00.000Z', '2024-03-04T09:30:00.000Z', ['design', 'ui'], true],
      [3, 'Review, "final"', '2024-04-15T10:30:00.000Z', '2024-04-15T11:05:00.000Z', ['review', 'ui'], false],
      [4, 'Late', '2024-04-16T21:45:00.000Z', '2024-04-16T22:15:00.000Z', [], true],
    ])
    expect(entries.every((e) => e.valid)).toBe(true)
  })

  it('follows a chosen date order over the detected one', () => {
    const { entries } = parseFile(clockifyFile, 'csv', 'dmy')
    expect(entries[0].startTime).toBe('2024-04-03T07:00:00.000Z')
    expect(entries[1].errors).toEqual(['Row 3: Missing or invalid start date/time', 'Row 3: Invalid end date/time'])
  })
})

describe('our own exports', () => {
  it('reads the CSV export back, times kept as written', () => {
    const { format, entries } = parseFile(ownCsvFile, 'csv')
    expect(format).toBe('csv-generic')
    expect(entries[0]).toMatchObject({ description: 'Header', projectName: 'Website', tagNames: ['design', 'ui'], billable: true, startTime: '2024-03-04T08:00:00.000Z' })
    expect(entries[1]).toMatchObject({ description: 'Planning, "Q2"', projectName: null, billable: false, startTime: '2024-03-05T10:00:00+01:00', valid: true })
  })

  it('drops the quote the export puts before formula-like texts, and only that one', () => {
    const entry = (description: string, project: string, tags: string[]): TimeEntry => ({
      id: description, workspaceId: 'w', description, projectId: 'p', project: { id: 'p', name: project, color: '#000' },
      billable: true, startTime: '2024-03-04T08:00:00.000Z', endTime: '2024-03-04T09:00:00.000Z',
      timeEntryTags: tags.map((name) => ({ tag: { id: name, name, color: '#000' } })),
    })
    const file = buildCsv([entry('=SUM(A1)', '-Internal', ['@team', 'ui']), entry("'quoted", '+1 project', [])])
    const { entries } = parseFile(file, 'csv')
    expect(entries.map((e) => [e.description, e.projectName, e.tagNames])).toEqual([
      ['=SUM(A1)', '-Internal', ['@team', 'ui']],
      ["'quoted", '+1 project', []],
    ])
  })

  it('reads the JSON export back with its links; a running entry is no entry to import', () => {
    const { entries } = parseFile(ownJsonFile, 'json')
    expect(entries[0]).toMatchObject({ row: 1, tagNames: ['design', 'ui'], valid: true })
    // the second link lacks its key and is left out
    expect(entries[0].links).toEqual([
      {
        integrationId: 'redmine',
        instanceId: 'inst-1',
        externalIssueId: '12',
        externalIssueKey: '#12',
        externalIssueTitle: 'Fix header',
        externalIssueUrl: 'https://tracker.example/issues/12',
        externalProjectName: null,
        activityId: 9,
      },
    ])
    expect(entries[1]).toMatchObject({ row: 2, billable: false, endTime: null, errors: ['Row 2: Missing endTime'], valid: false })
  })
})

describe('CSV text', () => {
  it('reads a file with a byte-order mark and CRLF like one without', () => {
    const plain = 'startTime,endTime,description\n2024-03-04T08:00:00Z,2024-03-04T09:00:00Z,"a\nb"\n'
    const windows = '\ufeff' + plain.replace(/\n/g, '\r\n')
    const strip = (t: string) => parseFile(t, 'csv').entries.map((e) => ({ ...e, description: e.description.replace(/\r\n/g, '\n') }))
    expect(strip(windows)).toEqual(strip(plain))
  })

  it('makes a row of a custom CSV of each blank line, but not of the final line break', () => {
    const { entries } = parseFile('startTime,endTime\n2024-03-04T08:00:00Z,2024-03-04T09:00:00Z\n\n', 'csv')
    expect(entries.map((e) => e.errors)).toEqual([[], ['Row 3: Missing startTime', 'Row 3: Missing endTime']])
  })
})
