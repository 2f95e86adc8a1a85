import { describe, expect, it } from 'vitest'
import { syncMark, syncState } from './syncState'

describe('syncState', () => {
  it.each([
    ['an error wins over an earlier push', { pushError: 'HTTP 422', pushedAt: '2026-03-10T09:00:00Z' }, 'failed'],
    ['a push without error', { pushError: null, pushedAt: '2026-03-10T09:00:00Z' }, 'synced'],
    ['an empty error text is no error', { pushError: '', pushedAt: '2026-03-10T09:00:00Z' }, 'synced'],
    ['neither yet', {}, 'waiting'],
  ] as const)('%s', (_what, link, expected) => expect(syncState(link)).toBe(expected))

  it('names the push error in the hover text', () => {
    expect(syncMark({ pushError: 'Activity is required' }).hover).toBe('Not synced to the integration: Activity is required')
  })
})
