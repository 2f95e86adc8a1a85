import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { messageChangesEntries, reconnectDelay, TimerStream, type StreamSource } from './timerStream'

describe('reconnect back-off', () => {
  it.each([
    [0, 500, 1000],
    [4, 8000, 16000],
    [5, 15000, 30000],
    [9, 15000, 30000],
  ])('attempt %i waits between %i and %i ms', (attempt, low, high) => {
    expect(reconnectDelay(attempt, 0)).toBe(low)
    expect(reconnectDelay(attempt, 0.999999)).toBeLessThan(high)
    expect(reconnectDelay(attempt, 0.999999)).toBeGreaterThan(high * 0.99)
  })
})

describe('stream messages', () => {
  it.each([
    ['{"type":"started"}', false],
    ['{"type":"updated"}', false],
    ['{"type":"stopped"}', true],
    ['{"type":"discarded"}', true],
    ['{"type":"synced"}', true],
    ['{}', true],
    ['not json', true],
  ])('%s reloads entry lists: %s', (data, reload) => expect(messageChangesEntries(data)).toBe(reload))
})

class FakeSource implements StreamSource {
  readyState = 0
  onopen: ((ev: Event) => void) | null = null
  onmessage: ((ev: MessageEvent) => void) | null = null
  onerror: ((ev: Event) => void) | null = null
  listeners: Record<string, (ev: Event) => void> = {}
  closed = false
  constructor(public url: string, public withCredentials: boolean) {}
  addEventListener(type: string, fn: (ev: Event) => void) {
    this.listeners[type] = fn
  }
  close() {
    this.closed = true
    this.readyState = 2
  }
  failForGood() {
    this.readyState = 2
    this.onerror?.(new Event('error'))
  }
}

describe('TimerStream', () => {
  let sources: FakeSource[]
  let fetchCurrent: ReturnType<typeof vi.fn<() => void>>
  let refresh: ReturnType<typeof vi.fn<() => void>>
  let token: string | null
  let inHost: boolean

  beforeEach(() => {
    vi.useFakeTimers()
    sources = []
    fetchCurrent = vi.fn<() => void>()
    refresh = vi.fn<() => void>()
    token = null
    inHost = false
  })
  afterEach(() => vi.useRealTimers())

  const make = () =>
    new TimerStream({
      open: (url, cred) => {
        const s = new FakeSource(url, cred)
        sources.push(s)
        return s
      },
      url: () => '/api/time-entries/stream',
      inHost: () => inHost,
      getToken: async () => token,
      signedIn: () => true,
      fetchCurrent,
      refreshEntries: refresh,
      random: () => 0,
    })

  it('refetches on open and on messages, reloads lists only for entry changes, and pings only keep alive', async () => {
    const stream = make()
    stream.signedIn()
    await vi.advanceTimersByTimeAsync(0)
    const s = sources[0]
    expect(s.withCredentials).toBe(true)
    s.onopen?.(new Event('open'))
    s.onmessage?.(new MessageEvent('message', { data: '{"type":"started"}' }))
    s.onmessage?.(new MessageEvent('message', { data: 'x' }))
    s.listeners.ping(new Event('ping'))
    expect(fetchCurrent).toHaveBeenCalledTimes(3)
    expect(refresh).toHaveBeenCalledTimes(1)
    stream.signedOut()
  })

  it('backs off 1, 2, 4… seconds while the stream keeps failing and resets after an open', async () => {
    const stream = make()
    stream.signedIn()
    await vi.advanceTimersByTimeAsync(0)
    const waits: number[] = []
    for (let i = 0; i < 6; i++) {
      const before = sources.length
      sources.at(-1)!.failForGood()
      let waited = 0
      while (sources.length === before) {
        await vi.advanceTimersByTimeAsync(250)
        waited += 250
      }
      waits.push(waited)
    }
    expect(waits).toEqual([500, 1000, 2000, 4000, 8000, 15000])
    expect(stream.polling).toBe(true)
    sources.at(-1)!.onopen?.(new Event('open'))
    expect(stream.failedAttempts).toBe(0)
    expect(stream.polling).toBe(false)
    stream.signedOut()
  })

  it('polls every 15 s inside the host without a token and opens no stream', async () => {
    inHost = true
    const stream = make()
    stream.signedIn()
    await vi.advanceTimersByTimeAsync(15000)
    expect(sources).toHaveLength(0)
    expect(fetchCurrent).toHaveBeenCalledTimes(1)
    stream.signedOut()
    await vi.advanceTimersByTimeAsync(30000)
    expect(fetchCurrent).toHaveBeenCalledTimes(1)
  })

  it('passes the host token in the query and restarts a connection silent for over a minute', async () => {
    inHost = true
    token = 'a b'
    const stream = make()
    stream.signedIn()
    await vi.advanceTimersByTimeAsync(0)
    expect(sources[0].url).toBe('/api/time-entries/stream?token=a%20b')
    expect(sources[0].withCredentials).toBe(false)
    sources[0].readyState = 1
    await vi.advanceTimersByTimeAsync(75000)
    expect(sources[0].closed).toBe(true)
    expect(sources.length).toBe(2)
    stream.signedOut()
  })
})
