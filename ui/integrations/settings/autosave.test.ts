import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { createAutosave } from './autosave'

// A save operation whose requests the test answers one by one.
function saver() {
  const pending: { resolve: () => void; reject: (e: Error) => void }[] = []
  const fn = vi.fn(
    () =>
      new Promise<void>((resolve, reject) => {
        pending.push({ resolve, reject })
      }),
  )
  const settle = async (ok = true) => {
    const p = pending.shift()
    if (!p) throw new Error('no request is waiting')
    if (ok) p.resolve()
    else p.reject(new Error('refused'))
    await vi.advanceTimersByTimeAsync(0)
  }
  return { fn, settle }
}

describe('autosave', () => {
  beforeEach(() => vi.useFakeTimers())
  afterEach(() => vi.useRealTimers())

  it('sends three changes made within the delay as one save', async () => {
    const s = saver()
    const a = createAutosave(s.fn)
    a.change()
    await vi.advanceTimersByTimeAsync(250)
    a.change()
    await vi.advanceTimersByTimeAsync(250)
    a.change()
    await vi.advanceTimersByTimeAsync(599)
    expect(s.fn).not.toHaveBeenCalled()
    await vi.advanceTimersByTimeAsync(1)
    expect(s.fn).toHaveBeenCalledTimes(1)
    expect(a.status.value).toBe('saving')
    await s.settle()
    expect(a.status.value).toBe('saved')
    await vi.advanceTimersByTimeAsync(1999)
    expect(a.status.value).toBe('saved')
    await vi.advanceTimersByTimeAsync(1)
    expect(a.status.value).toBe('idle')
    expect(s.fn).toHaveBeenCalledTimes(1)
  })

  it('sends a change made during a save by a second save right after it', async () => {
    const s = saver()
    const a = createAutosave(s.fn)
    a.change()
    await vi.advanceTimersByTimeAsync(600)
    a.change()
    await s.settle()
    expect(s.fn).toHaveBeenCalledTimes(2)
    expect(a.status.value).toBe('saving')
    await s.settle()
    expect(a.status.value).toBe('saved')
    // the delay of the second change finds nothing left to send
    await vi.advanceTimersByTimeAsync(600)
    expect(s.fn).toHaveBeenCalledTimes(2)
  })

  it('shows a failure until the next change, which saves again; retry saves at once', async () => {
    const s = saver()
    const a = createAutosave(s.fn)
    a.change()
    await vi.advanceTimersByTimeAsync(600)
    await s.settle(false)
    expect(a.status.value).toBe('error')
    await vi.advanceTimersByTimeAsync(10_000)
    expect(s.fn).toHaveBeenCalledTimes(1)

    a.change()
    expect(a.status.value).toBe('idle')
    await vi.advanceTimersByTimeAsync(600)
    expect(s.fn).toHaveBeenCalledTimes(2)
    await s.settle(false)
    expect(a.status.value).toBe('error')

    void a.retry()
    expect(s.fn).toHaveBeenCalledTimes(3)
    await s.settle()
    expect(a.status.value).toBe('saved')
  })

  it('keeps "saved" for its full time when a later save ends inside the first one\'s time', async () => {
    const s = saver()
    const a = createAutosave(s.fn)
    a.change()
    await vi.advanceTimersByTimeAsync(600)
    await s.settle()
    await vi.advanceTimersByTimeAsync(1000)
    a.change()
    await vi.advanceTimersByTimeAsync(600)
    await s.settle()
    await vi.advanceTimersByTimeAsync(1000)
    expect(a.status.value).toBe('saved')
  })

  it('sends a waiting change at once when the view is left or torn down, and nothing when none waits', async () => {
    const s = saver()
    const a = createAutosave(s.fn)
    void a.flush()
    a.dispose()
    expect(s.fn).not.toHaveBeenCalled()

    a.change()
    void a.flush()
    expect(s.fn).toHaveBeenCalledTimes(1)
    await s.settle()

    a.change()
    a.dispose()
    expect(s.fn).toHaveBeenCalledTimes(2)
    await s.settle()
    await vi.advanceTimersByTimeAsync(5000)
    expect(s.fn).toHaveBeenCalledTimes(2)
  })

  it('waits the given delay', async () => {
    const s = saver()
    const a = createAutosave(s.fn, { delay: 1000 })
    a.change()
    await vi.advanceTimersByTimeAsync(999)
    expect(s.fn).not.toHaveBeenCalled()
    await vi.advanceTimersByTimeAsync(1)
    expect(s.fn).toHaveBeenCalledTimes(1)
  })
})
