import { describe, expect, it } from 'vitest'
import { extensionOf, fileProblem } from './fileCheck'

describe('choosing a file', () => {
  it.each([
    ['Toggl_time_entries.csv', 10 * 1024 * 1024, null],
    ['report.JSON', 1, null],
    ['Clockify.csv', 10 * 1024 * 1024 + 1, 'File is too large. Maximum size is 10 MB.'],
    // the extension is checked first
    ['huge.xlsx', 20 * 1024 * 1024, 'Please select a .csv or .json file.'],
    ['csv', 10, 'Please select a .csv or .json file.'],
    ['export.csv.txt', 10, 'Please select a .csv or .json file.'],
  ])('%s of %d bytes', (name, size, problem) => {
    expect(fileProblem({ name, size })).toBe(problem)
  })

  it('takes the text after the last dot as the extension', () => {
    expect(extensionOf('a.b.CSV')).toBe('csv')
    expect(extensionOf('noext')).toBe('')
  })
})
