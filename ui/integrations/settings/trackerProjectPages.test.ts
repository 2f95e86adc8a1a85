import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { nextTick } from 'vue'
import type { TrackerProjectPage } from '../../core/api/integrations'
import { useTrackerProjectPages } from './trackerProjectPages'

const named = (from: number, n: number) => Array.from({ length: n }, (_, i) => ({ id: String(from + i), name: `P${from + i}` }))

// A loader whose answers the test gives in any order.
function loader() {
  const calls: { options: { offset: number; limit: number; search: string }; answer: (p: TrackerProjectPage | Error) => Promise<void> }[] = []
  const fn = vi.fn(
    (options: { offset: number; limit: number; search: string }) =>
      new Promise<TrackerProjectPage>((resolve, reject) => {
        calls.push({
          options,
          answer: async (p) => {
            if (p instanceof Error) reject(p)
            else resolve(p)
            await vi.advanceTimersByTimeAsync(0)
          },
        })
      }),
  )
  return { fn, calls }
}

describe('tracker project pages', () => {
  beforeEach(() => vi.useFakeTimers())
  afterEach(() => vi.useRealTimers())

  it('loads pages of 50, appending later pages and stopping at the total', async () => {
    const l = loader()
    const p = useTrackerProjectPages(l.fn)
    void p.reload()
    expect(p.firstLoad.value).toBe(true)
    await l.calls[0].answer({ projects: named(0, 50), total: 70 })
    expect(p.canLoadMore.value).toBe(true)
    void p.loadMore()
    expect(p.loadingMore.value).toBe(true)
    void p.loadMore() // joins nothing: one load at a time
    expect(l.calls.map((c) => c.options)).toEqual([
      { offset: 0, limit: 50, search: '' },
      { offset: 50, limit: 50, search: '' },
    ])
    await l.calls[1].answer({ projects: named(50, 20), total: 70 })
    expect(p.projects.value).toHaveLength(70)
    expect(p.canLoadMore.value).toBe(false)
  })

  it('reloads once from the start, 300 ms after the last keystroke, with the text typed', async () => {
    const l = loader()
    const p = useTrackerProjectPages(l.fn)
    for (const text of ['a', 'ab', 'abc']) {
      p.search.value = text
      await nextTick()
      await vi.advanceTimersByTimeAsync(200)
    }
    expect(l.fn).not.toHaveBeenCalled()
    await vi.advanceTimersByTimeAsync(100)
    expect(l.calls.map((c) => c.options)).toEqual([{ offset: 0, limit: 50, search: 'abc' }])
  })

  it('drops the answer of an older search that arrives after a newer one started', async () => {
    const l = loader()
    const p = useTrackerProjectPages(l.fn)
    void p.reload()
    p.search.value = 'x'
    await nextTick()
    await vi.advanceTimersByTimeAsync(300)
    await l.calls[1].answer({ projects: named(0, 1), total: 1 })
    await l.calls[0].answer({ projects: named(0, 50), total: 900 })
    expect(p.projects.value).toEqual(named(0, 1))
    expect(p.total.value).toBe(1)
  })

  it('shows a failure instead of the list until the next successful load', async () => {
    const l = loader()
    const p = useTrackerProjectPages(l.fn)
    void p.reload()
    await l.calls[0].answer({ projects: named(0, 50), total: 100 })
    void p.loadMore()
    await l.calls[1].answer(new Error('tracker unreachable'))
    expect(p.error.value).toBe('tracker unreachable')
    expect(p.projects.value).toHaveLength(50)
    expect(p.canLoadMore.value).toBe(false)
    void p.reload()
    await l.calls[2].answer(new Error('still down'))
    expect(p.projects.value).toEqual([])
    void p.reload()
    await l.calls[3].answer({ projects: named(0, 3), total: 3 })
    expect([p.error.value, p.projects.value.length]).toEqual(['', 3])
  })

  it('ends the list when a page comes back empty, whatever total is claimed', async () => {
    const l = loader()
    const p = useTrackerProjectPages(l.fn)
    void p.reload()
    await l.calls[0].answer({ projects: named(0, 50), total: 500 })
    void p.loadMore()
    await l.calls[1].answer({ projects: [], total: 500 })
    expect(p.canLoadMore.value).toBe(false)
  })
})
