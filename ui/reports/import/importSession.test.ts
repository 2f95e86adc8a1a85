import { describe, expect, it } from 'vitest'
import { togglFile } from './fixtures/files'
import { ImportSession } from './importSession'
import { ImportFileError } from './types'

// Without workers (as here, and in a host whose worker script cannot load) the session does the same work
// on the page's own thread.
describe('an import session without a worker', () => {
  it('reads the file, pages the preview and writes the request as UTF-8 JSON', async () => {
    const session = new ImportSession()
    const shares: number[] = []
    const summary = await session.parse(new File([togglFile], 'Toggl.csv'), undefined, (s) => shares.push(s))
    expect(summary).toMatchObject({ format: 'csv-toggl', entryCount: 4, invalidCount: 0, projectNames: ['Website', 'Internal'] })
    expect(shares.at(-1)).toBe(1)
    expect((await session.preview('all', 'night', 1)).entries.map((e) => e.description)).toEqual(['Night shift'])
    const body = JSON.parse(new TextDecoder().decode(await session.request([{ importName: 'Website', action: 'create' }], []))) as {
      entries: unknown[]
      projectMappings: object
    }
    expect(body.entries).toHaveLength(4)
    expect(body.projectMappings).toEqual({ Website: { action: 'create' } })
    expect(await session.inFileRows('Row 2: x')).toBe('Row 3: x')
  })

  it('fails with the message a file that cannot be read has for the user', async () => {
    await expect(new ImportSession().parse(new File(['a,b'], 'notes.txt'), undefined, () => {})).rejects.toEqual(
      new ImportFileError('Unsupported file format. Please use .csv or .json files.'),
    )
  })
})
