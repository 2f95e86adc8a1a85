import { describe, expect, it } from 'vitest'
import { csvRecords } from './csvRecords'
import { ImportData } from './importData'
import { parseFile } from './parseFile'

describe('a large CSV text read in chunks', () => {
  it('keeps records whole across chunk boundaries and adds none for the final line break', () => {
    const lines = ['startTime,endTime,description']
    // quoted fields with line breaks all over the text, so some straddle the boundaries between chunks
    for (let i = 0; i < 30000; i++) lines.push(`2024-03-04T08:00:00Z,2024-03-04T09:00:00Z,"line ${i}\r\nstill ${i}, ""quoted"""`)
    const records = csvRecords(lines.join('\r\n') + '\r\n')
    expect(records).toHaveLength(30001)
    expect(records[12345]).toEqual(['2024-03-04T08:00:00Z', '2024-03-04T09:00:00Z', 'line 12344\r\nstill 12344, "quoted"'])
    expect(records[30000][2]).toBe('line 29999\r\nstill 29999, "quoted"')
  })
})

describe('what the view asks of a read file', () => {
  const text = ['startTime,endTime,description,project,tags', ...Array.from({ length: 60 }, (_, i) =>
    i % 20 === 7 ? `soon,2024-03-04T09:00:00Z,Broken ${i},Beta,` : `2024-03-04T08:00:00Z,2024-03-04T09:00:00Z,Task ${i},${i % 2 ? 'Alpha' : 'Beta'},x;y`,
  )].join('\n')
  const data = new ImportData()
  const summary = data.load(parseFile(text, 'csv'))

  it('sums up the whole file', () => {
    expect(summary).toMatchObject({ format: 'csv-generic', entryCount: 60, invalidCount: 3, projectNames: ['Beta', 'Alpha'], tagNames: ['x', 'y'], instanceIds: [] })
    expect(summary.figures.totalSeconds).toBe(57 * 3600)
  })

  it('gives one page of the preview at a time, with the count of all the filter keeps', () => {
    expect(data.preview('all', '', 2)).toMatchObject({ total: 60, entries: { length: 10 } })
    expect(data.preview('all', '', 2).entries[0].row).toBe(52)
    const errors = data.preview('errors', 'broken', 1)
    expect(errors.total).toBe(3)
    expect(errors.entries.map((e) => e.row)).toEqual([9, 29, 49])
  })

  it('writes the request of the valid entries and tells refused rows by their place in the file', () => {
    const body = JSON.parse(data.requestText([{ importName: 'Beta', action: 'skip' }], [])) as { entries: { description: string }[]; projectMappings: object }
    expect(body.entries).toHaveLength(57)
    expect(body.entries[7].description).toBe('Task 8')
    expect(body.projectMappings).toEqual({ Beta: { action: 'skip' } })
    expect(data.inFileRows('Row 8: Description must be at most 2000 characters')).toBe('Row 10: Description must be at most 2000 characters')
  })
})
