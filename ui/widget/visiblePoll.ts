// A repeating check that runs only while the page can be seen. The widget window spends most of
// its life hidden, and a 50 ms question to the host from a hidden page woke both processes about
// twenty times a second for an answer nobody could see.

export interface VisibilitySource {
  readonly visibilityState: DocumentVisibilityState
  addEventListener(type: 'visibilitychange', listener: () => void): void
  removeEventListener(type: 'visibilitychange', listener: () => void): void
}

export function pollWhileVisible(check: () => void, intervalMs: number, doc: VisibilitySource): () => void {
  let timer: ReturnType<typeof setInterval> | null = null
  const start = () => {
    if (timer) return
    timer = setInterval(check, intervalMs)
    // Shown again: the first answer should not wait a whole interval.
    check()
  }
  const stop = () => {
    if (timer) clearInterval(timer)
    timer = null
  }
  const follow = () => (doc.visibilityState === 'hidden' ? stop() : start())
  doc.addEventListener('visibilitychange', follow)
  follow()
  return () => {
    doc.removeEventListener('visibilitychange', follow)
    stop()
  }
}
