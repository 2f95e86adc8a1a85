// Saving a mapping tab as the user edits it: changes are gathered for a short delay and sent as one save;
// a change that arrives while a save runs is sent right after it, and nothing is retried behind the
// user's back after a failure.
import { onBeforeUnmount, readonly, ref } from 'vue'
import { onBeforeRouteLeave } from 'vue-router'

export type AutosaveState = 'idle' | 'saving' | 'saved' | 'error'

export interface AutosaveOptions {
  /** How long after the last change the save starts. */
  delay?: number
  /** How long "saved" stays before the line goes quiet. */
  savedFor?: number
}

export function createAutosave(save: () => Promise<unknown>, { delay = 600, savedFor = 2000 }: AutosaveOptions = {}) {
  const status = ref<AutosaveState>('idle')
  let dirty = false
  let delayTimer: ReturnType<typeof setTimeout> | undefined
  let savedTimer: ReturnType<typeof setTimeout> | undefined
  let running: Promise<void> | null = null

  function setStatus(next: AutosaveState) {
    clearTimeout(savedTimer)
    savedTimer = undefined
    status.value = next
  }

  function clearDelay() {
    clearTimeout(delayTimer)
    delayTimer = undefined
  }

  /** Starts a save run, or joins the one already running (which picks up what became dirty meanwhile). */
  function run(): Promise<void> {
    if (running) return running
    if (!dirty) return Promise.resolve()
    clearDelay()
    running = (async () => {
      try {
        while (dirty) {
          dirty = false
          setStatus('saving')
          try {
            await save()
          } catch {
            setStatus('error')
            return
          }
        }
        setStatus('saved')
        savedTimer = setTimeout(() => {
          savedTimer = undefined
          if (status.value === 'saved') status.value = 'idle'
        }, savedFor)
      } finally {
        running = null
      }
    })()
    return running
  }

  function change() {
    dirty = true
    if (status.value === 'error') setStatus('idle')
    clearDelay()
    delayTimer = setTimeout(() => {
      delayTimer = undefined
      void run()
    }, delay)
  }

  function retry(): Promise<void> {
    dirty = true
    return run()
  }

  /** Sends what is waiting for the delay now. */
  function flush(): Promise<void> {
    return run()
  }

  /** The view goes away: no timer outlives it, and a change still waiting is sent. */
  function dispose() {
    clearDelay()
    clearTimeout(savedTimer)
    savedTimer = undefined
    void run()
  }

  return { status: readonly(status), change, retry, flush, dispose }
}

export type Autosave = ReturnType<typeof createAutosave>

/** The routine bound to a tab: leaving the route sends a waiting change at once (without holding the
 *  navigation), and tearing the tab down does the same. */
export function useAutosave(save: () => Promise<unknown>, options?: AutosaveOptions): Autosave {
  const autosave = createAutosave(save, options)
  onBeforeRouteLeave(() => {
    void autosave.flush()
  })
  onBeforeUnmount(autosave.dispose)
  return autosave
}
