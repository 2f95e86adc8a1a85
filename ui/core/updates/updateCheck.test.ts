import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { checkForUpdate, checking, useUpdateToaster } from './updateCheck'
import { updateSchedule, UPDATE_INTERVAL_MS } from './updateSchedule'

vi.mock('@nuxt/ui/composables', () => ({ useToast: () => ({ add: () => {} }) }))

interface Toast {
  title: string
  color?: string
  description?: string
  duration?: number
  actions?: { label: string; onClick: () => void }[]
}

// The host bridge: each command answers from `replies` (a value, or an Error to reject with).
let replies: Record<string, unknown>
let calls: string[]
let toasts: Toast[]
let host: { invoke: (command: string) => Promise<unknown>; listen: () => () => void; emit: () => void }

beforeEach(() => {
  replies = { update_check: null, update_download_and_install: null, process_restart: null }
  calls = []
  toasts = []
  host = {
    invoke: async (command: string) => {
      calls.push(command)
      const r = replies[command]
      if (r instanceof Error) throw r
      return r
    },
    listen: () => () => {},
    emit: () => {},
  }
  // No DOM here: the window is just where the host's shim lives.
  vi.stubGlobal('window', { __ORVELLA_HOST__: host })
  useUpdateToaster({ add: (t: Toast) => (toasts.push(t), t) } as never)
  vi.spyOn(console, 'error').mockImplementation(() => {})
})
afterEach(() => {
  vi.unstubAllGlobals()
  vi.restoreAllMocks()
})

const offer = (version: string) => ({ version, notes: '', pubDate: '2026-01-01T00:00:00Z' })
const titles = () => toasts.map((t) => t.title)

describe('checkForUpdate', () => {
  it('does nothing outside the desktop host', async () => {
    vi.stubGlobal('window', {})
    await checkForUpdate()
    expect(toasts).toEqual([])
  })

  it('announces an offer once to the automatic checks, and again to a manual one', async () => {
    replies.update_check = offer('0.2.8')
    await checkForUpdate({ silent: true })
    await checkForUpdate({ silent: true })
    expect(titles()).toEqual(['Update available: 0.2.8'])
    const t = toasts[0]
    expect(t.description).toBe('A new version is ready to install.')
    expect(t.color).toBe('primary')
    expect(t.duration).toBe(0)
    expect(t.actions?.map((a) => a.label)).toEqual(['Update now'])
    await checkForUpdate()
    expect(titles()).toEqual(['Update available: 0.2.8', 'Update available: 0.2.8'])
    replies.update_check = offer('0.2.9')
    await checkForUpdate({ silent: true })
    expect(titles().at(-1)).toBe('Update available: 0.2.9')
  })

  it('forgets the announced offer when a check finds none', async () => {
    replies.update_check = offer('0.2.8')
    await checkForUpdate({ silent: true })
    replies.update_check = null
    await checkForUpdate({ silent: true })
    replies.update_check = offer('0.2.8')
    await checkForUpdate({ silent: true })
    expect(titles()).toEqual(['Update available: 0.2.8', 'Update available: 0.2.8'])
  })

  it.each([
    [false, null, ['You are on the latest version']],
    [true, null, []],
    [false, new Error('update check failed: the release manifest address answered 500'), ['Update check failed']],
    [true, new Error('offline'), []],
  ])('silent %s, the host answering %s, shows %j', async (silent, reply, shown) => {
    replies.update_check = reply
    await checkForUpdate({ silent })
    expect(titles()).toEqual(shown)
    expect(toasts.every((t) => (t.title === 'Update check failed' ? t.color === 'error' : t.color === 'primary'))).toBe(true)
    expect(checking.value).toBe(false)
    if (reply instanceof Error) expect(console.error).toHaveBeenCalledWith('Update check failed', reply)
  })

  it('sets checking while the host answers', async () => {
    let answer!: (v: unknown) => void
    host.invoke = () => new Promise((r) => (answer = r))
    const running = checkForUpdate()
    expect(checking.value).toBe(true)
    answer(null)
    await running
    expect(checking.value).toBe(false)
  })

  it('"Update now" downloads, installs and restarts', async () => {
    replies.update_check = offer('0.2.8')
    await checkForUpdate()
    toasts[0].actions![0].onClick()
    await vi.waitFor(() => expect(calls).toContain('process_restart'))
    expect(calls).toEqual(['update_check', 'update_download_and_install', 'process_restart'])
    expect(titles()).toEqual(['Update available: 0.2.8', 'Downloading 0.2.8…'])
  })

  it('a refused package is "Update failed" with the reason, and no restart', async () => {
    replies.update_check = offer('0.2.8')
    replies.update_download_and_install = new Error("update failed: the package was refused: the package's signature does not verify")
    await checkForUpdate()
    toasts[0].actions![0].onClick()
    await vi.waitFor(() => expect(titles()).toContain('Update failed'))
    const failed = toasts.at(-1)!
    expect(failed.color).toBe('error')
    expect(failed.description).toContain('does not verify')
    expect(calls).not.toContain('process_restart')
    expect(console.error).toHaveBeenCalledWith('Update install failed', expect.any(Error))
  })
})

describe('updateSchedule', () => {
  const doc = Object.assign(new EventTarget(), { visibilityState: 'visible' })
  beforeEach(() => {
    vi.useFakeTimers()
    vi.stubGlobal('document', doc)
  })
  afterEach(() => vi.useRealTimers())

  const setVisible = (state: 'visible' | 'hidden') => {
    doc.visibilityState = state
    doc.dispatchEvent(new Event('visibilitychange'))
  }

  it('checks at start, every six hours, and on coming back into view after six hours', () => {
    const check = vi.fn()
    const s = updateSchedule(check, () => Date.now())
    s.start()
    expect(check).toHaveBeenCalledTimes(1)
    vi.advanceTimersByTime(UPDATE_INTERVAL_MS - 1)
    setVisible('visible')
    expect(check).toHaveBeenCalledTimes(1)
    vi.advanceTimersByTime(1)
    expect(check).toHaveBeenCalledTimes(2)
    // Timers of a sleeping machine fall behind the clock: coming back into view catches up.
    vi.setSystemTime(Date.now() + UPDATE_INTERVAL_MS)
    setVisible('hidden')
    expect(check).toHaveBeenCalledTimes(2)
    setVisible('visible')
    expect(check).toHaveBeenCalledTimes(3)
    s.stop()
    vi.advanceTimersByTime(2 * UPDATE_INTERVAL_MS)
    setVisible('visible')
    expect(check).toHaveBeenCalledTimes(3)
  })
})
