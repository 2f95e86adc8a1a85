import { afterEach, describe, expect, it, vi } from 'vitest'

afterEach(() => vi.useRealTimers())

describe('requestRefresh', () => {
  it('raises the revision once, 150 ms after the last of a burst', async () => {
    vi.useFakeTimers()
    const { requestRefresh, revision } = await import('./revision')
    const start = revision.value
    requestRefresh()
    vi.advanceTimersByTime(100)
    requestRefresh()
    vi.advanceTimersByTime(100)
    requestRefresh()
    vi.advanceTimersByTime(149)
    expect(revision.value).toBe(start)
    vi.advanceTimersByTime(1)
    expect(revision.value).toBe(start + 1)
  })
})
