import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { pollWhileVisible, type VisibilitySource } from './visiblePoll'

class FakeDocument extends EventTarget implements VisibilitySource {
  visibilityState: DocumentVisibilityState = 'visible'
  set(state: DocumentVisibilityState) {
    this.visibilityState = state
    this.dispatchEvent(new Event('visibilitychange'))
  }
}

describe('pollWhileVisible', () => {
  beforeEach(() => vi.useFakeTimers())
  afterEach(() => vi.useRealTimers())

  it('checks at once and then every interval while visible', () => {
    const doc = new FakeDocument()
    const check = vi.fn()
    pollWhileVisible(check, 50, doc)
    expect(check).toHaveBeenCalledTimes(1)
    vi.advanceTimersByTime(200)
    expect(check).toHaveBeenCalledTimes(5)
  })

  it('does not check while hidden and resumes at once when shown', () => {
    const doc = new FakeDocument()
    doc.visibilityState = 'hidden'
    const check = vi.fn()
    pollWhileVisible(check, 50, doc)
    vi.advanceTimersByTime(1000)
    expect(check).not.toHaveBeenCalled()

    doc.set('visible')
    expect(check).toHaveBeenCalledTimes(1)
    vi.advanceTimersByTime(100)
    expect(check).toHaveBeenCalledTimes(3)

    doc.set('hidden')
    vi.advanceTimersByTime(1000)
    expect(check).toHaveBeenCalledTimes(3)
  })

  it('a repeated visible event does not start a second timer', () => {
    const doc = new FakeDocument()
    const check = vi.fn()
    pollWhileVisible(check, 50, doc)
    doc.set('visible')
    check.mockClear()
    vi.advanceTimersByTime(100)
    expect(check).toHaveBeenCalledTimes(2)
  })

  it('stops for good when disposed, whatever the page does next', () => {
    const doc = new FakeDocument()
    const check = vi.fn()
    const dispose = pollWhileVisible(check, 50, doc)
    dispose()
    check.mockClear()
    doc.set('hidden')
    doc.set('visible')
    vi.advanceTimersByTime(1000)
    expect(check).not.toHaveBeenCalled()
  })
})
