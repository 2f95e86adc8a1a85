import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { ApiError } from '../../core/api/client'
import { qualifies, useTrackerSearch } from './trackerSearch'

describe('qualifies', () => {
  it.each([
    ['a', false],
    [' a ', false],
    ['', false],
    ['7', true],
    [' 7 ', true],
    ['12', true],
    ['ab', true],
  ])('%j → %s', (text, expected) => expect(qualifies(text)).toBe(expected))
})

describe('useTrackerSearch', () => {
  beforeEach(() => vi.useFakeTimers())
  afterEach(() => vi.useRealTimers())

  function setup() {
    const run = vi.fn(async (q: string) => ({ items: [q] }))
    const s = useTrackerSearch<string>(run)
    s.focus()
    return { run, s }
  }

  // Types the text one character at a time, as a keyboard does.
  function type(s: ReturnType<typeof setup>['s'], text: string) {
    for (let i = 1; i <= text.length; i++) s.input(text.slice(0, i))
  }

  it('does not search a single letter', async () => {
    const { run, s } = setup()
    type(s, 'f')
    await vi.advanceTimersByTimeAsync(1000)
    expect(run).not.toHaveBeenCalled()
    expect(s.visible.value).toBe(false)
  })

  it('searches a typed "12" once, 300 ms after the last key', async () => {
    const { run, s } = setup()
    type(s, '12')
    await vi.advanceTimersByTimeAsync(299)
    expect(run).not.toHaveBeenCalled()
    await vi.advanceTimersByTimeAsync(1)
    expect(run).toHaveBeenCalledTimes(1)
    expect(run).toHaveBeenCalledWith('12')
    expect(s.items.value).toEqual(['12'])
    expect(s.visible.value).toBe(true)
  })

  it('searches a pasted text at once, trimmed', async () => {
    const { run, s } = setup()
    s.input(' fix login ')
    await vi.advanceTimersByTimeAsync(0)
    expect(run).toHaveBeenCalledWith('fix login')
    expect(s.items.value).toEqual(['fix login'])
  })

  it('drops the answer of a text that changed while it was searched', async () => {
    let release: (v: { items: string[] }) => void = () => {}
    const run = vi.fn((q: string) =>
      q === 'slow' ? new Promise<{ items: string[] }>((r) => (release = r)) : Promise.resolve({ items: [q] }),
    )
    const s = useTrackerSearch<string>(run)
    s.focus()
    s.input('slow')
    await vi.advanceTimersByTimeAsync(0)
    s.input('fast')
    s.input('fast2')
    await vi.advanceTimersByTimeAsync(300)
    release({ items: ['stale'] })
    await vi.advanceTimersByTimeAsync(0)
    expect(s.items.value).toEqual(['fast2'])
    expect(run).toHaveBeenCalledTimes(2)
  })

  it('clears the results when the text stops qualifying, and a failed search finds nothing', async () => {
    const run = vi.fn(async (q: string) => {
      if (q === 'boom') throw new Error('down')
      return { items: [q] }
    })
    const s = useTrackerSearch<string>(run)
    s.focus()
    s.input('ok')
    await vi.advanceTimersByTimeAsync(300)
    expect(s.items.value).toEqual(['ok'])
    s.input('o')
    expect(s.items.value).toEqual([])
    s.input('boom')
    await vi.advanceTimersByTimeAsync(0)
    expect(s.items.value).toEqual([])
    expect(s.searching.value).toBe(false)
  })

  it('says a search failed, with the service\'s text, instead of looking like nothing was found', async () => {
    const refusal = new ApiError('502', { status: 502, data: { statusMessage: 'Redmine did not answer' } })
    const run = vi.fn(async (q: string) => {
      if (q.startsWith('fix')) throw q === 'fix' ? refusal : new Error('')
      return { items: q === 'none' ? [] : [q] }
    })
    const s = useTrackerSearch<string>(run)
    s.focus()
    s.input('fix')
    await vi.advanceTimersByTimeAsync(0)
    expect([s.items.value, s.failure.value, s.visible.value]).toEqual([[], 'Search failed — Redmine did not answer', true])
    // the next text searches afresh: no stale failure while it runs, none after it found nothing
    s.input('none')
    expect(s.failure.value).toBeNull()
    await vi.advanceTimersByTimeAsync(300)
    expect(run).toHaveBeenLastCalledWith('none')
    expect([s.items.value, s.failure.value, s.visible.value]).toEqual([[], null, true])
    s.input('fix it')
    await vi.advanceTimersByTimeAsync(0)
    expect(s.failure.value).toBe('Search failed')
    s.reset()
    expect(s.failure.value).toBeNull()
  })

  it('keeps the panel open for 150 ms after the field loses focus', async () => {
    const { s } = setup()
    s.input('12')
    await vi.advanceTimersByTimeAsync(300)
    s.blur()
    await vi.advanceTimersByTimeAsync(149)
    expect(s.visible.value).toBe(true)
    await vi.advanceTimersByTimeAsync(1)
    expect(s.visible.value).toBe(false)
  })
})
