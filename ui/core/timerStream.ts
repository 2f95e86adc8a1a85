// Follows the service's timer event stream for this window: refetch on every message, back off on
// failures, poll while the stream is down, and restart a connection that went quiet.

export const STALE_AFTER_MS = 60_000
export const WATCHDOG_MS = 15_000
export const POLL_MS = 15_000
export const BACKOFF_BASE_MS = 1_000
export const BACKOFF_MAX_MS = 30_000

/** Delay before reconnect attempt number `attempts` (0-based), with its random factor in [0.5, 1). */
export function reconnectDelay(attempts: number, random: number): number {
  const base = Math.min(BACKOFF_BASE_MS * 2 ** attempts, BACKOFF_MAX_MS)
  return base * (0.5 + random * 0.5)
}

/** Whether a stream message means that time entries changed (not just the running timer). */
export function messageChangesEntries(data: unknown): boolean {
  if (typeof data !== 'string') return true
  let type: unknown
  try {
    type = (JSON.parse(data) as { type?: unknown } | null)?.type
  } catch {
    return true
  }
  return typeof type !== 'string' || type === 'stopped' || type === 'discarded' || type === 'synced'
}

export interface StreamSource {
  readonly readyState: number
  onopen: ((ev: Event) => void) | null
  onmessage: ((ev: MessageEvent) => void) | null
  onerror: ((ev: Event) => void) | null
  addEventListener(type: string, fn: (ev: Event) => void): void
  close(): void
}

const CLOSED = 2

export interface StreamDeps {
  open(url: string, withCredentials: boolean): StreamSource
  url(): string
  inHost(): boolean
  getToken(): Promise<string | null>
  signedIn(): boolean
  fetchCurrent(): void | Promise<void>
  refreshEntries(): void
  random?: () => number
  now?: () => number
}

export class TimerStream {
  private source: StreamSource | null = null
  private opening = false
  private attempts = 0
  private lastActivity = 0
  private reconnectTimer: ReturnType<typeof setTimeout> | null = null
  private pollTimer: ReturnType<typeof setInterval> | null = null
  private watchdogTimer: ReturnType<typeof setInterval> | null = null

  constructor(private readonly deps: StreamDeps) {}

  private now() {
    return (this.deps.now ?? Date.now)()
  }

  get failedAttempts() {
    return this.attempts
  }

  get polling() {
    return this.pollTimer !== null
  }

  get reconnectPending() {
    return this.reconnectTimer !== null
  }

  private markActivity() {
    this.lastActivity = this.now()
    this.attempts = 0
    this.stopPolling()
  }

  async connect(): Promise<void> {
    if (this.source || this.opening || !this.deps.signedIn()) return
    this.opening = true
    try {
      let url = this.deps.url()
      const inHost = this.deps.inHost()
      if (inHost) {
        const token = await this.deps.getToken()
        if (!token) {
          this.startPolling()
          return
        }
        url += `${url.includes('?') ? '&' : '?'}token=${encodeURIComponent(token)}`
      }
      if (!this.deps.signedIn()) return
      this.lastActivity = this.now()
      const source = this.deps.open(url, !inHost)
      this.source = source
      source.onopen = () => {
        this.markActivity()
        void this.deps.fetchCurrent()
      }
      source.onmessage = (ev) => {
        this.markActivity()
        void this.deps.fetchCurrent()
        if (messageChangesEntries(ev.data)) this.deps.refreshEntries()
      }
      source.addEventListener('ping', () => this.markActivity())
      source.onerror = () => {
        if (this.source !== source) return
        if (source.readyState === CLOSED) this.scheduleReconnect()
        else this.startPolling()
      }
    } finally {
      this.opening = false
    }
  }

  private closeSource() {
    if (this.source) {
      this.source.onopen = this.source.onmessage = this.source.onerror = null
      this.source.close()
      this.source = null
    }
  }

  scheduleReconnect() {
    if (this.reconnectTimer || !this.deps.signedIn()) return
    this.startPolling()
    const delay = reconnectDelay(this.attempts, (this.deps.random ?? Math.random)())
    this.attempts++
    this.reconnectTimer = setTimeout(() => {
      this.reconnectTimer = null
      this.closeSource()
      void this.connect()
    }, delay)
  }

  private startPolling() {
    if (this.pollTimer || !this.deps.signedIn()) return
    this.pollTimer = setInterval(() => {
      if (this.deps.signedIn()) void this.deps.fetchCurrent()
    }, POLL_MS)
  }

  private stopPolling() {
    if (this.pollTimer) clearInterval(this.pollTimer)
    this.pollTimer = null
  }

  restart() {
    if (this.reconnectTimer) clearTimeout(this.reconnectTimer)
    this.reconnectTimer = null
    this.closeSource()
    this.attempts = 0
    void this.connect()
  }

  private watchdog() {
    if (!this.deps.signedIn()) return
    if (!this.source && !this.reconnectTimer) void this.connect()
    else if (this.source && this.source.readyState !== CLOSED && this.now() - this.lastActivity > STALE_AFTER_MS) this.restart()
  }

  /** Focus, online or visibility regained. */
  wake() {
    if (!this.deps.signedIn()) return
    void this.deps.fetchCurrent()
    if (!this.source || this.source.readyState === CLOSED) {
      if (this.source) this.closeSource()
      void this.connect()
    }
  }

  signedIn() {
    void this.connect()
    if (!this.watchdogTimer) this.watchdogTimer = setInterval(() => this.watchdog(), WATCHDOG_MS)
  }

  signedOut() {
    this.closeSource()
    this.stopPolling()
    if (this.watchdogTimer) clearInterval(this.watchdogTimer)
    this.watchdogTimer = null
    if (this.reconnectTimer) clearTimeout(this.reconnectTimer)
    this.reconnectTimer = null
    this.attempts = 0
  }
}
